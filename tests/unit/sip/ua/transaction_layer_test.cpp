/*
 * Tests the matching of SIP responses and repeated requests to transactions without a user agent
 * around it, and the growing waits between reconnections. The layer sends through a lambda that
 * stores the text or reports failure, and response handlers append status codes to one list, so a
 * test reads the outcome from those two vectors. Timeouts and expiry happen only when a test
 * advances the clock.
 */
#include "doubles/manual_clock.h"
#include "sip/core/transaction_layer.h"
#include "sip/ua/reconnect_backoff.h"

#include <gtest/gtest.h>

using namespace zadi::sip;
using namespace std::chrono_literals;

namespace {

// Only the branch and method vary, so calling this twice with the same arguments gives a request
// that belongs to the same transaction. Tests rebuild requests this way instead of keeping them.
Message makeRequest(const std::string& branch, const std::string& method = "OPTIONS") {
    Message m = Message::request(method, "sip:pbx.test");
    m.addHeader("Via", "SIP/2.0/WSS a.invalid;branch=z9hG4bK" + branch + ";rport");
    m.addHeader("To", "<sip:pbx.test>");
    m.addHeader("From", "<sip:201@pbx.test>;tag=t1");
    m.addHeader("Call-ID", "c1");
    m.addHeader("CSeq", "1 " + method);
    return m;
}

// The clock, wire and connected come before layer because its constructor takes the clock and its
// send function uses the other two.
struct LayerTest : ::testing::Test {
    zadi::platform::ManualClock clock;
    std::vector<std::string> wire;
    bool connected = true;
    TransactionLayer layer{clock, [this](const std::string& w) {
                               if (connected)
                                   wire.push_back(w);
                               // Returning false tells the layer the request could not be sent,
                               // which it turns into a 503.
                               return connected;
                           }};
    std::vector<int> codes;
    ResponseHandler record() {
        return [this](const Message& r) { codes.push_back(r.statusCode()); };
    }
};

// A response must match both branch and method. The 100 is provisional and leaves the transaction
// open; the 200 closes it, so the same 200 again finds nothing.
TEST_F(LayerTest, ResponsesMatchByBranchAndMethodAndStraysAreDropped) {
    layer.sendRequest(makeRequest("one"), record());
    EXPECT_FALSE(layer.onResponse(responseTo(makeRequest("other"), 200)));
    EXPECT_FALSE(layer.onResponse(responseTo(makeRequest("one", "INFO"), 200)));
    EXPECT_TRUE(layer.onResponse(responseTo(makeRequest("one"), 100)));
    EXPECT_TRUE(layer.onResponse(responseTo(makeRequest("one"), 200)));
    EXPECT_FALSE(layer.onResponse(responseTo(makeRequest("one"), 200))) << "already ended";
    EXPECT_EQ(codes, (std::vector{100, 200}));
}

TEST_F(LayerTest, NoFinalResponseIn32SecondsEndsWith408) {
    layer.sendRequest(makeRequest("slow"), record());
    // One millisecond short of the limit, so the next step lands on exactly 32 seconds.
    clock.advance(31999ms);
    EXPECT_TRUE(codes.empty());
    clock.advance(1ms);
    EXPECT_EQ(codes, std::vector{408});
    EXPECT_EQ(layer.openClientTransactions(), 0u);
}

TEST_F(LayerTest, UnsendableRequestAndLostConnectionEndWith503) {
    connected = false;
    layer.sendRequest(makeRequest("a"), record());
    EXPECT_TRUE(codes.empty()) << "reported from the event loop, not from inside sendRequest";
    // Advancing by nothing still runs what is already due, here the postponed 503.
    clock.advance(0ms);
    EXPECT_EQ(codes, std::vector{503});
    connected = true;
    layer.sendRequest(makeRequest("b"), record());
    // Unlike a failed send, failAll reports without waiting for the clock.
    layer.failAll("Connection Lost");
    EXPECT_EQ(codes, (std::vector{503, 503}));
}

TEST_F(LayerTest, ForgottenTransactionReportsNothing) {
    const auto id = layer.sendRequest(makeRequest("f"), record());
    layer.forget(id);
    EXPECT_FALSE(layer.onResponse(responseTo(makeRequest("f"), 200)));
    // Past the 32-second limit, to show that the 408 timeout was dropped along with the
    // transaction.
    clock.advance(1min);
    EXPECT_TRUE(codes.empty());
}

// The first call records the request and returns false, meaning it is new and must be handled.
// Repeats return true, and once an answer exists they send it again.
TEST_F(LayerTest, ServerTransactionAbsorbsRetransmissionsUntilItExpires) {
    const Message in = makeRequest("srv");
    EXPECT_FALSE(layer.absorbRetransmission(in));
    EXPECT_TRUE(layer.absorbRetransmission(in)) << "not answered yet: absorbed silently";
    EXPECT_TRUE(wire.empty());
    layer.respond(in, responseTo(in, 200));
    EXPECT_TRUE(layer.absorbRetransmission(in));
    // One copy comes from respond, the other from the absorbed repeat.
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0], wire[1]);
    clock.advance(33s);
    EXPECT_FALSE(layer.absorbRetransmission(in)) << "a new transaction after expiry";
}

TEST_F(LayerTest, AFloodOfRequestsKeepsOnlyTheNewestServerTransactions) {
    // One hundred above the limit, so n0 to n99 are pushed out.
    const std::size_t flood = TransactionLayer::kMaxServerTransactions + 100;
    for (std::size_t i = 0; i < flood; ++i)
        EXPECT_FALSE(layer.absorbRetransmission(makeRequest("n" + std::to_string(i), "NOTIFY")));
    EXPECT_EQ(layer.serverTransactions(), TransactionLayer::kMaxServerTransactions);
    // The newest are still recognised, the oldest were let go.
    EXPECT_TRUE(layer.absorbRetransmission(makeRequest("n" + std::to_string(flood - 1), "NOTIFY")));
    EXPECT_FALSE(layer.absorbRetransmission(makeRequest("n0", "NOTIFY")));
    // Lets the stored transactions expire; the next request clears them and leaves only itself.
    clock.advance(33s);
    EXPECT_FALSE(layer.absorbRetransmission(makeRequest("late", "NOTIFY")));
    EXPECT_EQ(layer.serverTransactions(), 1u) << "expired ones go as new requests come";
}

TEST(ReconnectBackoff, WaitsGrowFromTwoToThirtySecondsAndStartOverAfterReset) {
    // The smallest, the largest and a middle random value, so the bounds are tested at both ends
    // of the random range.
    for (std::uint64_t fixed : {std::uint64_t{0}, ~std::uint64_t{0}, std::uint64_t{1} << 63}) {
        ReconnectBackoff backoff([fixed] { return fixed; });
        // The upper bound doubles from 4000 ms until it is capped at 30000, and the lower bound is
        // half of it. The fourth step would be 32000, so it becomes 15000 to 30000 and stays
        // there.
        const std::vector<std::pair<int, int>> bounds = {{2000, 4000},   {4000, 8000},
                                                         {8000, 16000},  {15000, 30000},
                                                         {15000, 30000}, {15000, 30000}};
        for (const auto& [low, high] : bounds) {
            const auto wait = backoff.next().count();
            EXPECT_GE(wait, low);
            EXPECT_LE(wait, high);
        }
        backoff.reset();
        EXPECT_LE(backoff.next().count(), 4000);
    }
}

} // namespace
