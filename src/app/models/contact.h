#pragma once
// One contact of the in-app contact book, with its JSON text form. No field is ever null:
// absent texts are "" and an absent favourite mark is false.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zadi::app {

struct Contact {
    QString id{};
    QString name{};
    QString number{};
    bool favorite = false;
    QString email{};
    QString company{};
    QString notes{};

    // The badge text: "#" for a blank name; the first letter of a one-word name; else the first
    // letters of the first and last words; upper-cased.
    QString initials() const;

    // A copy with the favourite mark replaced (kept when left out).
    Contact copyWith(std::optional<bool> newFavorite = std::nullopt) const;

    // Reads one contact object. Absent or null members read as "" or false. Throws DecodeError
    // when the value is not an object or a member holds another JSON type.
    static Contact fromJson(const nlohmann::ordered_json& object);
    // The seven members in their fixed order.
    nlohmann::ordered_json toJson() const;

    static QString encodeList(const QList<Contact>& contacts);
    // Reads a JSON array of contacts; anything unreadable fails the whole list.
    static QList<Contact> decodeList(const QString& text);

    bool operator==(const Contact&) const = default;
};

} // namespace zadi::app
