/*
 * Turns process signals into Qt signals through a process-wide pipe. The handler writes one byte
 * per signal, and a notifier on the read end has the event loop call drain(), which emits
 * requested(). The pipe is opened before the handlers are installed.
 */
#include "platform/termination_signals.h"

#include "platform/debug_log.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zadi::platform {

namespace {

// The handler may only write a byte; the event loop reads it.
int wakeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number) {
    const auto byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(wakeFds[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent) {
    // Non-blocking, so a full pipe cannot stall the handler and drain() can read until empty.
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        debugLog(QStringLiteral("sinais de término: pipe falhou"));
        return;
    }
    notifier_ = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_)
        return;
    // Handlers go first: a later signal must not write to a closed descriptor.
    for (int number : kSignals)
        std::signal(number, SIG_DFL);
    delete notifier_;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

void TerminationSignals::drain() {
    char bytes[16];
    ssize_t read = 0;
    int arrived = 0;
    // With 20 bytes waiting, reads give 16, 4, then -1: 20 emissions.
    while ((read = ::read(wakeFds[0], bytes, sizeof bytes)) > 0)
        arrived += int(read);
    for (int i = 0; i < arrived; ++i)
        emit requested(++count_);
}

} // namespace zadi::platform
