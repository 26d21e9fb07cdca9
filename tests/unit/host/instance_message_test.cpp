// Framing and checks of the messages between two launches of the program.

#include "host/instance_message.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace zadi::host::instance_message {
namespace {

// Builds a frame by hand: a four-byte big-endian length, then the body, so "tel:5" becomes 00 00
// 00 05 and five bytes. It checks nothing, which lets tests send bodies that encode() would
// refuse.
QByteArray frameOf(const QByteArray& body) {
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

// Takes messages until the reader has no complete one left. The loop tests the optional and not
// the text, so an empty string, which is an activation, does not end it.
std::vector<QString> readAll(Reader& reader) {
    std::vector<QString> texts;
    while (const auto text = reader.next()) {
        texts.push_back(*text);
    }
    return texts;
}

TEST(InstanceMessage, LinksAndActivationSurviveAnySplitOfTheStream) {
    const QString link = QStringLiteral("tel:+55 11;x=$(id)\n`y`|é");
    const QByteArray stream = encode(link) + encode(QString()) + encode(QStringLiteral("SIP:1@h"));
    // Pieces of one and three bytes cut through the four-byte length itself; the last size
    // delivers all three messages in one append.
    for (qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(7), stream.size()}) {
        Reader reader;
        std::vector<QString> texts;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            reader.append(stream.mid(at, piece));
            for (const QString& text : readAll(reader)) {
                texts.push_back(text);
            }
        }
        EXPECT_EQ(texts, (std::vector<QString>{link, QString(), QStringLiteral("SIP:1@h")}))
            << piece;
    }
}

TEST(InstanceMessage, MessagesThatAreNotLinksAreDroppedAndReadingGoesOn) {
    Reader reader;
    // Two bodies are invalid UTF-8, one holds a NUL and two are not links. QByteArrayLiteral keeps
    // the NUL, where a plain literal would end at it; the octal escape stops after three digits,
    // so the body is "tel:1", NUL, "2".
    reader.append(frameOf("tel:1\xff\xfe") + frameOf("tel:\xc0\xb1") +
                  frameOf(QByteArrayLiteral("tel:1\0002")) + frameOf("http://x") +
                  frameOf("ls; rm -rf /") + frameOf("tel:5"));
    EXPECT_EQ(readAll(reader), std::vector<QString>{QStringLiteral("tel:5")});
    EXPECT_EQ(reader.dropped(), 5);
    // A bad body has a correct length, so the reader still knows where the next frame starts.
    EXPECT_FALSE(reader.broken());
}

TEST(InstanceMessage, ALengthOverTheLimitBreaksTheStream) {
    Reader reader;
    // One byte over the limit. The valid message behind it is lost too, and so is one appended
    // later: a broken reader stays broken.
    reader.append(frameOf(QByteArray(maxBytes + 1, '1')) + encode(QStringLiteral("tel:6")));
    EXPECT_TRUE(readAll(reader).empty());
    EXPECT_TRUE(reader.broken());
    reader.append(encode(QStringLiteral("tel:7")));
    EXPECT_TRUE(readAll(reader).empty());
}

TEST(InstanceMessage, AMegabyteOfPlainTextIsNotAMessage) {
    Reader reader;
    // The first four letters are read as a length: 0x41414141, about 1.09 billion bytes, far over
    // the limit.
    reader.append(QByteArray(1 << 20, 'A'));
    EXPECT_TRUE(readAll(reader).empty());
    EXPECT_TRUE(reader.broken());
}

TEST(InstanceMessage, TheLongestLinkFitsAndALongerOneIsNotEncoded) {
    // The 4 is the length of "tel:". All characters are ASCII, so characters and bytes count the
    // same.
    const QString longest = QStringLiteral("tel:") + QString(maxLinkBytes - 4, QLatin1Char('1'));
    Reader reader;
    reader.append(encode(longest) + frameOf((longest + QLatin1Char('1')).toUtf8()));
    EXPECT_EQ(readAll(reader), std::vector<QString>{longest});
    EXPECT_EQ(reader.dropped(), 1) << "a longer link sent anyway is dropped";
    EXPECT_TRUE(encode(longest + QLatin1Char('1')).isEmpty());
}

// A provisioning text of up to 256 KiB travels whole, whatever it holds, and is told apart from
// links; a longer one is not encoded.
TEST(InstanceMessage, AProvisioningTextTravelsBesideLinks) {
    // The first line has 33 characters, so the text is 7 short of the limit, and the 40 spaces
    // added at the end take it 33 over. The "tel:1" inside must not make it a link.
    const QString text = QStringLiteral("{\"user\": \"201\", \"name\": \"tel:1\"}\n") +
                         QString(maxProvisionBytes - 40, QLatin1Char(' '));
    Reader reader;
    reader.append(encodeProvisioning(text) + encode(QStringLiteral("tel:2")) + encode(QString()));
    const std::vector<QString> messages = readAll(reader);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(provisioningOf(messages[0]), text);
    EXPECT_EQ(provisioningOf(messages[1]), std::nullopt);
    EXPECT_EQ(messages[1], QStringLiteral("tel:2"));
    EXPECT_EQ(provisioningOf(messages[2]), std::nullopt);
    EXPECT_TRUE(encodeProvisioning(text + QString(40, QLatin1Char(' '))).isEmpty());
}

} // namespace
} // namespace zadi::host::instance_message
