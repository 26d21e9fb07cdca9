/*
 * Checks that TokenProtector turns a token into a "zp1:" string and back, with its key held in a
 * credential store. Most tests run on the fixture's in-memory store and read its secrets directly
 * to see whether a key was made; the last one uses the desktop's keychain. A second protector over
 * the same store plays the next start of the program, since it shares nothing with the first but
 * the stored key. Log lines go to a memory sink that is installed and removed around each test.
 */
#include "doubles/fake_secure_random.h"
#include "platform/debug_log.h"
#include "platform/keychain_credential_store.h"
#include "platform/memory_credential_store.h"
#include "platform/token_protector.h"
#include "printing/qt_printers.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace zadi::platform;
using QCoro::waitFor;

namespace {

const QString kToken = QStringLiteral("dt_8f14e45fceea167a5a36dedd4bea2543");

class TokenProtectorTest : public ::testing::Test {
protected:
    void SetUp() override { DebugLog::setSink(log); }
    // The sink is global, so without this reset later log lines would still land in the log of a
    // finished test.
    void TearDown() override { DebugLog::setSink(nullptr); }
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
    MemoryCredentialStore store;
};

struct TokenCase {
    const char* name;
    QString token;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; otherwise a failure
// would dump the struct as raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

class TokenRoundTrip : public TokenProtectorTest,
                       public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenRoundTrip, ProtectedFormHidesTheTokenAndReadsBack) {
    const QString& token = GetParam().token;
    TokenProtector protector(store);
    const QString stored = waitFor(protector.protect(token));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("zp1:"))) << stored.toStdString();
    // Base64 output is plain ASCII, so even the one-character case "ç" cannot turn up by chance,
    // as a single letter such as "a" could.
    EXPECT_FALSE(stored.contains(token));
    EXPECT_NE(waitFor(protector.protect(token)), stored) << "each value gets its own nonce";
    EXPECT_EQ(waitFor(protector.unprotect(stored)), token);
}

// The Unicode case carries "zp1:" inside the token, so a prefix in the middle of the text must
// survive the round trip. The names become part of the test names, which GoogleTest limits to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tokens, TokenRoundTrip,
                         ::testing::Values(TokenCase{"DeviceToken", kToken},
                                           TokenCase{"OneCharacter", QStringLiteral("ç")},
                                           TokenCase{"Unicode", QStringLiteral("ação ☎ zp1: 密")},
                                           TokenCase{"Long", QString(4000, QLatin1Char('t'))}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TokenProtectorTest, EmptyTokenStaysEmptyWithoutMakingAKey) {
    TokenProtector protector(store);
    EXPECT_EQ(waitFor(protector.protect(QString())), QString());
    EXPECT_TRUE(store.secrets.empty());
}

// The prefix counts only at the very start and in exact case: "zp2:", "ZP1:" and a leading blank
// all make a plain value, which comes back unchanged instead of being refused.
TEST_F(TokenProtectorTest, LegacyPlainValuesAreReturnedAsTheyStand) {
    TokenProtector protector(store);
    for (const QString& legacy : {kToken, QString(), QStringLiteral("zp2:abc"),
                                  QStringLiteral("ZP1:abc"), QStringLiteral(" zp1:abc")})
        EXPECT_EQ(waitFor(protector.unprotect(legacy)), legacy) << legacy.toStdString();
    EXPECT_TRUE(store.secrets.empty()) << "reading plain values needs no key";
}

TEST_F(TokenProtectorTest, AlteredOrMalformedProtectedValuesAreRejected) {
    TokenProtector protector(store);
    const QString stored = waitFor(protector.protect(kToken));
    // mid(4) drops the four characters of "zp1:", leaving the Base64 of nonce, ciphertext and tag
    // in that order; the nonce fills bytes 0 to 11, so index 12 is the first ciphertext byte.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(4).toLatin1());
    auto withByteFlipped = [&](qsizetype index) {
        QByteArray copy = sealed;
        // Flipping one bit keeps the length and the Base64 valid, so the change can be noticed
        // only when the value is decrypted.
        copy[index] = static_cast<char>(copy[index] ^ 0x01);
        return QStringLiteral("zp1:") + QString::fromLatin1(copy.toBase64());
    };
    const QString altered[] = {
        withByteFlipped(0),                                                         // nonce
        withByteFlipped(12),                                                        // ciphertext
        withByteFlipped(sealed.size() - 1),                                         // tag
        QStringLiteral("zp1:") + QString::fromLatin1(sealed.chopped(1).toBase64()), // cut short
        QStringLiteral("zp1:") + QString::fromLatin1(sealed.first(20).toBase64()),  // no room
        QStringLiteral("zp1:"),
        QStringLiteral("zp1:não é base64!"),
    };
    // A refusal is nullopt and not an empty string, because an empty string is itself a valid
    // result for an empty stored value.
    for (const QString& value : altered)
        EXPECT_EQ(waitFor(protector.unprotect(value)), std::nullopt) << value.toStdString();
    EXPECT_EQ(waitFor(protector.unprotect(stored)), kToken) << "the original still reads";
}

TEST_F(TokenProtectorTest, AnotherUsersKeyCannotReadTheValue) {
    TokenProtector ours(store);
    MemoryCredentialStore otherUser;
    TokenProtector theirs(otherUser);
    // Protecting something first gives the other store a key of its own, so the refusal below
    // comes from the wrong key and not from a missing one.
    ASSERT_TRUE(waitFor(theirs.protect(QStringLiteral("theirs"))).startsWith("zp1:"));
    EXPECT_EQ(waitFor(theirs.unprotect(waitFor(ours.protect(kToken)))), std::nullopt);
    EXPECT_EQ(log->lines.back(), QStringLiteral("token do dispositivo: decifrar falhou"));
}

TEST_F(TokenProtectorTest, KeyThatCannotBeStoredServesThisRunOnly) {
    store.failWrites = true;
    TokenProtector protector(store);
    const QString stored = waitFor(protector.protect(kToken));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("zp1:")));
    EXPECT_EQ(waitFor(protector.unprotect(stored)), kToken);
    TokenProtector nextRun(store);
    // The first protector still reads its value from the key it holds in memory; the failed write
    // left nothing in the store for this one to find.
    EXPECT_EQ(waitFor(nextRun.unprotect(stored)), std::nullopt);
    // The failed write is logged first; front() is used because the refused read above may add
    // lines after it.
    EXPECT_EQ(
        log->lines.front(),
        QStringLiteral("token do dispositivo: guardar a chave falhou; ela vale só nesta sessão"));
}

TEST_F(TokenProtectorTest, FailingRandomSourceRefusesToProtect) {
    FakeSecureRandom random;
    random.fail = true;
    TokenProtector protector(store, random);
    // QCoro::waitFor never returns from a task that throws: catch inside a coroutine instead.
    auto throwsRandomError = [](TokenProtector& p) -> QCoro::Task<bool> {
        try {
            // The exception is rethrown at this co_await, inside the coroutine, so the outer task
            // ends normally with a bool that waitFor can return.
            co_await p.protect(kToken);
        } catch (const RandomError&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(waitFor(throwsRandomError(protector)));
    EXPECT_TRUE(store.secrets.empty());
}

TEST_F(TokenProtectorTest, KeyNeverReachesTheLog) {
    TokenProtector protector(store);
    waitFor(protector.protect(kToken));
    const QString key = store.secrets.at(TokenProtector::kKeyName);
    // Both values are logged on purpose, the key in the same text form the store holds, and must
    // be gone from the line that reaches the sink.
    debugLog(QStringLiteral("chave ") + key + QStringLiteral(" token ") + kToken);
    EXPECT_FALSE(log->lines.back().contains(key));
    EXPECT_FALSE(log->lines.back().contains(kToken));
}

// With the session's Secret Service: the key outlives the protector (the next start reads the
// token), and two first uses at the same time agree on one key. The tests run at the same time
// in one session store: this one keeps its key under a service no other test writes.
TEST_F(TokenProtectorTest, KeyPersistsInTheSystemStoreAndIsMadeOnce) {
    const QString service = QStringLiteral("Quorvix Zadi token protector test");
    KeychainCredentialStore keychain(service);
    // Clears a key left by an interrupted run. It must also succeed when there is none, as after
    // the removal at the end of this test.
    ASSERT_TRUE(waitFor(keychain.remove(TokenProtector::kKeyName)));
    std::optional<QString> one, two;
    {
        TokenProtector protector(keychain);
        // QCoro tasks start running when called, so both calls are under way before either is
        // waited for, and both find the store without a key.
        auto first = protector.protect(QStringLiteral("one"));
        auto second = protector.protect(QStringLiteral("two"));
        one = waitFor(first);
        two = waitFor(second);
    }
    const auto key = waitFor(keychain.read(TokenProtector::kKeyName));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(QByteArray::fromBase64(key->toLatin1()).size(), 32);

    KeychainCredentialStore nextRunStore(service);
    TokenProtector nextRun(nextRunStore);
    // Had the two first uses made a key each, the store would have kept one, and one of these two
    // reads would fail.
    EXPECT_EQ(waitFor(nextRun.unprotect(*one)), QStringLiteral("one"));
    EXPECT_EQ(waitFor(nextRun.unprotect(*two)), QStringLiteral("two"));
    EXPECT_TRUE(waitFor(keychain.remove(TokenProtector::kKeyName)));
}

} // namespace
