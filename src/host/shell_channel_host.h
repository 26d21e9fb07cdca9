#pragma once
// The host's end of the "softphone/shell" channel: it calls "openUrl" on the handler the program
// installs. Links that arrive before the program has installed its handler wait and are handed
// over in order, on the event loop, once it has.

#include "host/method_channel.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace zadi::host {

inline const QString shellOpenUrlMethod = QStringLiteral("openUrl");

class ShellChannelHost final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs the program's handler of the channel (replacing an earlier one) and hands it the
    // links that waited for it.
    void setHandler(std::shared_ptr<MethodChannel> handler);
    // Calls "openUrl" with `link` on the program's handler, without waiting for its reply.
    void openUrl(const QString& link);

private:
    void handOverWaiting();
    QCoro::Task<void> call(std::shared_ptr<MethodChannel> handler, QString link);

    std::shared_ptr<MethodChannel> handler_;
    QStringList waiting_;
};

} // namespace zadi::host
