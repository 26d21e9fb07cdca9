/*
 * Gives the models typed access to JSON members and turns each mismatch into a DecodeError that
 * names the member and the kind found. The typed readers go through member(), which makes absent
 * and null look the same, and check the type before taking the value.
 */
#include "json_fields.h"

#include "platform/json_reader.h"

namespace zadi::app::json {

namespace {

QString kindOf(const Json& value) {
    // Must come before is_number(), which is also true for real numbers.
    if (value.is_number_float())
        return QStringLiteral("a real number");
    if (value.is_number())
        return QStringLiteral("an integer");
    return QStringLiteral("a JSON ") + QLatin1String(value.type_name());
}

[[noreturn]] void wrongKind(const char* key, const char* expected, const Json& value) {
    throw DecodeError(QStringLiteral("member \"%1\" must be %2, found %3")
                          .arg(QLatin1String(key), QLatin1String(expected), kindOf(value)));
}

} // namespace

const Json* member(const Json& object, const char* key) {
    // On a value that is not an object, find() returns end(), so a wrong shape would read as
    // absent members; callers therefore run requireObject() first. The returned pointer refers
    // into object and lasts no longer than it.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

QString text(const Json& object, const char* key, const QString& fallback) {
    const Json* value = member(object, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        wrongKind(key, "a string", *value);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

bool boolean(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        wrongKind(key, "a boolean", *value);
    return value->get<bool>();
}

std::int64_t integer(const Json& object, const char* key, std::int64_t fallback) {
    const Json* value = member(object, key);
    if (!value)
        return fallback;
    // is_number_integer() also holds for unsigned values, which need the range check below. The
    // parser stores non-negative numbers as unsigned, so a plain 1500 takes that second path and
    // -5 takes this one.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        // 9223372036854775807 still fits; one more throws instead of wrapping to a negative
        // number.
        if (unsignedValue <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(unsignedValue);
        throw DecodeError(QStringLiteral("member \"%1\" is out of range").arg(QLatin1String(key)));
    }
    wrongKind(key, "an integer", *value);
}

void requireObject(const Json& value, const char* what) {
    if (!value.is_object())
        throw DecodeError(QStringLiteral("%1 must be a JSON object, found %2")
                              .arg(QLatin1String(what), kindOf(value)));
}

Json parse(const QString& text) {
    std::string failure;
    std::optional<Json> value =
        platform::readJson(text.toStdString(), platform::json_limits::stored, &failure);
    if (!value)
        throw DecodeError(QString::fromStdString(failure));
    return std::move(*value);
}

QString dump(const Json& value) {
    // Writes one line without indentation; invalid UTF-8 is replaced, where the default handler
    // would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace zadi::app::json
