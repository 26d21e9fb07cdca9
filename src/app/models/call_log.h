#pragma once
// One record of the call history, newest first in the history list, with its JSON text form.

#include "platform/clock.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>

namespace zadi::app {

enum class CallDirection { Incoming, Outgoing };

// "incoming" or "outgoing".
QString callDirectionName(CallDirection direction);
// The direction a name stands for; any name but "incoming" is outgoing.
CallDirection callDirectionFromName(const QString& name);

struct CallLogEntry {
    QString number{};
    QString displayName{};
    CallDirection direction = CallDirection::Outgoing;
    // When the call was first seen (not when it was answered).
    platform::WallTime time{};
    std::chrono::milliseconds duration{0};
    bool connected = false;
    // The file the call was recorded into; "" when it was not.
    QString recording{};

    // The display name when it is not blank, else the number; "Desconhecido" when that is empty
    // or "anonymous" in any letter case.
    QString label() const;

    // Reads one entry object. Absent or null members take their defaults (the time: now, also
    // when its text is not a date and time). Throws DecodeError when the value is not an object
    // or a member holds another JSON type, a real number for "durationMs" included.
    static CallLogEntry fromJson(const nlohmann::ordered_json& object);
    // The six members in their fixed order, "durationMs" in whole milliseconds, and
    // "recording" after them for a recorded call.
    nlohmann::ordered_json toJson() const;

    static QString encodeList(const QList<CallLogEntry>& entries);
    // Reads a JSON array of entries; any unreadable element fails the whole list.
    static QList<CallLogEntry> decodeList(const QString& text);

    bool operator==(const CallLogEntry&) const = default;
};

} // namespace zadi::app
