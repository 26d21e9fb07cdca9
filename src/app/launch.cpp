/*
 * Takes the program from its raw arguments to an instance that listens. begin() keeps a fixed
 * order because later steps use earlier results: parsing gives the profile folder, the profile's
 * key gives the socket path, and the provisioning text has to be read before claim() can pass it
 * on. The answer of claim() decides whether instance_ is kept, and start() later takes a null
 * instance_ to mean that there is nothing to listen on. start() sets up the desktop shell and the
 * signal connections first and listens last.
 */
#include "app/launch.h"

#include "app/services/central/provisioning.h"
#include "app/services/desktop/desktop_shell.h"
#include "host/single_instance.h"
#include "platform/debug_log.h"
#include "platform/window_manager.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>

#include <cstdio>

namespace zadi::app {

namespace {

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Gives exit code 2, used for command-line and profile errors; begin() itself returns 1 for an
// unreadable provisioning file or an instance that does not respond.
int fail(const QString& message) {
    print(stderr, QStringLiteral("quorvix-zadi: %1\n").arg(message));
    return 2;
}

} // namespace

Launch::Launch() = default;
Launch::~Launch() = default;

// A returned 0 is not the same as nullopt: main() exits on any held value, so --version ends the
// process with 0 while nullopt lets it go on.
std::optional<int> Launch::begin(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    commandLine_ = parseCommandLine(arguments, qEnvironmentVariable("ZADI_PROFILE"));
    switch (commandLine_.action) {
    case CommandLine::Action::Version:
        print(stdout, commandLineVersion());
        return 0;
    case CommandLine::Action::Help:
        print(stdout, commandLineHelp());
        return 0;
    case CommandLine::Action::Error:
        return fail(commandLine_.error + QStringLiteral(" (veja --help)"));
    case CommandLine::Action::Run:
        break;
    }
    // Without a folder, profile_ stays as it was default-constructed and the log sink is not
    // replaced here.
    if (!commandLine_.profileDir.isEmpty()) {
        try {
            profile_ = AppProfile::inFolder(commandLine_.profileDir);
        } catch (const ProfileError& error) {
            return fail(error.message());
        }
        platform::DebugLog::setSink(
            std::make_shared<platform::StandardLogSink>(profile_.logFile()));
    }
    if (!commandLine_.provisionFile.isEmpty()) {
        const ProvisioningFile file = readProvisioningFile(commandLine_.provisionFile);
        if (!file.problem.isEmpty()) {
            print(stderr, QStringLiteral("quorvix-zadi: --provision: %1\n").arg(file.problem));
            return 1;
        }
        provisioningText_ = file.text;
    }
    instance_ =
        std::make_unique<host::SingleInstance>(host::SingleInstance::socketPathFor(profile_.key()));
    switch (instance_->claim(commandLine_.arguments, provisioningText_)) {
    case host::SingleInstance::Claim::Forwarded:
        // Links alone are forwarded silently; the message appears only when a provisioning text
        // went along.
        if (!provisioningText_.isEmpty())
            print(stdout, QStringLiteral("quorvix-zadi: as contas de %1 foram entregues ao "
                                         "Quorvix Zadi já aberto\n")
                              .arg(commandLine_.provisionFile));
        return 0;
    case host::SingleInstance::Claim::Busy:
        print(stderr, QStringLiteral("quorvix-zadi: o Quorvix Zadi já aberto não respondeu\n"));
        return 1;
    case host::SingleInstance::Claim::Alone:
        // Dropping the object makes start() return before connecting or listening, so this process
        // runs without taking later launches.
        instance_.reset();
        break;
    case host::SingleInstance::Claim::Primary:
        break;
    }
    return std::nullopt;
}

void Launch::start(std::function<void()> raise,
                   std::function<void(std::function<void()>)> afterNextFrame) {
    DesktopShell::Settings shell;
    shell.channelHost = &shellHost_;
    shell.afterNextFrame = std::move(afterNextFrame);
    // Configured before the instance_ check, so a process that does not listen still gets its
    // shell settings.
    DesktopShell::configure(std::move(shell));
    if (!instance_) {
        return;
    }
    QObject::connect(instance_.get(), &host::SingleInstance::linkReceived, &shellHost_,
                     &host::ShellChannelHost::openUrl);
    QObject::connect(instance_.get(), &host::SingleInstance::provisioningReceived, &shellHost_,
                     [this](const QString& text) {
                         // The handler is looked up when a text arrives, not when connecting; a
                         // text that arrives while none is set is dropped.
                         if (provisioningHandler_)
                             provisioningHandler_(text);
                     });
    QObject::connect(instance_.get(), &host::SingleInstance::activationRequested, &shellHost_,
                     std::move(raise));
    // Last on purpose: a launch received before the connections above exist would emit signals
    // that nobody handles.
    instance_->listen();
}

void Launch::start(QQuickWindow* window, platform::WindowManager& windowManager) {
    // Holds windowManager by reference, so it must outlive the activation connection made in
    // start(). Failures are logged here because an exception must not escape into Qt's signal
    // delivery.
    const auto raise = [&windowManager] {
        try {
            if (windowManager.isMinimized()) {
                windowManager.restore();
            }
            windowManager.show();
            windowManager.focus();
        } catch (const std::exception& error) {
            platform::debugLog(QStringLiteral("janela: trazer para a frente falhou: ") +
                               QString::fromUtf8(error.what()));
        }
    };
    // The QPointer turns null if the window is destroyed before the shell asks for a frame, and
    // afterNextFrame() then takes its path without a window.
    start(raise, [target = QPointer<QQuickWindow>(window)](std::function<void()> callback) {
        afterNextFrame(target, std::move(callback));
    });
}

void Launch::setProvisioningHandler(std::function<void(QString)> handler) {
    provisioningHandler_ = std::move(handler);
}

void afterNextFrame(QQuickWindow* window, std::function<void()> callback) {
    if (!window) {
        // Queued even here, so the callback does not run inside the caller's own call.
        QMetaObject::invokeMethod(qApp, std::move(callback), Qt::QueuedConnection);
        return;
    }
    // frameSwapped comes from the render thread: the queued call runs on the event loop.
    auto fired = std::make_shared<bool>(false);
    // Shared because the lambda needs the handle that connect() returns only after the lambda has
    // been built.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [fired, connection, callback = std::move(callback)] {
            QObject::disconnect(*connection);
            // Disconnecting does not withdraw calls already queued: if two frames were swapped
            // before the first call ran, the second finds the flag set and skips the callback.
            if (!std::exchange(*fired, true)) {
                callback();
            }
        },
        Qt::QueuedConnection);
}

} // namespace zadi::app
