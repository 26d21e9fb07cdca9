#pragma once
// The host side of the "softphone/audio" channel on the sound server (libpulse, so PulseAudio
// and PipeWire alike) and GStreamer. Device ids are the server's sink and source names, which
// pulsesrc/pulsesink (and so the media engine) accept as "device"; labels are their
// descriptions. Methods and replies:
//   "devices"      -> {"inputs": [{"id","label"}...] (sources, monitors left out),
//                      "outputs": [{"id","label"}...] (sinks)}
//   "defaults"     -> {"input": default source, "output": default sink, "ringer": default sink}
//                     (a role is left out when the server has no such default, or when its
//                     default source is only a monitor)
//   "micInfo"      {"deviceId"}                    -> {"muted": bool, "volume": double}
//   "micSetMute"   {"deviceId", "muted": bool}     -> bool (the source is now in that state)
//   "ringStart"    {"path", "deviceId", "loop"}    -> bool (the WAV at path now plays there)
//   "ringStop"                                     -> null
//   "micTestStart" {"deviceId"}                    -> bool (the meter runs on that source)
//   "micTestStop"                                  -> null
//   "micLevel"                                     -> double, 0.0 to 1.0 (see meterLevel)
// An empty "deviceId" is the server's default device of the kind. Unknown methods and bad
// arguments fail with ChannelError; "micInfo" on an absent device fails "device_not_found";
// the boolean methods answer false when the device or the file is not there.

#include "host/method_channel.h"
#include "host/mic_meter.h"
#include "host/pulse_client.h"
#include "host/ring_player.h"
#include "platform/app_clock.h"

#include <QObject>

namespace zadi::host {

class AudioChannel final : public QObject, public MethodChannel {
    Q_OBJECT
public:
    explicit AudioChannel(platform::Clock& clock = platform::appClock(), QObject* parent = nullptr);

    QCoro::Task<QVariant> invoke(QString method, QVariant arguments = {}) override;

signals:
    // Devices were plugged or unplugged, or a default changed: a good moment to ask "devices"
    // and "defaults" again.
    void devicesChanged();

private:
    QCoro::Task<QVariant> devices(QVariant argument);
    QCoro::Task<QVariant> defaults(QVariant argument);
    QCoro::Task<QVariant> micInfo(QVariant argument);
    QCoro::Task<QVariant> micSetMute(QVariant argument);
    QCoro::Task<QVariant> ringStart(QVariant argument);
    QCoro::Task<QVariant> ringStop(QVariant argument);
    QCoro::Task<QVariant> micTestStart(QVariant argument);
    QCoro::Task<QVariant> micTestStop(QVariant argument);
    QCoro::Task<QVariant> micLevel(QVariant argument);
    // Whether the sink `deviceId` exists ("" is the default sink, always taken as there).
    QCoro::Task<bool> hasSink(QString deviceId);
    // The source `deviceId` names, the default source when it is empty.
    QCoro::Task<QString> sourceName(QString deviceId);

    PulseClient pulse_;
    RingPlayer ring_;
    MicMeter meter_;
};

} // namespace zadi::host
