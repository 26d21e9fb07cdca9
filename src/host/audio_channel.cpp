/*
 * Turns each named audio call into work on the sound server client, the ring player or the
 * microphone meter. invoke finds the name in a table of member coroutines, and the chosen one
 * checks its arguments before it awaits or changes anything, so a malformed call has no effect.
 * Device ids pass through as server names, with the empty id resolved or accepted as the default
 * along the way. A ring or microphone test that cannot start is logged and answered with false
 * instead of an exception.
 */
#include "host/audio_channel.h"

#include "host/channel_arguments.h"
#include "platform/debug_log.h"

#include <map>

namespace zadi::host {

namespace {

QVariantList deviceList(const std::vector<Endpoint>& endpoints, bool withMonitors) {
    QVariantList list;
    for (const auto& endpoint : endpoints) {
        if (withMonitors || !endpoint.monitor) {
            list.append(QVariantMap{{QStringLiteral("id"), endpoint.name},
                                    {QStringLiteral("label"), endpoint.description}});
        }
    }
    return list;
}

// A server's default source can be the monitor of a sink, which "devices" leaves out of its
// inputs. Requiring a source that is no monitor keeps "defaults" from naming an id that list does
// not have.
bool holdsCapture(const std::vector<Endpoint>& sources, const QString& name) {
    return std::any_of(sources.begin(), sources.end(), [&](const Endpoint& source) {
        return source.name == name && !source.monitor;
    });
}

} // namespace

AudioChannel::AudioChannel(platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , ring_(clock)
    , meter_(clock) {
    connect(&pulse_, &PulseClient::devicesChanged, this, &AudioChannel::devicesChanged);
}

// Both parameters are taken by value because the coroutine frame must own them while the handler
// is suspended.
QCoro::Task<QVariant> AudioChannel::invoke(QString method, QVariant arguments) {
    using Handler = QCoro::Task<QVariant> (AudioChannel::*)(QVariant);
    // One table serves all instances: it holds member pointers, and the object is supplied at the
    // call.
    static const std::map<QString, Handler> handlers = {
        {QStringLiteral("devices"), &AudioChannel::devices},
        {QStringLiteral("defaults"), &AudioChannel::defaults},
        {QStringLiteral("micInfo"), &AudioChannel::micInfo},
        {QStringLiteral("micSetMute"), &AudioChannel::micSetMute},
        {QStringLiteral("ringStart"), &AudioChannel::ringStart},
        {QStringLiteral("ringStop"), &AudioChannel::ringStop},
        {QStringLiteral("micTestStart"), &AudioChannel::micTestStart},
        {QStringLiteral("micTestStop"), &AudioChannel::micTestStop},
        {QStringLiteral("micLevel"), &AudioChannel::micLevel},
    };
    const auto found = handlers.find(method);
    // The name is checked before the arguments, so an unknown method with bad arguments still
    // reports notImplemented.
    if (found == handlers.end()) {
        throw ChannelError(channel_error::notImplemented,
                           QStringLiteral("método desconhecido: %1").arg(method));
    }
    try {
        // Awaiting inside the try also catches what a handler throws after it has been suspended;
        // returning its task unawaited would let that escape the translation below.
        co_return co_await (this->*found->second)(std::move(arguments));
    } catch (const ChannelError&) {
        // Keeps the handler's own code, such as bad_arguments or device_not_found; other standard
        // exceptions become the general failed code.
        throw;
    } catch (const std::exception& e) {
        throw ChannelError(channel_error::failed, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QVariant> AudioChannel::devices(QVariant argument) {
    requireNoArgument(QStringLiteral("devices"), argument);
    // The two lists are asked for one after the other, so a device change in between may show in
    // only one of them.
    const auto sources = co_await pulse_.sources();
    const auto sinks = co_await pulse_.sinks();
    co_return QVariantMap{{QStringLiteral("inputs"), deviceList(sources, false)},
                          {QStringLiteral("outputs"), deviceList(sinks, true)}};
}

QCoro::Task<QVariant> AudioChannel::defaults(QVariant argument) {
    requireNoArgument(QStringLiteral("defaults"), argument);
    const auto server = co_await pulse_.defaults();
    const auto sources = co_await pulse_.sources();
    QVariantMap reply;
    // The list is fetched after the defaults, so a default source that vanished in between is left
    // out as well.
    if (holdsCapture(sources, server.source)) {
        reply.insert(QStringLiteral("input"), server.source);
    }
    // The one default sink fills both roles, so "output" and "ringer" are present or absent
    // together.
    if (!server.sink.isEmpty()) {
        reply.insert(QStringLiteral("output"), server.sink);
        reply.insert(QStringLiteral("ringer"), server.sink);
    }
    co_return reply;
}

// A given id comes back without a check that it exists; callers learn that from their own query
// with the name.
QCoro::Task<QString> AudioChannel::sourceName(QString deviceId) {
    if (!deviceId.isEmpty()) {
        co_return deviceId;
    }
    const auto server = co_await pulse_.defaults();
    co_return server.source;
}

// Asks the server for the sinks on each call with a named device, so a sink unplugged earlier is
// not taken as present.
QCoro::Task<bool> AudioChannel::hasSink(QString deviceId) {
    if (deviceId.isEmpty()) {
        co_return true;
    }
    const auto sinks = co_await pulse_.sinks();
    co_return std::any_of(sinks.begin(), sinks.end(),
                          [&](const Endpoint& sink) { return sink.name == deviceId; });
}

QCoro::Task<QVariant> AudioChannel::micInfo(QVariant argument) {
    const QString method = QStringLiteral("micInfo");
    const QString deviceId =
        requireText(method, requireMap(method, argument), QStringLiteral("deviceId"));
    const QString name = co_await sourceName(deviceId);
    const auto source = co_await pulse_.source(name);
    if (!source) {
        throw ChannelError(channel_error::deviceNotFound,
                           QStringLiteral("microfone não encontrado: %1").arg(deviceId));
    }
    co_return QVariantMap{{QStringLiteral("muted"), source->muted},
                          {QStringLiteral("volume"), source->volume}};
}

QCoro::Task<QVariant> AudioChannel::micSetMute(QVariant argument) {
    const QString method = QStringLiteral("micSetMute");
    const QVariantMap map = requireMap(method, argument);
    const QString deviceId = requireText(method, map, QStringLiteral("deviceId"));
    const bool muted = requireBool(method, map, QStringLiteral("muted"));
    const QString name = co_await sourceName(deviceId);
    if (!co_await pulse_.setSourceMute(name, muted)) {
        co_return false;
    }
    // Reads the state back instead of trusting the accepted request: if another client unmutes the
    // source right after a mute, the reply is false. A source that has gone also gives false.
    const auto source = co_await pulse_.source(name);
    co_return source.has_value() && source->muted == muted;
}

QCoro::Task<QVariant> AudioChannel::ringStart(QVariant argument) {
    const QString method = QStringLiteral("ringStart");
    const QVariantMap map = requireMap(method, argument);
    const QString path = requireText(method, map, QStringLiteral("path"));
    const QString deviceId = requireText(method, map, QStringLiteral("deviceId"));
    const bool loop = requireBool(method, map, QStringLiteral("loop"));
    // An absent sink is answered here: pulsesink must never be opened on a missing device.
    QString error = QStringLiteral("saída não encontrada: %1").arg(deviceId);
    // The not-found text stands unless the sink exists; then start replaces it, with empty text
    // meaning success. For an absent sink ring_ is not touched at all.
    if (co_await hasSink(deviceId)) {
        error = co_await ring_.start(path, deviceId, loop);
    }
    if (!error.isEmpty()) {
        platform::debugLog(QStringLiteral("audio: campainha nativa falhou: ") + error);
    }
    co_return error.isEmpty();
}

QCoro::Task<QVariant> AudioChannel::ringStop(QVariant argument) {
    requireNoArgument(QStringLiteral("ringStop"), argument);
    ring_.stop();
    co_return QVariant();
}

QCoro::Task<QVariant> AudioChannel::micTestStart(QVariant argument) {
    const QString method = QStringLiteral("micTestStart");
    const QString deviceId =
        requireText(method, requireMap(method, argument), QStringLiteral("deviceId"));
    QString error = QStringLiteral("microfone não encontrado: %1").arg(deviceId);
    // An empty id skips the lookup and goes to the meter as it is, unlike in micInfo, which
    // resolves it to a name first. A named source must exist, or the meter is not started and the
    // not-found text remains.
    const bool present = deviceId.isEmpty() || (co_await pulse_.source(deviceId)).has_value();
    if (present) {
        error = co_await meter_.start(deviceId);
    }
    if (!error.isEmpty()) {
        platform::debugLog(QStringLiteral("audio: teste do microfone falhou: ") + error);
    }
    co_return error.isEmpty();
}

QCoro::Task<QVariant> AudioChannel::micTestStop(QVariant argument) {
    requireNoArgument(QStringLiteral("micTestStop"), argument);
    meter_.stop();
    co_return QVariant();
}

QCoro::Task<QVariant> AudioChannel::micLevel(QVariant argument) {
    requireNoArgument(QStringLiteral("micLevel"), argument);
    // Answers from the meter without suspending or asking the server through pulse_.
    co_return meter_.level();
}

} // namespace zadi::host
