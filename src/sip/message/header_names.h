#pragma once
// Header names: case-insensitive comparison that also treats a compact form ("f", "v", "i", ...)
// as its full name, and the canonical spelling a serializer writes.

#include <string_view>

namespace zadi::sip {

// The full name of a compact form ("f" -> "From"), or the name itself when it has none.
std::string_view expandCompactName(std::string_view name);
// True when two header names mean the same header: "from", "From", "F" and "f" all match.
bool headerNameEquals(std::string_view a, std::string_view b);
// The usual spelling of a known header ("call-id" -> "Call-ID", "v" -> "Via"); an unknown name
// is returned as it was given.
std::string_view canonicalHeaderName(std::string_view name);
// True for headers whose values may be written as one comma-separated list (Via, Contact,
// Route, Record-Route, Allow, Supported, Require, ...). Authorization-style headers and
// Date-style headers are not.
bool isListHeader(std::string_view name);

// ASCII case-insensitive comparison.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace zadi::sip
