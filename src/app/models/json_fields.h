#pragma once
// Reading and writing the members of stored records (private to the models): an absent or null
// member takes its default, a member holding a value of the wrong JSON type fails the reading
// with DecodeError. Include from .cpp files only: it pulls in the whole JSON library.

#include "decode_error.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace zadi::app::json {

using Json = nlohmann::ordered_json;

// The member `key` of `object`, or nullptr when it is absent or null.
const Json* member(const Json& object, const char* key);
// A string member; absent or null gives `fallback`.
QString text(const Json& object, const char* key, const QString& fallback = {});
// A boolean member; absent or null gives false.
bool boolean(const Json& object, const char* key);
// An integer member (a real number such as 456.0 is refused); absent or null gives `fallback`.
std::int64_t integer(const Json& object, const char* key, std::int64_t fallback = 0);

// Fails unless `value` is a JSON object; `what` names the record in the message.
void requireObject(const Json& value, const char* what);
Json parse(const QString& text);
QString dump(const Json& value);
inline Json string(const QString& value) {
    return value.toStdString();
}

template <typename Record> QList<Record> decodeArray(const QString& text, const char* what) {
    const Json document = parse(text);
    if (!document.is_array())
        throw DecodeError(QStringLiteral("a list of %1 must be a JSON array, found %2")
                              .arg(QLatin1String(what), QLatin1String(document.type_name())));
    QList<Record> records;
    records.reserve(static_cast<qsizetype>(document.size()));
    for (const Json& element : document)
        records.push_back(Record::fromJson(element));
    return records;
}

template <typename Record> QString encodeArray(const QList<Record>& records) {
    Json array = Json::array();
    for (const Record& record : records)
        array.push_back(record.toJson());
    return dump(array);
}

} // namespace zadi::app::json
