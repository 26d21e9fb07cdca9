/*
 * Keeps a cached picture of the host's audio devices and combines it with the user's choices to
 * decide which device each role uses. refresh() fills the cache over the method channel, and
 * select(), applyRemote() and init() change the choices; effective() derives the device from both.
 * checkEffectiveDevices() then announces a change of microphone or speaker. Ringing and its test
 * share one player, arbitrated by ringOwner_. The work is done in coroutines, so state can change
 * at each co_await, and the QML methods at the end only wrap them as tasks.
 */
#include "audio_devices.h"

#include "media/media_session.h"
#include "platform/debug_log.h"
#include "platform/json_reader.h"

#include <QMetaMethod>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

using namespace std::chrono_literals;
using nlohmann::ordered_json;

namespace zadi::app {

namespace {

// `name` indexes the maps in memory and is what callers pass; `key` is the entry in the
// preferences and also in the server's settings.
struct Role {
    QString name;
    QString key;
};

// Every walk over the roles goes in this order.
const std::array<Role, 3>& roles() {
    static const std::array<Role, 3> table = {{
        {QStringLiteral("input"), audio_keys::input},
        {QStringLiteral("output"), audio_keys::output},
        {QStringLiteral("ringer"), audio_keys::ringer},
    }};
    return table;
}

// The pointer leads into the static table, so it stays valid across a co_await. Null means an
// unknown role.
const Role* findRole(const QString& name) {
    for (const Role& role : roles())
        if (role.name == name)
            return &role;
    return nullptr;
}

// A burst of host notices (a sink, its monitor and the server's defaults) ends within this.
constexpr platform::Duration hotPlugSettle = 250ms;
constexpr platform::Duration retryPause = 150ms;

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Strict on purpose of type: a string "true" or a number 1 counts as false, because QVariant's own
// conversion would accept both.
bool isTrue(const QVariant& value) {
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Lets a volume or level arrive as an integer as well as a real number, while numeric strings are
// refused.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Entries that are not maps are skipped, and a missing id or label becomes an empty string. A
// value that is no list gives no devices.
QList<AudioDevice> deviceList(const QVariant& items) {
    QList<AudioDevice> devices;
    for (const QVariant& item : items.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = item.toMap();
        devices.append({map.value(QStringLiteral("id")).toString(),
                        map.value(QStringLiteral("label")).toString()});
    }
    return devices;
}

QVariantList variantList(const QList<AudioDevice>& devices) {
    QVariantList list;
    for (const AudioDevice& device : devices)
        list.append(QVariantMap{{QStringLiteral("id"), device.id},
                                {QStringLiteral("label"), device.label}});
    return list;
}

QVariantMap variantMap(const QMap<QString, QString>& map) {
    QVariantMap result;
    for (auto it = map.begin(); it != map.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

ordered_json jsonDevices(const QList<AudioDevice>& devices) {
    ordered_json list = ordered_json::array();
    for (const AudioDevice& device : devices)
        list.push_back({{"id", device.id.toStdString()}, {"label", device.label.toStdString()}});
    return list;
}

ordered_json jsonMap(const QMap<QString, QString>& map) {
    ordered_json object = ordered_json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return object;
}

// The stored "audio_last_remote" text as a map; empty when it is not a JSON object.
QMap<QString, QString> decodeLastRemote(const QString& text) {
    QMap<QString, QString> map;
    const std::optional<ordered_json> decoded =
        platform::readJson(text.toStdString(), platform::json_limits::stored);
    if (!decoded || !decoded->is_object())
        return map;
    for (const auto& [role, id] : decoded->items())
        if (id.is_string())
            map.insert(QString::fromStdString(role), QString::fromStdString(id.get<std::string>()));
    return map;
}

bool hasDevice(const QList<AudioDevice>& devices, const QString& id) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const AudioDevice& device) { return device.id == id; });
}

} // namespace

AudioDevices::AudioDevices(host::MethodChannel& channel, platform::Preferences& preferences,
                           platform::Clock& clock, QString ringtonePath, QObject* parent)
    : QObject(parent)
    , channel_(channel)
    , preferences_(preferences)
    , clock_(clock)
    , ringtonePath_(std::move(ringtonePath)) {
    // Gives every role an entry from the start, so report() lists all three even before init() has
    // run.
    for (const Role& role : roles())
        selected_.insert(role.name, QString());
    // The channel type need not be a QObject, so the signal is looked up at run time. Without it
    // nothing is connected, and the lists change only when refresh() is called.
    if (auto* notifier = dynamic_cast<QObject*>(&channel)) {
        const QMetaObject* meta = notifier->metaObject();
        const int signal = meta->indexOfSignal("devicesChanged()");
        if (signal >= 0)
            connect(notifier, meta->method(signal), this,
                    metaObject()->method(metaObject()->indexOfSlot("onHostDevicesChanged()")));
    }
}

QCoro::Task<void> AudioDevices::init() {
    for (const Role& role : roles())
        selected_[role.name] = preferences_.getString(role.key).value_or(QString());
    lastRemote_ = decodeLastRemote(
        preferences_.getString(audio_keys::lastRemote).value_or(QStringLiteral("{}")));
    co_await refresh();
}

// Makes three host calls in turn, each of which may throw. What was stored before a failure stays,
// and the rest keeps its earlier value: if "defaults" fails, the device lists are already new. The
// object may be destroyed during any wait, so `self` is tested before members are touched again.
QCoro::Task<void> AudioDevices::refresh() {
    QPointer<AudioDevices> self(this);
    try {
        const QVariantMap devices = (co_await channel_.invoke(QStringLiteral("devices"))).toMap();
        if (!self)
            co_return;
        inputs_ = deviceList(devices.value(QStringLiteral("inputs")));
        outputs_ = deviceList(devices.value(QStringLiteral("outputs")));

        const QVariantMap defaults = (co_await channel_.invoke(QStringLiteral("defaults"))).toMap();
        if (!self)
            co_return;
        defaults_.clear();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            defaults_.insert(it.key(), it.value().toString());

        QVariantMap micArguments;
        // effective() needs the new lists and defaults, so this query has to come after both.
        micArguments.insert(QStringLiteral("deviceId"), effective(QStringLiteral("input")));
        const QVariantMap mic =
            (co_await channel_.invoke(QStringLiteral("micInfo"), micArguments)).toMap();
        if (!self)
            co_return;
        micMuted_ = isTrue(mic.value(QStringLiteral("muted")));
        const QVariant volume = mic.value(QStringLiteral("volume"));
        // A missing or non-numeric volume counts as full, 1.0.
        micVolume_ = isNumber(volume) ? volume.toDouble() : 1.0;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        platform::debugLog(QStringLiteral("audio: enumerar falhou: ") + errorText(error));
    }
    // Also runs after a failure, because the lists may have been replaced before a later call
    // threw.
    checkEffectiveDevices();
    emit changed();
}

QCoro::Task<void> AudioDevices::select(QString role, QString id) {
    const Role* found = findRole(role);
    if (!found) {
        platform::debugLog(QStringLiteral("audio: papel desconhecido: ") + role);
        co_return;
    }
    // The choice takes effect in memory before it is stored, so a failed write loses it only for
    // the next start.
    selected_[role] = id;
    emit changed();
    checkEffectiveDevices();
    try {
        preferences_.setString(found->key, id);
    } catch (const platform::PreferencesError& error) {
        platform::debugLog(QStringLiteral("audio: salvar escolha falhou: ") + errorText(error));
    }
    // The microphone's mute state and volume belong to the effective input, so only a change of
    // that role makes them stale.
    if (role == QStringLiteral("input"))
        co_await refresh();
}

// Compares with the value last taken from the server, not with the current choice, so that a local
// choice survives repeated settings. If the server sends "a", the user picks "b" and "a" arrives
// again, "b" stays; when the server sends "c", "c" is taken.
QCoro::Task<void> AudioDevices::applyRemote(QVariantMap settings) {
    bool changedSomething = false;
    for (const Role& role : roles()) {
        const QVariant value = settings.value(role.key);
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString id = value.toString();
        // The contains() test matters for an empty id: value() also gives an empty string for an
        // absent role, and a first "" from the server would look already applied.
        if (lastRemote_.contains(role.name) && lastRemote_.value(role.name) == id)
            continue;
        lastRemote_[role.name] = id;
        co_await select(role.name, id);
        changedSomething = true;
    }
    if (!changedSomething)
        co_return;
    try {
        preferences_.setString(audio_keys::lastRemote,
                               QString::fromStdString(jsonMap(lastRemote_).dump()));
    } catch (const platform::PreferencesError& error) {
        platform::debugLog(QStringLiteral("audio: salvar escolha falhou: ") + errorText(error));
    }
}

QString AudioDevices::chosen(const QString& role) const {
    return selected_.value(role);
}

// Every role except "input" is looked up among the outputs, the ringer included. An unplugged
// choice falls back to the default but stays in selected_, so it applies again once its device is
// listed. The result is empty when the host named no default.
QString AudioDevices::effective(const QString& role) const {
    const QString choice = chosen(role);
    const auto& devices = role == QStringLiteral("input") ? inputs_ : outputs_;
    if (!choice.isEmpty() && hasDevice(devices, choice))
        return choice;
    return defaults_.value(role);
}

QString AudioDevices::labelOf(const QString& id) const {
    for (const auto* devices : {&inputs_, &outputs_})
        for (const AudioDevice& device : *devices)
            if (device.id == id)
                return device.label;
    return {};
}

QCoro::Task<QVariant> AudioDevices::callConstraints() {
    co_await refresh();
    const QString input = effective(QStringLiteral("input"));
    const QString output = effective(QStringLiteral("output"));
    // With no device known for either direction the plain `true` is returned, without the
    // processing switches set below.
    if (input.isEmpty() && output.isEmpty())
        co_return QVariant(true);
    QVariantMap constraints;
    if (!input.isEmpty())
        constraints.insert(QStringLiteral("optional"),
                           QVariantList{QVariantMap{{QStringLiteral("sourceId"), input}}});
    if (!output.isEmpty())
        constraints.insert(QStringLiteral("deviceId"), output);
    constraints.insert(QStringLiteral("echoCancellation"), true);
    constraints.insert(QStringLiteral("noiseSuppression"), true);
    constraints.insert(QStringLiteral("autoGainControl"), true);
    co_return constraints;
}

// The devices are fixed at the start, while the session is asked for again on each attempt because
// it may not exist yet. With the default 15 attempts, a steady refusal takes 15 × 150 ms = 2250 ms
// of pauses before it is logged.
QCoro::Task<void> AudioDevices::applyToCall(MediaProvider media, int attempts) {
    const std::string input = effective(QStringLiteral("input")).toStdString();
    const std::string output = effective(QStringLiteral("output")).toStdString();
    if (input.empty() && output.empty())
        co_return;
    // Taken before the first wait so that the loop uses no members afterwards; the clock itself
    // has to outlive the loop.
    platform::Clock& clock = clock_;
    // Zero or a negative count still gives one attempt.
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
        media::MediaSession* session = media ? media() : nullptr;
        bool ok = true;
        // A null session counts as a refusal. Both devices are selected anew on each attempt, even
        // one that was accepted before.
        if (!input.empty() && !(session && session->selectCaptureDevice(input)))
            ok = false;
        if (!output.empty() && !(session && session->selectPlayoutDevice(output)))
            ok = false;
        if (ok)
            co_return;
        co_await clock.sleep(retryPause);
    }
    platform::debugLog(
        QStringLiteral("audio: WebRTC não aceitou o dispositivo escolhido; segue no padrão"));
}

QCoro::Task<bool> AudioDevices::playRingtone(QString deviceId) {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("path"), ringtonePath_);
    arguments.insert(QStringLiteral("deviceId"), deviceId);
    arguments.insert(QStringLiteral("loop"), true);
    try {
        co_return isTrue(co_await channel_.invoke(QStringLiteral("ringStart"), arguments));
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("audio: campainha falhou: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<void> AudioDevices::stopRingtone() {
    try {
        co_await channel_.invoke(QStringLiteral("ringStop"));
    } catch (const std::exception&) {
        // Nothing rings any more either way.
    }
}

// The new owner is stored before any signal goes out, so a slot that reads callRinging() sees the
// new state. ringTestEnded is sent only when a call displaces a test, not when the test is stopped
// normally.
void AudioDevices::setRingOwner(RingOwner owner) {
    const bool wasCall = callRinging();
    const bool wasTest = ringOwner_ == RingOwner::Test;
    ringOwner_ = owner;
    if (wasTest && owner == RingOwner::Call)
        emit ringTestEnded();
    if (wasCall != callRinging())
        emit callRingingChanged();
}

QCoro::Task<bool> AudioDevices::ringStart(std::optional<QString> deviceId) {
    // Ownership is taken before the host call, so a test still waiting for its own start finds out
    // that it lost the player. It is kept even if playback fails, since the call is ringing all
    // the same.
    setRingOwner(RingOwner::Call);
    co_return co_await playRingtone(deviceId.value_or(effective(QStringLiteral("ringer"))));
}

QCoro::Task<void> AudioDevices::ringStop() {
    // A test tone plays: there is no call's ringing to stop.
    if (ringOwner_ == RingOwner::Test)
        co_return;
    // Released before the wait, so callRinging() is already false while the host is still stopping
    // the sound.
    setRingOwner(RingOwner::None);
    co_await stopRingtone();
}

QCoro::Task<bool> AudioDevices::ringTestStart(QString deviceId) {
    if (callRinging())
        co_return false;
    setRingOwner(RingOwner::Test);
    const bool started = co_await playRingtone(deviceId);
    if (ringOwner_ != RingOwner::Test)
        co_return false; // a call began to ring meanwhile and has the player
    // Reached only while the test still owns the player, so giving it up here cannot end a call's
    // ringing.
    if (!started)
        setRingOwner(RingOwner::None);
    co_return started;
}

QCoro::Task<void> AudioDevices::ringTestStop() {
    // Stopping a test that a call has displaced must leave the call's ringtone playing.
    if (ringOwner_ != RingOwner::Test)
        co_return;
    setRingOwner(RingOwner::None);
    co_await stopRingtone();
}

QCoro::Task<bool> AudioDevices::micTestStart(QString id) {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("deviceId"), id);
    try {
        co_return isTrue(co_await channel_.invoke(QStringLiteral("micTestStart"), arguments));
    } catch (const std::exception&) {
    }
    co_return false;
}

QCoro::Task<void> AudioDevices::micTestStop() {
    try {
        co_await channel_.invoke(QStringLiteral("micTestStop"));
    } catch (const std::exception&) {
        // The meter is closed or was never open.
    }
}

QCoro::Task<double> AudioDevices::micLevel() {
    try {
        const QVariant level = co_await channel_.invoke(QStringLiteral("micLevel"));
        // An answer that is not a number reads as silence.
        co_return isNumber(level) ? level.toDouble() : 0.0;
    } catch (const std::exception&) {
    }
    co_return 0.0;
}

QCoro::Task<bool> AudioDevices::micUnmute() {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("deviceId"), effective(QStringLiteral("input")));
    arguments.insert(QStringLiteral("muted"), false);
    bool unmuted = false;
    try {
        unmuted = isTrue(co_await channel_.invoke(QStringLiteral("micSetMute"), arguments));
    } catch (const std::exception&) {
        co_return false;
    }
    // Refreshes even when the host answered false, so micMuted_ shows what the host reports and
    // not what was asked for. An exception returns earlier and leaves the cached state alone.
    co_await refresh();
    co_return unmuted;
}

QVariantMap AudioDevices::report() const {
    // QVariantMap keeps its keys sorted; reportJson() gives the heartbeat's member order.
    return {{QStringLiteral("inputs"), inputList()},
            {QStringLiteral("outputs"), outputList()},
            {QStringLiteral("selected"), variantMap(selected_)},
            {QStringLiteral("defaults"), variantMap(defaults_)},
            {QStringLiteral("mic"), QVariantMap{{QStringLiteral("muted"), micMuted_},
                                                {QStringLiteral("volume"), micVolume_}}}};
}

// Uses ordered_json to keep members in insertion order. "selected" is built by walking roles(),
// giving input, output, ringer, whereas "defaults" follows the sorted keys of its QMap.
std::string AudioDevices::reportJson() const {
    ordered_json selected = ordered_json::object();
    for (const Role& role : roles())
        selected[role.name.toStdString()] = chosen(role.name).toStdString();
    const ordered_json body = {
        {"inputs", jsonDevices(inputs_)},
        {"outputs", jsonDevices(outputs_)},
        {"selected", selected},
        {"defaults", jsonMap(defaults_)},
        {"mic", {{"muted", micMuted_}, {"volume", micVolume_}}},
    };
    return body.dump();
}

QVariantList AudioDevices::inputList() const {
    return variantList(inputs_);
}

QVariantList AudioDevices::outputList() const {
    return variantList(outputs_);
}

QCoro::QmlTask AudioDevices::refreshDevices() {
    return refresh();
}

QCoro::QmlTask AudioDevices::selectDevice(const QString& role, const QString& id) {
    return select(role, id);
}

QCoro::QmlTask AudioDevices::startRing(const QString& deviceId) {
    return ringTestStart(deviceId);
}

QCoro::QmlTask AudioDevices::stopRing() {
    return ringTestStop();
}

QCoro::QmlTask AudioDevices::startMicTest(const QString& id) {
    return micTestStart(id);
}

QCoro::QmlTask AudioDevices::stopMicTest() {
    return micTestStop();
}

QCoro::QmlTask AudioDevices::readMicLevel() {
    return micLevel();
}

QCoro::QmlTask AudioDevices::unmuteMic() {
    return micUnmute();
}

// Waits 250 ms before refreshing and keeps the handle of the latest timer. If a hot-plug refresh
// is still running when the timer fires, only a flag is set, so two of these refreshes never
// overlap.
void AudioDevices::onHostDevicesChanged() {
    hotPlugTimer_ = clock_.singleShot(hotPlugSettle, [this] {
        if (hotPlugRunning_) {
            hotPlugAgain_ = true;
            return;
        }
        refreshAfterHotPlug();
    });
}

QCoro::Task<void> AudioDevices::refreshAfterHotPlug() {
    QPointer<AudioDevices> self(this);
    hotPlugRunning_ = true;
    do {
        // Cleared before the refresh, not after it, so that a request made during the wait
        // survives and causes another pass. Several requests during one pass lead to a single
        // extra one.
        hotPlugAgain_ = false;
        co_await refresh();
        if (!self)
            co_return;
    } while (hotPlugAgain_);
    hotPlugRunning_ = false;
}

// Compares against the last announced pair, so a refresh that changes neither device stays silent.
// The ringer is not part of the comparison.
void AudioDevices::checkEffectiveDevices() {
    const QString input = effective(QStringLiteral("input"));
    const QString output = effective(QStringLiteral("output"));
    if (input == lastInput_ && output == lastOutput_)
        return;
    // Stored before the signal, so a slot that leads back here does not announce the same change
    // twice.
    lastInput_ = input;
    lastOutput_ = output;
    emit effectiveDevicesChanged();
}

} // namespace zadi::app
