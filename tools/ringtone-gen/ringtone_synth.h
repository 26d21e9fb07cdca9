#pragma once
// Synthesises the program's ringtone: a soft two-tone chime (880 Hz and 660 Hz notes with a
// little second and third harmonic, quick attack, exponential decay), played high-low-high-low
// over the first second and followed by a second of silence. The loop is two seconds long and
// starts and ends on silence, so it repeats without a click.

#include <cstdint>
#include <string>
#include <vector>

namespace zadi::ringtone {

inline constexpr int sampleRate = 48000;

// One loop of the ringtone, 16-bit mono at sampleRate.
std::vector<std::int16_t> synthesize();
// A canonical RIFF/WAVE file (PCM, 16-bit, mono) holding `samples`.
std::string wavFile(const std::vector<std::int16_t>& samples, int rate);

} // namespace zadi::ringtone
