/*
 * Copies a string's contents directly, because dump() would add quotes and escapes.
 */
#include "json_text_form.h"

#include <nlohmann/json.hpp>

namespace zadi::app {

QString jsonTextForm(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    return QString::fromStdString(value.dump());
}

} // namespace zadi::app
