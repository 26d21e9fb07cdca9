#pragma once
// The text form in which the phone reads a JSON value that it takes as text (an extension given
// as a number, a code, a status): a string as it stands, anything else as its JSON text (the
// number 201 gives "201", true gives "true").

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace zadi::app {

QString jsonTextForm(const nlohmann::ordered_json& value);

} // namespace zadi::app
