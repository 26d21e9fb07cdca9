/*
 * Checks a bounded audio buffer that mixes into a caller's samples, and a tap that passes each
 * written block to its readers and buffers. The caller owns what the tap hands out: dropping a
 * handle or buffer ends its delivery, and both may be dropped after the tap itself.
 */
#include "media/audio_tap.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;

TEST(AudioBuffer, KeepsTheNewestAudioWithinItsDepthAndMixesItClipped) {
    AudioBuffer buffer(1ms); // 48 samples
    std::vector<std::int16_t> ramp(60);
    // Samples 1 to 60 go into room for 48, so 13 to 60 remain.
    std::iota(ramp.begin(), ramp.end(), std::int16_t{1});
    buffer.write(ramp);
    EXPECT_EQ(buffer.size(), 48u) << "the oldest 12 are dropped";

    // Filled with 100 to show that mixing adds: 100 + 13 = 113 and 100 + 52 = 152. That leaves 53
    // to 60, the eight samples read next.
    std::vector<std::int16_t> out(40, 100);
    EXPECT_EQ(buffer.mixInto(out), 40u);
    EXPECT_EQ(out.front(), 113);
    EXPECT_EQ(out.back(), 152);
    std::vector<std::int16_t> rest(40, 0);
    EXPECT_EQ(buffer.mixInto(rest), 8u) << "what is not there is not invented";
    EXPECT_EQ(rest[7], 60);
    EXPECT_EQ(rest[8], 0);

    // The buffer is empty by now, so these line up with the start of mixed: 30000 + 10000 is
    // clipped to 32767.
    const std::vector<std::int16_t> loud{30000, -30000};
    buffer.write(loud);
    std::vector<std::int16_t> mixed{10000, -10000};
    buffer.mixInto(mixed);
    EXPECT_EQ(mixed, (std::vector<std::int16_t>{32767, -32768}));
}

TEST(AudioTap, ReadersAndBuffersGetAudioOnlyWhileTheyAreHeld) {
    AudioTap tap;
    const std::vector<std::int16_t> block{1, 2, 3};
    EXPECT_FALSE(tap.listened());
    std::size_t seen = 0;
    auto handle = tap.listen([&](std::span<const std::int16_t> s) { seen += s.size(); });
    auto buffer = tap.buffer(10ms);
    EXPECT_TRUE(tap.listened());
    tap.write(block);
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(buffer->size(), 3u);

    handle.reset();
    // Expires only if the tap holds no shared ownership of its own.
    std::weak_ptr<AudioBuffer> gone = buffer;
    buffer.reset();
    EXPECT_TRUE(gone.expired()) << "the tap does not keep a dropped buffer alive";
    EXPECT_FALSE(tap.listened());
    tap.write(block);
    EXPECT_EQ(seen, 3u);
}

TEST(AudioTap, AHandleMayOutliveItsTap) {
    auto tap = std::make_unique<AudioTap>();
    auto handle = tap->listen([](std::span<const std::int16_t>) {});
    auto buffer = tap->buffer(10ms);
    // The tap goes first on purpose. Nothing is asserted: releasing the handle and buffer
    // afterwards must simply not touch it.
    tap.reset();
    handle.reset();
    buffer.reset();
}

} // namespace
} // namespace zadi::media
