#pragma once
// Source of randomness for the user agent (branches, tags, Call-IDs, reconnect waits).
// Production draws from the system's secure generator; tests inject a predictable one.

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace zadi::sip {

using RandomSource = std::function<std::uint64_t()>;

RandomSource systemRandom();

// `length` characters from [a-z0-9].
QByteArray randomToken(const RandomSource& random, int length);

// A uniform value in [0, 1).
double randomUnit(const RandomSource& random);

} // namespace zadi::sip
