/*
 * Passes links to the installed handler, or queues them until there is one, and logs a
 * ChannelError instead of passing it on.
 */
#include "host/shell_channel_host.h"

#include "platform/debug_log.h"

namespace zadi::host {

void ShellChannelHost::setHandler(std::shared_ptr<MethodChannel> handler) {
    handler_ = std::move(handler);
    // On the event loop, so that the program first takes the links it was started with.
    if (handler_ && !waiting_.isEmpty()) {
        QMetaObject::invokeMethod(this, &ShellChannelHost::handOverWaiting, Qt::QueuedConnection);
    }
}

void ShellChannelHost::openUrl(const QString& link) {
    // A link that comes between setHandler() and the queued hand-over also waits, or it would
    // overtake older ones.
    if (!handler_ || !waiting_.isEmpty()) {
        waiting_.append(link);
        return;
    }
    QCoro::connect(call(handler_, link), this, [] {});
}

void ShellChannelHost::handOverWaiting() {
    // The handler is checked again on each round, as it may have been cleared since the hand-over
    // was queued.
    while (handler_ && !waiting_.isEmpty()) {
        QCoro::connect(call(handler_, waiting_.takeFirst()), this, [] {});
    }
}

QCoro::Task<void> ShellChannelHost::call(std::shared_ptr<MethodChannel> handler, QString link) {
    try {
        co_await handler->invoke(shellOpenUrlMethod, link);
    } catch (const ChannelError& error) {
        platform::debugLog(QStringLiteral("shell: openUrl falhou: ") + error.message());
    }
}

} // namespace zadi::host
