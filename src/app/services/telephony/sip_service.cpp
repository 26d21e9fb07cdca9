/*
 * Covers the telephony service's start, its end and the calls QML makes into it. Construction
 * wires both password stores to the service, `startAll` connects a line per account, and `dispose`
 * silences and stops those lines. QML entry points wrap the service's coroutines so that a failure
 * arrives as text instead of an exception. The shared `alive_` flag ties these together: work
 * resumed after a wait checks it before touching the service.
 */
#include "app/services/telephony/sip_service_private.h"

#include "app/services/telephony/account_passwords.h"

#include "app/services/central/gateway_service.h"
#include "app/services/desktop/fcm_service.h"
#include "app/services/desktop/foreground_task.h"

namespace zadi::app {

namespace {

// An empty result means success. Only exceptions derived from `std::exception` become text; others
// pass through to the awaiting code.
QCoro::Task<QString> outcomeOf(QCoro::Task<void> operation) {
    try {
        co_await std::move(operation);
    } catch (const std::exception& error) {
        co_return failureText(error);
    }
    co_return QString();
}

} // namespace

// `Unknown` leaves the switch and shares the final return with values outside the enum.
QString blfStateName(BlfState state) {
    switch (state) {
    case BlfState::Idle:
        return QStringLiteral("idle");
    case BlfState::Ringing:
        return QStringLiteral("ringing");
    case BlfState::Busy:
        return QStringLiteral("busy");
    case BlfState::Offline:
        return QStringLiteral("offline");
    case BlfState::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

SipService::SipService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies))
    , passwords_(std::make_unique<AccountPasswords>(*deps_.credentials))
    , turnPasswords_(
          std::make_unique<AccountPasswords>(*deps_.credentials, QStringLiteral("turn:"))) {
    // The action is kept outside this object and captures `this`, so `dispose` must clear it
    // before the service goes.
    FcmService::setResyncAction([this] { return _resyncAllGateways(); });
    connect(passwords_.get(), &AccountPasswords::arrived, this, &SipService::passwordArrived);
    connect(passwords_.get(), &AccountPasswords::missing, this, &SipService::passwordMissing);
    connect(turnPasswords_.get(), &AccountPasswords::arrived, this,
            &SipService::turnPasswordArrived);
    connect(turnPasswords_.get(), &AccountPasswords::missing, this,
            &SipService::turnPasswordMissing);
    // Both password stores share `toldNotKept_`, so the signal goes out once at most, whichever
    // store fails first.
    const auto tellNotKept = [this] {
        if (!std::exchange(toldNotKept_, true))
            emit passwordNotKept();
    };
    connect(turnPasswords_.get(), &AccountPasswords::notKept, this, tellNotKept);
    connect(passwords_.get(), &AccountPasswords::notKept, this, [this] {
        if (!std::exchange(toldNotKept_, true))
            emit passwordNotKept();
    });
}

SipService::~SipService() {
    dispose();
}

QCoro::Task<void> SipService::startAll() {
    // A local copy of the pointer outlives the service, which may be destroyed during the wait;
    // reading the member afterwards would touch freed memory.
    const auto alive = alive_;
    co_await _ensurePermissions();
    if (!*alive)
        co_return;
    // Walks a copy of the list, so a change to the accounts while connecting cannot upset the
    // loop.
    for (const SipAccount& account : QList<SipAccount>(s_.accounts))
        _connect(account);
    emit accountsChanged();
}

QCoro::Task<void> SipService::_ensurePermissions() {
    co_await _ensureMicPermission();
    co_await _ensureNotificationPermission();
    co_await ForegroundServiceManager::start();
}

// The desktop has no microphone permission to ask for: a device that cannot be opened makes
// the media engine fail the call, as the Part on calls expects.
QCoro::Task<void> SipService::_ensureMicPermission() {
    co_return;
}

QCoro::Task<void> SipService::_ensureNotificationPermission() {
    co_return;
}

void SipService::resumed() {
    _reregisterAll();
}

// Runs its steps once: the destructor calls it again after an explicit `dispose`, and the flag
// turns that second call into nothing.
void SipService::dispose() {
    if (!*alive_)
        return;
    *alive_ = false;
    FcmService::setResyncAction({});
    if (current_)
        current_->finish();
    s_.statsTimer.cancel();
    timers_.clear();
    // A service that goes away hears nothing more of its lines.
    for (auto& [id, conn] : s_.lines) {
        *conn->listening = false;
        // Listening is switched off first, so what the line reports while stopping is already
        // ignored.
        conn->stop();
    }
    s_.lines.clear();
}

// Handles of timers that are no longer active are dropped on each request, which keeps the list
// from growing; the rest stay until `dispose` clears them.
void SipService::later(platform::Duration delay, std::function<void()> action) {
    std::erase_if(timers_, [](const platform::TimerHandle& timer) { return !timer.active(); });
    timers_.push_back(deps_.clock->singleShot(delay, std::move(action)));
}

QCoro::QmlTask SipService::forQml(QCoro::Task<void> operation) {
    return QCoro::QmlTask(outcomeOf(std::move(operation)));
}

QCoro::QmlTask SipService::callTarget(const QString& target) {
    // Nothing to dial is no error of the service, but the person who pressed the button
    // should know why nothing happened.
    if (target.trimmed().isEmpty())
        return forQml([]() -> QCoro::Task<void> {
            // The `co_return` after the throw makes this lambda a coroutine. Without it the
            // exception would leave at the call itself, before `forQml` could turn it into text.
            throw std::runtime_error(sip_service_text::nothingToDial.toStdString());
            co_return;
        }());
    return forQml(call(target));
}
QCoro::QmlTask SipService::answerCall() {
    return forQml(answer());
}
QCoro::QmlTask SipService::changeSpeakerVolume(double volume) {
    return forQml(setSpeakerVolume(volume));
}
QCoro::QmlTask SipService::changeDnd(bool value) {
    return forQml(setDnd(value));
}
QCoro::QmlTask SipService::changeAutoAnswer(bool value) {
    return forQml(setAutoAnswer(value));
}
QCoro::QmlTask SipService::startAttended(const QString& target) {
    return forQml(attendedStart(target));
}
QCoro::QmlTask SipService::changeBlfExts(const QStringList& list) {
    return forQml(setBlfExts(list));
}
QCoro::QmlTask SipService::clearCallHistory() {
    return forQml(clearHistory());
}
QCoro::QmlTask SipService::switchTo(const QString& id) {
    return forQml(switchAccount(id));
}
QCoro::QmlTask SipService::remove(const QString& id) {
    return forQml(removeAccount(id));
}
QCoro::QmlTask SipService::changeDisplayName(const QString& id, const QString& name) {
    return forQml(setDisplayName(id, name));
}
QCoro::QmlTask SipService::deleteAccountById(const QString& id) {
    return forQml(deleteAccount(id));
}

QCoro::QmlTask SipService::startLines() {
    return forQml(startAll());
}

QCoro::QmlTask SipService::signOut() {
    // The service is a parameter, not a capture: the coroutine keeps its parameters, while the
    // lambda object is gone by the time it resumes. If `clearAccount` throws, `unregister` is not
    // reached and QML gets the failure text.
    return forQml([](SipService* self) -> QCoro::Task<void> {
        co_await self->clearAccount();
        self->unregister();
    }(this));
}

} // namespace zadi::app
