// Stored records read back from a preferences file that someone or something else wrote: a text
// nested or wide past the reader's limits is refused as unreadable by every record's decoder, and
// the largest list the phone itself writes is still read.

#include "app/models/call_log.h"
#include "app/models/contact.h"
#include "app/models/decode_error.h"
#include "app/models/sip_account.h"
#include "json/nested.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using zadi::app::CallLogEntry;
using zadi::app::Contact;
using zadi::app::DecodeError;
using zadi::app::SipAccount;

namespace {

QString deepRecord(int depth) {
    return QString::fromStdString(R"([{"id":"1","name":"Ana","number":"201","extra":)" +
                                  zadi::test::nested("[", "]", depth, "") + "}]");
}

QString wideRecord(int members) {
    std::string text = R"([{"id":"1")";
    for (int i = 0; i < members - 1; ++i)
        text += ",\"m" + std::to_string(i) + "\":0";
    return QString::fromStdString(text + "}]");
}

const std::pair<const char*, std::function<void(const QString&)>> decoders[] = {
    {"accounts", [](const QString& text) { SipAccount::decodeList(text); }},
    {"history", [](const QString& text) { CallLogEntry::decodeList(text); }},
    {"contacts", [](const QString& text) { Contact::decodeList(text); }},
};

// The message of the DecodeError `decode` raises on `text`; "" when it reads the text.
QString failureOf(const std::function<void(const QString&)>& decode, const QString& text) {
    try {
        decode(text);
    } catch (const DecodeError& error) {
        return error.message();
    }
    return {};
}

TEST(StoredTextLimits, TextsPastTheLimitsAreUnreadableForEveryRecord) {
    for (const auto& [what, decode] : decoders) {
        SCOPED_TRACE(what);
        EXPECT_EQ(failureOf(decode, deepRecord(200'000)), "JSON aninhado além de 64 níveis");
        EXPECT_EQ(failureOf(decode, wideRecord(257)), "objeto JSON com mais de 256 membros");
        EXPECT_EQ(failureOf(decode, wideRecord(256)), "");
        EXPECT_EQ(failureOf(decode, deepRecord(62)), "");
    }
}

TEST(StoredTextLimits, ALargeContactBookIsStillRead) {
    QList<Contact> book;
    for (int i = 0; i < 20'000; ++i)
        book.append(Contact{.id = QString::number(i),
                            .name = QStringLiteral("Contato %1").arg(i),
                            .number = QString::number(2000 + i),
                            .notes = QString(200, QLatin1Char('n'))});
    EXPECT_EQ(Contact::decodeList(Contact::encodeList(book)).size(), book.size());
}

} // namespace
