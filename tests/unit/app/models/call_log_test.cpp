/*
 * Checks how call log entries turn into JSON text and back, and which label an entry shows. The
 * tests drive decodeList and encodeList in both directions, with readOne wrapping a single object
 * in a list for cases about one field. Times without a zone are read and written as local time, so
 * tests that compare them with fixed instants first pin the process time zone. A missing time
 * comes from the program clock, so the defaults test installs a manual one before it reads
 * anything.
 */
#include "app/models/call_log.h"
#include "app/models/decode_error.h"

#include "app_clock_override.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <ctime>

using namespace std::chrono_literals;
using zadi::app::CallDirection;
using zadi::app::CallLogEntry;
using zadi::app::DecodeError;
using zadi::app::test::AppClockOverride;
using zadi::platform::WallTime;

namespace {

// Runs the test body with the process time zone set to `zone`, restoring the old one after.
class TimeZoneOverride {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not stay valid once the environment changes. The call to tzset makes the C library take
    // up the new zone at once.
    explicit TimeZoneOverride(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset TZ leaves old_ empty, so the variable is removed again instead of leaving the test
    // zone to later tests.
    ~TimeZoneOverride() {
        if (old_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", old_.c_str(), 1);
        ::tzset();
    }
    TimeZoneOverride(const TimeZoneOverride&) = delete;
    TimeZoneOverride& operator=(const TimeZoneOverride&) = delete;

private:
    std::string old_;
};

// QDateTime resolves only milliseconds, so the text gives whole seconds and the microseconds are
// added as a number: "2025-03-14T12:05:07Z" with 4567 is 12:05:07.004567 UTC. The Z is needed, or
// the text would be read as local time.
WallTime utc(const char* isoText, std::int64_t micros) {
    const QDateTime moment = QDateTime::fromString(QString::fromLatin1(isoText), Qt::ISODate);
    return WallTime(std::chrono::microseconds(moment.toSecsSinceEpoch() * 1'000'000 + micros));
}

CallLogEntry readOne(const char* objectText) {
    const QList<CallLogEntry> entries =
        CallLogEntry::decodeList(QStringLiteral("[%1]").arg(QString::fromUtf8(objectText)));
    // EXPECT is used since ASSERT cannot return from a function with a result. On an empty list,
    // value(0) yields a default entry instead of reading out of range.
    EXPECT_EQ(entries.size(), 1);
    return entries.value(0);
}

} // namespace

TEST(CallLogText, ListRoundTripKeepsTheTextByteForByte) {
    const QString text = QString::fromUtf8(
        R"([{"number":"201","displayName":"Ana Luíza","direction":"incoming",)"
        R"("time":"2025-03-14T09:05:07.123456","durationMs":456,"connected":true},)"
        R"({"number":"","displayName":"","direction":"outgoing",)"
        R"("time":"2024-11-30T23:59:59.000001","durationMs":0,"connected":false}])");
    const QList<CallLogEntry> entries = CallLogEntry::decodeList(text);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].direction, CallDirection::Incoming);
    EXPECT_EQ(entries[0].duration, 456ms);
    EXPECT_TRUE(entries[0].connected);
    EXPECT_EQ(CallLogEntry::encodeList(entries), text);
    EXPECT_EQ(CallLogEntry::encodeList({}), "[]");
}

TEST(CallLogText, TimeIsWrittenAsLocalTimeWithMicrosecondsAndNoZone) {
    // The POSIX form counts hours west of Greenwich, so "<-03>3" is UTC-3 and 12:05:07Z is written
    // as 09:05:07.
    const TimeZoneOverride zone("<-03>3");
    const CallLogEntry entry{.number = "201",
                             .direction = CallDirection::Incoming,
                             .time = utc("2025-03-14T12:05:07Z", 4567),
                             .duration = 61'250ms};
    EXPECT_EQ(CallLogEntry::encodeList({entry}),
              R"([{"number":"201","displayName":"","direction":"incoming",)"
              R"("time":"2025-03-14T09:05:07.004567","durationMs":61250,"connected":false}])");
    EXPECT_EQ(CallLogEntry::decodeList(CallLogEntry::encodeList({entry})).value(0), entry);
}

TEST(CallLogText, ReadsTimeTexts) {
    const TimeZoneOverride zone("<-03>3");
    // Fractions are padded or cut to six digits, never rounded: ".1" is 100000 µs and ".123456789"
    // is 123456 µs. An explicit zone beats the local one, so 09:05:07+01:00 is 08:05:07 UTC.
    const std::pair<const char*, WallTime> cases[] = {
        {"2025-03-14T09:05:07.123456", utc("2025-03-14T12:05:07Z", 123456)},
        {"2025-03-14T09:05:07", utc("2025-03-14T12:05:07Z", 0)},
        {"2025-03-14T09:05:07.1", utc("2025-03-14T12:05:07Z", 100000)},
        {"2025-03-14T09:05:07.123456789", utc("2025-03-14T12:05:07Z", 123456)},
        {"2025-03-14 09:05", utc("2025-03-14T12:05:00Z", 0)},
        {"2025-03-14T09:05:07.5Z", utc("2025-03-14T09:05:07Z", 500000)},
        {"2025-03-14T09:05:07+01:00", utc("2025-03-14T08:05:07Z", 0)},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readOne(QStringLiteral(R"({"time":"%1"})").arg(text).toUtf8()).time, expected);
    }
}

TEST(CallLogText, MissingNullOrUnreadableValuesTakeTheirDefaults) {
    AppClockOverride clock;
    // The clock stands still, so the entry built here and those decoded later carry the same time.
    const CallLogEntry defaults{.time = clock.clock.now()};
    for (const char* text :
         {"{}",
          R"({"number":null,"displayName":null,"direction":null,"time":null,"durationMs":null,)"
          R"("connected":null})",
          R"({"direction":"sideways","time":"yesterday"})", R"({"direction":"INCOMING"})",
          R"({"time":"2025-02-30T10:00:00.000000"})", R"({"time":"2025-03-14T25:00:00"})",
          R"({"time":""})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readOne(text), defaults);
    }
}

TEST(CallLogText, AValueOfTheWrongKindFailsTheWholeList) {
    for (const char* element :
         {R"({"durationMs":456.0})", R"({"durationMs":0.4567})", R"({"durationMs":"456"})",
          R"({"durationMs":18446744073709551615})", R"({"number":201})", R"({"displayName":false})",
          R"({"direction":1})", R"({"time":1741943107})", R"({"connected":"true"})",
          R"({"connected":1})", "null", "[]", "\"201\""}) {
        SCOPED_TRACE(element);
        // A good entry comes first, to show that one bad element discards the entries already read
        // as well.
        const QString text = QStringLiteral(R"([{"number":"200"},%1])").arg(element);
        EXPECT_THROW(CallLogEntry::decodeList(text), DecodeError);
    }
    for (const char* text : {"{}", "null", "", "[{\"number\":\"1\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CallLogEntry::decodeList(text), DecodeError);
    }
}

TEST(CallLogLabel, FallsBackToNumberThenDesconhecido) {
    struct Case {
        QString displayName, number, label;
    };
    // The blank test applies to the display name only, and "anonymous" must be the whole text, in
    // any letter case. An anonymous name hides the number even when there is one.
    const Case cases[] = {
        {"Ana", "201", "Ana"},
        {"", "201", "201"},
        {"   ", "201", "201"},
        {"   ", "", "Desconhecido"},
        // Only an empty text is unknown: a number of blanks is shown as it came.
        {"", "  ", "  "},
        {"Anonymous", "201", "Desconhecido"},
        {"ANONYMOUS", "", "Desconhecido"},
        {"", "anonymous", "Desconhecido"},
        {"Anonymous Coward", "201", "Anonymous Coward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayName.toStdString() + "/" + c.number.toStdString());
        EXPECT_EQ((CallLogEntry{.number = c.number, .displayName = c.displayName}).label(),
                  c.label);
    }
}
