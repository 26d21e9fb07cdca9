/*
 * Computes the ringtone sample by sample as a sum of shaped notes and, separately, packs samples
 * into a WAV file held in memory. The timing and level constants below decide the sound. The
 * packing takes the rate it is given, so the caller must pass the one the samples were made at.
 */
#include "ringtone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zadi::ringtone {

namespace {

constexpr double loopSeconds = 2.0;
constexpr double noteSeconds = 0.22;
constexpr double noteSpacing = 0.25;
constexpr double notes[] = {880.0, 660.0, 880.0, 660.0};
constexpr double attackSeconds = 0.005;
constexpr double releaseSeconds = 0.015;
constexpr double decaySeconds = 0.09;
constexpr double peak = 0.45;

// Amplitude envelope of one note at time t after its start.
double envelope(double t) {
    if (t < 0.0 || t >= noteSeconds) {
        return 0.0;
    }
    // Both ramps are linear and stop at 1: 2.5 ms into the note the attack is 0.5, and 7.5 ms
    // before its end the release is 0.5.
    const double attack = std::min(1.0, t / attackSeconds);
    const double release = std::min(1.0, (noteSeconds - t) / releaseSeconds);
    return attack * release * std::exp(-t / decaySeconds);
}

double chime(double frequency, double t) {
    const double w = 2.0 * std::numbers::pi * frequency * t;
    // 1.40 is the sum of the three weights, which keeps the result within -1 and 1.
    return (std::sin(w) + 0.30 * std::sin(2.0 * w) + 0.10 * std::sin(3.0 * w)) / 1.40;
}

// Lowest byte first: 16 in four bytes is 10 00 00 00 in hex.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

} // namespace

std::vector<std::int16_t> synthesize() {
    // 2.0 s at 48000 Hz gives 96000 samples.
    const auto count = static_cast<std::size_t>(loopSeconds * sampleRate);
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double value = 0.0;
        for (std::size_t n = 0; n < std::size(notes); ++n) {
            const double start = static_cast<double>(n) * noteSpacing;
            value += envelope(t - start) * chime(notes[n], t - start);
        }
        // With a peak of 0.45 samples stay within about 14745, so the clamp comes into play only
        // if the constants are raised.
        samples[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(peak * value, -1.0, 1.0) * 32767.0));
    }
    return samples;
}

std::string wavFile(const std::vector<std::int16_t>& samples, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. For one loop
    // that is 36 + 192000.
    putLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLittleEndian(out, 16, 4); // fmt chunk size
    putLittleEndian(out, 1, 2);  // PCM
    putLittleEndian(out, 1, 2);  // mono
    putLittleEndian(out, static_cast<std::uint32_t>(rate), 4);
    putLittleEndian(out, static_cast<std::uint32_t>(rate) * 2, 4); // byte rate
    putLittleEndian(out, 2, 2);                                    // block align
    putLittleEndian(out, 16, 2);                                   // bits per sample
    out += "data";
    putLittleEndian(out, dataBytes, 4);
    for (const std::int16_t sample : samples) {
        // The cast keeps the two's complement bits: -2 becomes 0xfffe, written as fe ff.
        putLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
    }
    return out;
}

} // namespace zadi::ringtone
