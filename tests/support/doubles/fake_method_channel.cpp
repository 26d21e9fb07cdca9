/*
 * Answers calls from a table of handlers keyed by method name. reply() and fail() wrap their
 * outcome in a coroutine and store it through handle(), where a later script replaces an earlier
 * one; invoke() logs the call, then finds and awaits the handler.
 */
#include "doubles/fake_method_channel.h"

namespace zadi::host {

void FakeMethodChannel::reply(const QString& method, QVariant value) {
    handle(method, [value](QVariant) -> QCoro::Task<QVariant> { co_return value; });
}

void FakeMethodChannel::fail(const QString& method, QString code, QString message) {
    handle(method, [code, message](QVariant) -> QCoro::Task<QVariant> {
        throw ChannelError(code, message);
        // Not reached, but its co_return makes the lambda a coroutine, so the error travels in the
        // task.
        co_return QVariant();
    });
}

void FakeMethodChannel::handle(const QString& method, Handler handler) {
    handlers_[method] = std::move(handler);
}

void FakeMethodChannel::forget(const QString& method) {
    handlers_.erase(method);
}

QCoro::Task<QVariant> FakeMethodChannel::invoke(QString method, QVariant arguments) {
    // Logged before the lookup, so calls without a script are recorded too.
    calls_.push_back({method, arguments});
    const auto found = handlers_.find(method);
    if (found == handlers_.end()) {
        throw ChannelError(channel_error::notImplemented,
                           QStringLiteral("método desconhecido: %1").arg(method));
    }
    // Copy the handler: a script may replace itself while its reply is pending.
    const Handler handler = found->second;
    co_return co_await handler(std::move(arguments));
}

std::vector<FakeMethodChannel::Call> FakeMethodChannel::callsOf(const QString& method) const {
    std::vector<Call> result;
    for (const auto& call : calls_) {
        if (call.method == method) {
            result.push_back(call);
        }
    }
    return result;
}

} // namespace zadi::host
