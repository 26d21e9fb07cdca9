/*
 * Asks the audio channel for its devices and defaults in a coroutine, prints both as one JSON line
 * and ends the event loop with the status.
 */
#include "devices_command.h"

#include "host/audio_channel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace zadi::cli {

namespace {

QCoro::Task<void> printDevices(host::AudioChannel& channel) {
    int status = 0;
    try {
        const QVariant devices = co_await channel.invoke(QStringLiteral("devices"));
        const QVariant defaults = co_await channel.invoke(QStringLiteral("defaults"));
        const QJsonObject reply{{QStringLiteral("devices"), QJsonValue::fromVariant(devices)},
                                {QStringLiteral("defaults"), QJsonValue::fromVariant(defaults)}};
        const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    } catch (const host::ChannelError& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(error.code()), qPrintable(error.message()));
        status = 1;
    }
    QCoreApplication::exit(status);
}

} // namespace

int runDevicesCommand() {
    host::AudioChannel channel;
    // Deferred until the loop runs, because an exit() made before exec() would have no effect. The
    // channel lives in this frame until exec() returns, so the coroutine's reference to it holds.
    QTimer::singleShot(0, QCoreApplication::instance(), [&channel] { printDevices(channel); });
    return QCoreApplication::exec();
}

} // namespace zadi::cli
