/*
 * Draws 64-bit random numbers and shapes them into text tokens or fractions.
 */
#include "sip/core/random_source.h"

#include <QRandomGenerator>

namespace zadi::sip {

RandomSource systemRandom() {
    return [] { return QRandomGenerator::system()->generate64(); };
}

QByteArray randomToken(const RandomSource& random, int length) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out;
    out.reserve(length);
    // sizeof counts the closing NUL of the alphabet, so one is taken off and the index stays
    // within 0 to 35.
    for (int i = 0; i < length; ++i)
        out.append(kAlphabet[random() % (sizeof(kAlphabet) - 1)]);
    return out;
}

double randomUnit(const RandomSource& random) {
    // The top 53 bits fit a double exactly, so the largest result stays below 1 and is not rounded
    // up to it.
    return static_cast<double>(random() >> 11) / static_cast<double>(std::uint64_t{1} << 53);
}

} // namespace zadi::sip
