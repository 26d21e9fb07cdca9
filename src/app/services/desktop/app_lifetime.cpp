/*
 * Runs the exit in steps: quit() stops the lines and counts the agents that are still closing,
 * each destroyed agent lowers the count, and finish() ends the wait at zero, at the deadline or on
 * a second quit(). The two switches are not cached here; each read goes to the preferences or to
 * the autostart callback.
 */
#include "app/services/desktop/app_lifetime.h"

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/preferences.h"

namespace zadi::app {

namespace {

const QString kKeepRunning = QStringLiteral("keep_running");
// A server that never answers the removal of the bindings does not hold the exit up longer.
constexpr auto kCloseWait = std::chrono::seconds(3);

AppLifetime*& theInstance() {
    static AppLifetime* lifetime = nullptr;
    return lifetime;
}

} // namespace

AppLifetime::AppLifetime(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies)) {}

AppLifetime* AppLifetime::instance() {
    return theInstance();
}

void AppLifetime::setInstance(AppLifetime* lifetime) {
    theInstance() = lifetime;
}

bool AppLifetime::keepRunning() const {
    return deps_.preferences->getBool(kKeepRunning).value_or(true);
}

bool AppLifetime::startAtLogin() const {
    return deps_.autostartEnabled && deps_.autostartEnabled();
}

void AppLifetime::setKeepRunning(bool on) {
    // A missing preference counts as on, so setKeepRunning(true) with nothing stored writes
    // nothing and emits nothing.
    if (on == keepRunning())
        return;
    deps_.preferences->setBool(kKeepRunning, on);
    emit changed();
}

QString AppLifetime::changeStartAtLogin(bool on) {
    std::optional<QString> problem =
        deps_.setAutostart ? deps_.setAutostart(on) : QStringLiteral("sem sessão gráfica");
    // Emitted on failure too, so that a switch the user has already flipped reads startAtLogin()
    // again.
    emit changed();
    if (!problem)
        return {};
    platform::debugLog(QStringLiteral("início automático falhou: ") + *problem);
    return QStringLiteral("Não foi possível mudar o início com o sistema: ") + *problem;
}

void AppLifetime::quit() {
    if (quitting_) {
        finish();
        return;
    }
    // Set before the callbacks below, so that a quit() made from inside them goes to finish() and
    // does not stop the lines twice.
    quitting_ = true;
    emit changed();
    if (deps_.stopLines)
        deps_.stopLines();
    // An agent already destroyed is a null QPointer here and is not counted; its signal would
    // never come and the exit would sit out the whole deadline.
    if (deps_.closing)
        for (const QPointer<QObject>& agent : deps_.closing())
            if (agent)
                waitFor(agent);
    if (waiting_ == 0) {
        finish();
        return;
    }
    deadline_ = deps_.clock->singleShot(kCloseWait, [this] {
        platform::debugLog(QStringLiteral("sair: conexões ainda abertas; encerrando"));
        finish();
    });
}

void AppLifetime::waitFor(QObject* agent) {
    ++waiting_;
    waits_.push_back(connect(agent, &QObject::destroyed, this, [this] {
        if (--waiting_ == 0)
            finish();
    }));
}

void AppLifetime::finish() {
    if (finished_)
        return;
    finished_ = true;
    deadline_.cancel();
    // After a deadline, agents may still be destroyed later; their signals no longer reach the
    // counter.
    for (const auto& wait : waits_)
        disconnect(wait);
    emit finished();
}

} // namespace zadi::app
