// zadi-audio-devices: prints the audio host's "devices" and "defaults" replies as one JSON
// object, {"devices": {...}, "defaults": {...}}. Exits 1 with the channel error on stderr when
// the sound server cannot be asked.

#include "host/audio_channel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

// The coroutine outlives the call that starts it, so `channel` must stay alive until the event
// loop ends. Both replies are awaited before anything is printed, so a channel error leaves stdout
// empty.
QCoro::Task<void> run(zadi::host::AudioChannel& channel, bool compact) {
    int status = 0;
    try {
        const QVariant devices = co_await channel.invoke(QStringLiteral("devices"));
        const QVariant defaults = co_await channel.invoke(QStringLiteral("defaults"));
        const QJsonObject reply{{QStringLiteral("devices"), QJsonValue::fromVariant(devices)},
                                {QStringLiteral("defaults"), QJsonValue::fromVariant(defaults)}};
        const QByteArray text =
            QJsonDocument(reply).toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        // Qt ends indented JSON with a newline but not compact JSON.
        if (compact) {
            std::fputc('\n', stdout);
        }
    } catch (const zadi::host::ChannelError& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(error.code()), qPrintable(error.message()));
        status = 1;
    }
    // Ends the event loop and becomes the return value of `exec()` in main.
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // Accepts no argument, or `--compact` as the sole one.
    if (!arguments.isEmpty() && arguments != QStringList{QStringLiteral("--compact")}) {
        std::fprintf(stderr, "uso: zadi-audio-devices [--compact]\n");
        return 2;
    }
    zadi::host::AudioChannel channel;
    // Starts the work from inside the event loop, because `exit` has no effect before `exec()`
    // runs. The captured references hold, since main waits in `exec()`.
    QTimer::singleShot(0, &app, [&] { run(channel, !arguments.isEmpty()); });
    return app.exec();
}
