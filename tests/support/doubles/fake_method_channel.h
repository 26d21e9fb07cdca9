#pragma once
// A scripted MethodChannel for tests of the program's services: each method answers with a fixed
// value, null, a ChannelError, or a custom coroutine (to hold a reply back or to compute it).
// Every call is recorded. A method with no script fails as "not_implemented", like a host that
// does not know it.

#include "host/method_channel.h"

#include <functional>
#include <map>
#include <vector>

namespace zadi::host {

class FakeMethodChannel final : public MethodChannel {
public:
    struct Call {
        QString method;
        QVariant arguments;
    };
    using Handler = std::function<QCoro::Task<QVariant>(QVariant arguments)>;

    // `method` answers `value` (an invalid QVariant is a null reply).
    void reply(const QString& method, QVariant value);
    // `method` fails with ChannelError(code, message).
    void fail(const QString& method, QString code, QString message);
    // `method` runs `handler`; it may await, throw ChannelError or return any value.
    void handle(const QString& method, Handler handler);
    // Removes the script of `method`: it fails as "not_implemented" again.
    void forget(const QString& method);

    QCoro::Task<QVariant> invoke(QString method, QVariant arguments = {}) override;

    const std::vector<Call>& calls() const { return calls_; }
    // The calls of one method, in order.
    std::vector<Call> callsOf(const QString& method) const;

private:
    std::map<QString, Handler> handlers_;
    std::vector<Call> calls_;
};

} // namespace zadi::host
