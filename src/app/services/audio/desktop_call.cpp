#include "desktop_call.h"

#include "app/services/audio/audio_devices.h"
#include "app/services/audio/fallback_player.h"
#include "platform/debug_log.h"

#include <cstdint>
#include <exception>

namespace zadi::app {

namespace {

struct State {
    DesktopCall::Settings settings;
    bool ringing = false;
    // Raised by every announcement and every stop: an announcement that finds it changed after
    // a wait has been overtaken.
    std::uint64_t generation = 0;
    // The announcement that last started each ringtone: an overtaken announcement stops only a
    // ringtone that no later one has started since.
    std::uint64_t nativeOwner = 0;
    std::uint64_t fallbackOwner = 0;
};

State& state() {
    static State s;
    return s;
}

AudioDevices* audio() {
    AudioDevices* configured = state().settings.audio;
    return configured ? configured : AudioDevices::instance();
}

void ringFailed(const QString& reason) {
    platform::debugLog(QStringLiteral("DesktopCall ring falhou: ") + reason);
}

// Restores, shows and focuses the window and lifts it above the others without pinning it
// there. Window control that fails is no reason to keep the call from ringing.
void raiseWindow(platform::WindowManager* windowManager) {
    if (!windowManager)
        return;
    try {
        if (windowManager->isMinimized())
            windowManager->restore();
        windowManager->show();
        windowManager->focus();
        windowManager->setAlwaysOnTop(true);
        windowManager->setAlwaysOnTop(false);
    } catch (const std::exception&) {
    }
}

// Rings through the fallback player, and stops it again when a stop overtook the start.
QCoro::Task<void> ringFallback(std::uint64_t announcement, QString path) {
    State& s = state();
    FallbackPlayer* player = s.settings.player;
    if (!player) {
        ringFailed(QStringLiteral("não há reprodutor de reserva"));
        co_return;
    }
    s.fallbackOwner = announcement;
    bool started = false;
    try {
        player->setLooping(true);
        co_await player->play(path);
        started = true;
    } catch (const std::exception& error) {
        // A stop that interrupted the start is no failure.
        if (s.generation == announcement)
            ringFailed(QString::fromUtf8(error.what()));
    }
    if (started && s.generation != announcement && s.fallbackOwner == announcement) {
        try {
            co_await player->stop();
        } catch (const std::exception&) {
        }
    }
}

} // namespace

void DesktopCall::configure(Settings settings) {
    state() = State{.settings = settings};
}

QCoro::Task<void> DesktopCall::initWindow() {
    if (platform::WindowManager* windowManager = state().settings.windowManager) {
        try {
            windowManager->init();
        } catch (const std::exception&) {
        }
    }
    co_return;
}

QCoro::Task<void> DesktopCall::onIncoming() {
    State& s = state();
    if (s.ringing)
        co_return;
    s.ringing = true;
    const std::uint64_t mine = ++s.generation;
    raiseWindow(s.settings.windowManager);
    if (s.generation != mine)
        co_return;

    AudioDevices* devices = audio();
    if (!devices) {
        ringFailed(QStringLiteral("não há gerenciador de áudio"));
        co_return;
    }
    s.nativeOwner = mine;
    const bool native = co_await devices->ringStart();
    if (s.generation != mine) {
        if (native && s.nativeOwner == mine)
            co_await devices->ringStop();
        co_return;
    }
    if (!native)
        co_await ringFallback(mine, devices->ringtonePath());
}

QCoro::Task<void> DesktopCall::stop() {
    State& s = state();
    s.ringing = false;
    ++s.generation;
    if (AudioDevices* devices = audio())
        co_await devices->ringStop();
    if (FallbackPlayer* player = s.settings.player) {
        try {
            co_await player->stop();
        } catch (const std::exception&) {
        }
    }
}

bool DesktopCall::ringing() {
    return state().ringing;
}

} // namespace zadi::app
