// The DTMF queue on the manual clock: what goes out, when, and what it refuses.

#include "doubles/manual_clock.h"
#include "media/dtmf_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;

// Records the events as a line such as "+1 -1 +9": on, off, on.
struct DtmfQueueTest : ::testing::Test {
    platform::ManualClock clock;
    std::string line;
    // Declared last because its initialiser takes the clock and its callbacks write to line:
    // members are built in order of declaration and destroyed in reverse.
    DtmfQueue queue{clock, [this](int event) { record('+', event); }, [this] { line += "- "; }};

    // The one-character string makes the sum a string; a sign plus a bare char would add up as
    // integers.
    void record(char sign, int event) { line += sign + std::string(1, dtmfTone(event)) + ' '; }
};

TEST_F(DtmfQueueTest, DigitsWaitForTheMediaThenSoundOneAtATimeWithAPause) {
    EXPECT_TRUE(queue.push('1', 100ms));
    EXPECT_TRUE(queue.push('1', 100ms));
    clock.advance(1s);
    EXPECT_EQ(line, "") << "nothing goes out before the media is ready";

    queue.mediaConnected();
    EXPECT_EQ(line, "+1 ");
    clock.advance(99ms);
    EXPECT_EQ(line, "+1 ");
    clock.advance(1ms);
    EXPECT_EQ(line, "+1 - ");
    clock.advance(DtmfQueue::kPause - 1ms);
    EXPECT_EQ(line, "+1 - ") << "equal digits stay apart";
    clock.advance(1ms);
    EXPECT_EQ(line, "+1 - +1 ");
    clock.advance(100ms);
    EXPECT_EQ(line, "+1 - +1 - ");

    // A digit pushed during the pause waits for its end; one pushed later goes at once.
    EXPECT_TRUE(queue.push('#', 100ms));
    EXPECT_EQ(line, "+1 - +1 - ");
    clock.advance(DtmfQueue::kPause);
    EXPECT_EQ(line, "+1 - +1 - +# ");
    // One second outlasts both the 100 ms of '#' and the pause after it, so the queue is idle and
    // 'd' sounds within push().
    clock.advance(1s);
    EXPECT_TRUE(queue.push('d', 100ms));
    EXPECT_EQ(line, "+1 - +1 - +# - +D ");
}

TEST_F(DtmfQueueTest, DurationsAreKeptWithinBoundsAndOtherCharactersRefused) {
    queue.mediaConnected();
    for (char c : std::string("x e,"))
        EXPECT_FALSE(queue.push(c, 100ms)) << c;
    EXPECT_FALSE(queue.push('\0', 100ms));
    EXPECT_EQ(line, "");

    // Too short a duration is lengthened, not refused: the tone is still on 1 ms before kShortest
    // and off at it.
    queue.push('5', 1ms);
    clock.advance(DtmfQueue::kShortest - 1ms);
    EXPECT_EQ(line, "+5 ");
    clock.advance(1ms);
    EXPECT_EQ(line, "+5 - ");

    // Lets the pause after '5' run out, so that '*' starts inside push() and kLongest is measured
    // from that moment.
    clock.advance(1s);
    queue.push('*', 1h);
    clock.advance(DtmfQueue::kLongest);
    EXPECT_EQ(line, "+5 - +* - ");
}

TEST_F(DtmfQueueTest, ClearingEndsTheToneOnAndDropsTheRest) {
    queue.mediaConnected();
    queue.push('7', 100ms);
    queue.push('8', 100ms);
    queue.clear();
    // The one "-" belongs to '7', cut off at once by clear(); '8' never sounded.
    EXPECT_EQ(line, "+7 - ");
    clock.advance(1s);
    EXPECT_EQ(line, "+7 - ");
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(DtmfEvents, EveryCharacterMapsToItsEventAndBack) {
    const std::string tones = "0123456789*#ABCD";
    // The place in the string is the event number: '*' is 10, '#' is 11 and 'A' to 'D' are 12 to
    // 15.
    for (int event = 0; event < 16; ++event) {
        EXPECT_EQ(dtmfEventNumber(tones[event]), event);
        EXPECT_EQ(dtmfTone(event), tones[event]);
    }
    EXPECT_EQ(dtmfEventNumber('b'), 13);
    // Numbers on either side of 0 to 15 give the null character.
    EXPECT_EQ(dtmfTone(16), '\0');
    EXPECT_EQ(dtmfTone(-1), '\0');
}

} // namespace
} // namespace zadi::media
