/*
 * Parses message-summary bodies, the text a voicemail server sends to report waiting messages, and
 * checks what is kept and what is refused. A table of accepted bodies is compared with a whole
 * expected MessageSummary, and a second test runs through refused ones. Together they fix where
 * the parser is lenient: unknown lines are skipped, an unusable account is dropped and large
 * counts are clamped, while a missing or bad status line or a malformed voice line fails the whole
 * body.
 */
#include "sip/message/message_summary.h"

#include <gtest/gtest.h>

namespace zadi::sip {
namespace {

struct SummaryCase {
    const char* name;
    std::string body;
    MessageSummary expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SummaryCase. Failures then show the row's name instead of a dump of the object.
void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageSummaryReads : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(MessageSummaryReads, StatusAccountAndVoiceCounts) {
    auto summary = parseMessageSummary(GetParam().body);
    ASSERT_TRUE(summary) << summary.error().reason;
    EXPECT_EQ(summary->waiting, GetParam().expected.waiting);
    EXPECT_EQ(summary->account, GetParam().expected.account);
    // Compares the optional as a whole: no voice line at all is nullopt, which differs from counts
    // that are all zero.
    EXPECT_EQ(summary->voice, GetParam().expected.voice);
}

// Voice counts fill MessageCounts in the order written: "2/8 (0/2)" gives {2, 8, 0, 2}, and
// without the bracketed pair the last two are 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageSummaryReads,
    ::testing::Values(
        SummaryCase{"Rfc3842Example",
                    "Messages-Waiting: yes\r\nMessage-Account: sip:alice@vmail.example.com\r\n"
                    "Voice-Message: 2/8 (0/2)\r\n",
                    {true, "sip:alice@vmail.example.com", MessageCounts{2, 8, 0, 2}}},
        SummaryCase{"NoMessagesNoCounts", "Messages-Waiting: no\r\n", {false, "", std::nullopt}},
        // Bare line feeds, other letter case, blanks around the parts and no urgent counts.
        SummaryCase{"LenientSpelling",
                    "messages-waiting:YES\nvoice-message : 3 / 0\n",
                    {true, "", MessageCounts{3, 0, 0, 0}}},
        // Other classes and extension headers are skipped; what follows the blank line (the
        // optional message headers) is not read.
        SummaryCase{"OtherClassesAndMessageHeaders",
                    "Messages-Waiting: yes\r\nFax-Message: 1/1\r\nX-Vendor: 7\r\n"
                    "Voice-Message: 1/0\r\n\r\nTo: <sip:alice@example.com>\r\nVoice-Message: x\r\n",
                    {true, "", MessageCounts{1, 0, 0, 0}}},
        // A mailbox address that is no plain telephony URI is dropped, not dialled later.
        SummaryCase{"HostileAccountDropped",
                    "Messages-Waiting: yes\r\nMessage-Account: http://evil.example/x\r\n",
                    {true, "", std::nullopt}},
        SummaryCase{"AccountWithBlanksDropped",
                    "Messages-Waiting: yes\r\nMessage-Account: sip:a b@x\r\n",
                    {true, "", std::nullopt}},
        SummaryCase{"TelAccountKept",
                    "Messages-Waiting: no\r\nMessage-Account: tel:*97\r\n",
                    {false, "tel:*97", std::nullopt}},
        // Counts past what a mailbox holds are clamped, not wrapped.
        SummaryCase{"HugeCountsClamped",
                    "Messages-Waiting: yes\r\nVoice-Message: 123456789/4294967\r\n",
                    {true, "", MessageCounts{kMaxMessageCount, kMaxMessageCount, 0, 0}}},
        SummaryCase{"FirstLineOfAKindWins",
                    "Messages-Waiting: yes\r\nMessages-Waiting: no\r\nVoice-Message: 1/2\r\n"
                    "Voice-Message: 5/5\r\n",
                    {true, "", MessageCounts{1, 2, 0, 0}}}),
    [](const ::testing::TestParamInfo<SummaryCase>& param) {
        // GoogleTest makes this part of the test's name, so row names must be unique and hold only
        // letters, digits and underscores.
        return std::string(param.param.name);
    });

TEST(MessageSummaryRefuses, MalformedOrOversizedBodies) {
    const std::string longBody =
        "Messages-Waiting: yes\r\n" + std::string(kMaxMessageSummaryBytes, 'x');
    // The status line plus kMaxMessageSummaryLines fillers is one line over the limit. A filler is
    // an extension header, a kind that is otherwise skipped.
    std::string manyLines = "Messages-Waiting: yes\r\n";
    for (std::size_t i = 0; i < kMaxMessageSummaryLines; ++i)
        manyLines += "X-Filler: 1\r\n";
    // The ten-digit count 1234567890 is refused here, while the nine-digit 123456789 in the table
    // above is clamped.
    for (const std::string& body :
         {std::string(), std::string("Voice-Message: 1/0\r\n"),
          std::string("Messages-Waiting: 3\r\n"),
          std::string("Messages-Waiting: yes\r\nVoice-Message: 1\r\n"),
          std::string("Messages-Waiting: yes\r\nVoice-Message: 1/2 (3/4\r\n"),
          std::string("Messages-Waiting: yes\r\nVoice-Message: 1/2 (3/4) 5\r\n"),
          std::string("Messages-Waiting: yes\r\nVoice-Message: -1/2\r\n"),
          std::string("Messages-Waiting: yes\r\nVoice-Message: 1234567890/0\r\n"),
          std::string("Messages-Waiting: yes\r\ngarbage\r\n"), longBody, manyLines}) {
        auto summary = parseMessageSummary(body);
        // Has to stop on an accepted body, because the next line reads the error. Only the first
        // 80 characters are printed, since some bodies are very long.
        ASSERT_FALSE(summary) << body.substr(0, 80);
        // Holds for the oversized bodies too, so a reason can't quote its input in full.
        EXPECT_LT(summary.error().reason.size(), 120u) << "the reason stays short";
    }
}

} // namespace
} // namespace zadi::sip
