// The dialable number read from telephone links.

#include "app/services/desktop/desktop_shell.h"

#include "printing/case_name.h"

#include <gtest/gtest.h>

namespace zadi::app {
namespace {

// Runs a table of links through DesktopShell::numberFromUrl and compares each result with the
// number expected. The table pins an order of steps: the scheme goes at the first colon, percent
// escapes are decoded when they form valid UTF-8, the text is cut at the host, parameters or
// headers, and digits, plus, star and hash are kept. A separate test feeds links of a megabyte
// through the same function.
struct Case {
    const char* name;
    QString link;
    QString number;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// Case; a failing case is then printed by its name and not as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class NumberFromUrlTest : public ::testing::TestWithParam<Case> {};

TEST_P(NumberFromUrlTest, YieldsTheDialableNumber) {
    // Both sides become std::string, which gtest prints as readable text. A null and an empty
    // QString both turn into an empty string, so QString() in the table stands for no number at
    // all.
    EXPECT_EQ(DesktopShell::numberFromUrl(GetParam().link).toStdString(),
              GetParam().number.toStdString());
}

// Escapes matter because their own hex digits could pass for dialled ones: "+1%202-3" decodes to
// "+1 2-3" and gives "+123", where the raw text would give "+12023". When the bytes are not valid
// UTF-8 the raw text is used, so "%C0%B1" yields the 0 and the 1 it is written with.
INSTANTIATE_TEST_SUITE_P(
    Links, NumberFromUrlTest,
    ::testing::Values(
        Case{"decoded_space_and_hyphen_removed", QStringLiteral("tel:+1%202-3"),
             QStringLiteral("+123")},
        Case{"sip_parameters_and_host_dropped", QStringLiteral("sip:2001@host;transport=ws"),
             QStringLiteral("2001")},
        Case{"slashes_after_scheme", QStringLiteral("callto://+4930"), QStringLiteral("+4930")},
        Case{"capital_scheme", QStringLiteral("SIP:200@host"), QStringLiteral("200")},
        Case{"letters_user_yields_nothing", QStringLiteral("sip:alice@host"), QString()},
        Case{"stray_percent_used_undecoded", QStringLiteral("tel:12%"), QStringLiteral("12")},
        Case{"invalid_escape_used_undecoded", QStringLiteral("tel:12%zz34"),
             QStringLiteral("1234")},
        Case{"bytes_not_utf8_used_undecoded", QStringLiteral("tel:1%FF2"), QStringLiteral("12")},
        Case{"overlong_utf8_is_not_a_digit", QStringLiteral("tel:%C0%B1"), QStringLiteral("01")},
        Case{"encoded_surrogate_used_undecoded", QStringLiteral("tel:5%ED%A0%80"),
             QStringLiteral("5080")},
        Case{"surrounding_white_space", QStringLiteral(" \t tel:555 \n"), QStringLiteral("555")},
        Case{"encoded_plus", QStringLiteral("tel:%2B5511"), QStringLiteral("+5511")},
        Case{"plus_stays_plus", QStringLiteral("tel:+55+11"), QStringLiteral("+55+11")},
        Case{"encoded_digits", QStringLiteral("sip:%32%30%30@host"), QStringLiteral("200")},
        Case{"encoded_at_splits_after_decoding", QStringLiteral("sip:200%40evil@host"),
             QStringLiteral("200")},
        Case{"encoded_semicolon_splits_after_decoding", QStringLiteral("tel:5%3B6;ext=7"),
             QStringLiteral("5")},
        Case{"headers_dropped", QStringLiteral("sips:300?subject=x9"), QStringLiteral("300")},
        Case{"star_and_hash_kept", QStringLiteral("tel:*21#"), QStringLiteral("*21#")},
        Case{"punctuation_removed", QStringLiteral("tel:+55 (11) 4000-1234"),
             QStringLiteral("+551140001234")},
        Case{"only_the_first_colon_drops_a_scheme", QStringLiteral("sip:sip:123@h"),
             QStringLiteral("123")},
        Case{"no_scheme", QStringLiteral("4000 1234"), QStringLiteral("40001234")},
        Case{"empty_link", QString(), QString()},
        Case{"scheme_only", QStringLiteral("callto:"), QString()},
        Case{"many_slashes", QStringLiteral("callto:///555"), QStringLiteral("555")},
        Case{"shell_metacharacters", QStringLiteral("tel:1$(rm -rf ~)2`id`3|4&&5>6"),
             QStringLiteral("123456")},
        Case{"newlines_inside", QStringLiteral("tel:12\n34\r\n;$(x)"), QStringLiteral("1234")},
        Case{"full_width_digits", QStringLiteral("tel:\uFF11\uFF12\uFF13"), QStringLiteral("123")},
        Case{"arabic_indic_digits", QStringLiteral("tel:+\u0665\u0665\u0661"),
             QStringLiteral("+551")},
        Case{"encoded_full_width_digit", QStringLiteral("tel:%EF%BC%97"), QStringLiteral("7")},
        Case{"digits_outside_the_basic_plane", QStringLiteral("tel:\U0001D7CF\U0001D7D0"),
             QStringLiteral("12")},
        Case{"superscript_is_not_a_digit", QStringLiteral("tel:1\u00B2"), QStringLiteral("1")}),
    zadi::test::NamedBy<&Case::name>{});

// Links this long must still give exact answers; the first one has to return all 1,000,000 digits.
TEST(NumberFromUrl, ReadsAMegabyteLongLink) {
    const QString digits(1'000'000, QLatin1Char('7'));
    EXPECT_EQ(DesktopShell::numberFromUrl(QStringLiteral("tel:") + digits), digits);
    // %41 is the letter A, so the decoded user part holds no digit and the result is empty. Read
    // undecoded, it would give 4141 and so on.
    EXPECT_EQ(DesktopShell::numberFromUrl(QStringLiteral("sip:") +
                                          QStringLiteral("%41").repeated(350'000) +
                                          QStringLiteral("@host")),
              QString());
    // The number ends at the first semicolon, so none of the 150,000 nines after it may reach the
    // result.
    EXPECT_EQ(DesktopShell::numberFromUrl(QStringLiteral("tel:12;") +
                                          QStringLiteral("9;$(x)\n").repeated(150'000)),
              QStringLiteral("12"));
}

} // namespace
} // namespace zadi::app
