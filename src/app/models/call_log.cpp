/*
 * Turns call history entries into JSON text and back, and picks the text that stands for the
 * caller. Lists go through the shared array helpers, which call fromJson() and toJson() for each
 * entry, so the format of a record is defined in those two methods alone.
 */
#include "call_log.h"

#include "json_fields.h"
#include "local_date_time.h"
#include "platform/app_clock.h"

namespace zadi::app {

QString callDirectionName(CallDirection direction) {
    return direction == CallDirection::Incoming ? QStringLiteral("incoming")
                                                : QStringLiteral("outgoing");
}

CallDirection callDirectionFromName(const QString& name) {
    return name == u"incoming" ? CallDirection::Incoming : CallDirection::Outgoing;
}

QString CallLogEntry::label() const {
    // The blank test trims, but the name is returned untrimmed.
    const QString shown = displayName.trimmed().isEmpty() ? number : displayName;
    // Tests the chosen text, so a display name "Anonymous" gives "Desconhecido" even when number
    // is "201".
    if (shown.isEmpty() || shown.toLower() == u"anonymous")
        return QStringLiteral("Desconhecido");
    return shown;
}

CallLogEntry CallLogEntry::fromJson(const nlohmann::ordered_json& object) {
    json::requireObject(object, "a call history entry");
    CallLogEntry entry;
    entry.number = json::text(object, "number");
    entry.displayName = json::text(object, "displayName");
    entry.direction = callDirectionFromName(json::text(object, "direction"));
    const QString time = json::text(object, "time");
    // An entry without a readable time gets the moment of reading, so decoding the same text twice
    // can give unequal entries.
    entry.time = parseLocalDateTime(time).value_or(platform::appClock().now());
    entry.duration = std::chrono::milliseconds(json::integer(object, "durationMs"));
    entry.connected = json::boolean(object, "connected");
    entry.recording = json::text(object, "recording");
    return entry;
}

nlohmann::ordered_json CallLogEntry::toJson() const {
    // Ordered JSON keeps insertion order, so the order of these statements is the order in the
    // text.
    json::Json object = json::Json::object();
    object["number"] = json::string(number);
    object["displayName"] = json::string(displayName);
    object["direction"] = json::string(callDirectionName(direction));
    object["time"] = json::string(formatLocalDateTime(time));
    object["durationMs"] = static_cast<std::int64_t>(duration.count());
    object["connected"] = connected;
    // Leaving the member out loses nothing: fromJson() reads an absent recording as "".
    if (!recording.isEmpty())
        object["recording"] = json::string(recording);
    return object;
}

QString CallLogEntry::encodeList(const QList<CallLogEntry>& entries) {
    return json::encodeArray(entries);
}

QList<CallLogEntry> CallLogEntry::decodeList(const QString& text) {
    return json::decodeArray<CallLogEntry>(text, "call history entries");
}

} // namespace zadi::app
