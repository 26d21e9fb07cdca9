#pragma once
// Identities made from the program clock: the current time in microseconds since 1970, as
// decimal digits.

#include <QString>

namespace zadi::app {

QString timeBasedId();

} // namespace zadi::app
