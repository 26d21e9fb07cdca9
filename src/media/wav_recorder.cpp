/*
 * Records 16-bit mono samples into a WAV file whose sizes are unknown until the end. open() writes
 * a header with zero sizes, write() appends samples and counts their bytes, and finish() goes back
 * to put in the real header. The mutex guards the file handle and the byte count, and a null
 * handle marks the recorder as finished.
 */
#include "wav_recorder.h"

#include <array>
#include <limits>
#include <vector>

namespace zadi::media {

namespace {

constexpr std::uint32_t headerBytes = 44;

// Low byte first: 0x1234 is stored as 34 12.
void put16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xff);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
}

// The canonical RIFF header of a PCM file holding `dataBytes` of samples.
std::array<unsigned char, headerBytes> header(std::uint32_t dataBytes) {
    constexpr std::uint16_t channels = 1, bitsPerSample = 16;
    constexpr std::uint16_t blockAlign = channels * bitsPerSample / 8;
    std::array<unsigned char, headerBytes> h{'R', 'I', 'F', 'F', 0,   0,   0,   0, 'W', 'A', 'V',
                                             'E', 'f', 'm', 't', ' ', 0,   0,   0, 0,   0,   0,
                                             0,   0,   0,   0,   0,   0,   0,   0, 0,   0,   0,
                                             0,   0,   0,   'd', 'a', 't', 'a', 0, 0,   0,   0};
    // The RIFF size leaves out the first 8 bytes of the file. One second of audio has 96000 data
    // bytes, so this field holds 96036.
    put32(&h[4], headerBytes - 8 + dataBytes);
    put32(&h[16], 16); // fmt chunk size
    put16(&h[20], 1);  // PCM
    put16(&h[22], channels);
    put32(&h[24], WavRecorder::sampleRate);
    put32(&h[28], WavRecorder::sampleRate * blockAlign);
    put16(&h[32], blockAlign);
    put16(&h[34], bitsPerSample);
    put32(&h[40], dataBytes);
    return h;
}

} // namespace

std::shared_ptr<WavRecorder> WavRecorder::open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    const auto h = header(0);
    if (std::fwrite(h.data(), 1, h.size(), file) != h.size()) {
        std::fclose(file);
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<WavRecorder>(new WavRecorder(file));
}

WavRecorder::WavRecorder(std::FILE* file)
    : file_(file) {}

WavRecorder::~WavRecorder() {
    finish();
}

void WavRecorder::write(const std::int16_t* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    // A RIFF file ends at 4 GiB: later audio is dropped rather than breaking the header.
    const std::size_t room =
        (std::numeric_limits<std::uint32_t>::max() - headerBytes - dataBytes_) / 2;
    // A block that does not fit is dropped whole. This bound keeps dataBytes_ at or below the
    // 32-bit maximum minus 44, so neither the subtraction above nor the RIFF size can wrap.
    if (!file_ || count == 0 || count > room)
        return;
    // Little-endian samples, as the format wants, whatever the machine's byte order.
    std::vector<unsigned char> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i)
        put16(&bytes[i * 2], static_cast<std::uint16_t>(samples[i]));
    // Counts the bytes fwrite() accepted, so a short write does not inflate the size in the
    // header.
    dataBytes_ += static_cast<std::uint32_t>(std::fwrite(bytes.data(), 1, bytes.size(), file_));
}

void WavRecorder::finish() {
    std::lock_guard lock(mutex_);
    if (!file_)
        return;
    const auto h = header(dataBytes_);
    if (std::fseek(file_, 0, SEEK_SET) == 0)
        std::fwrite(h.data(), 1, h.size(), file_);
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace zadi::media
