// The command line: options, the profile folder and the arguments left for the desktop shell.

#include "app/command_line.h"

#include "printing/case_name.h"

#include <gtest/gtest.h>

namespace zadi::app {
namespace {

using Action = CommandLine::Action;

// One row of the table below. The rows fill expected in the order action, profileDir, arguments,
// error, provisionFile, centralServer, startHidden, so a field added in the middle of CommandLine
// would shift their values.
struct Case {
    const char* name;
    QStringList arguments;
    // Handed to the parser as an argument instead of being set in the process, so rows cannot
    // affect one another.
    QString environment;
    CommandLine expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// Case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
    const Case& c = GetParam();
    // The parser takes the whole argument list, program name first. That name is in no expected
    // list, so the parser must drop it.
    const CommandLine line =
        parseCommandLine(QStringList{QStringLiteral("quorvix-zadi")} + c.arguments, c.environment);
    EXPECT_EQ(line.action, c.expected.action);
    EXPECT_EQ(line.profileDir.toStdString(), c.expected.profileDir.toStdString());
    // Joined into one string, a mismatch prints as readable text. This tells lists apart as long
    // as no row uses '|' inside an argument.
    EXPECT_EQ(line.arguments.join(QLatin1Char('|')).toStdString(),
              c.expected.arguments.join(QLatin1Char('|')).toStdString());
    // Just the presence of an error text is checked, not its wording, so the Error rows can leave
    // expected.error empty.
    EXPECT_EQ(line.error.isEmpty(), c.expected.action != Action::Error);
    EXPECT_EQ(line.provisionFile.toStdString(), c.expected.provisionFile.toStdString());
    // The placeholder keeps a missing option apart from an empty one: without --central-server the
    // value is nullopt and reads "(none given)", while the option with an empty string gives a set
    // but empty value.
    EXPECT_EQ(line.centralServer.value_or(QStringLiteral("(none given)")).toStdString(),
              c.expected.centralServer.value_or(QStringLiteral("(none given)")).toStdString());
    EXPECT_EQ(line.startHidden, c.expected.startHidden);
}

const QString dir = QStringLiteral("/tmp/p1");
const QString env = QStringLiteral("/tmp/env");
const QString link = QStringLiteral("tel:123");

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        Case{"nothing", {}, {}, {Action::Run, {}, {}, {}}},
        Case{"hidden_with_a_link",
             {QStringLiteral("--hidden"), link},
             {},
             {Action::Run, {}, {link}, {}, {}, {}, true}},
        Case{"link_kept", {link}, {}, {Action::Run, {}, {link}, {}}},
        Case{"version", {QStringLiteral("--version")}, {}, {Action::Version, {}, {}, {}}},
        Case{"version_wins_over_a_link",
             {link, QStringLiteral("--version")},
             {},
             {Action::Version, {}, {link}, {}}},
        Case{"help", {QStringLiteral("--help")}, {}, {Action::Help, {}, {}, {}}},
        Case{"short_help", {QStringLiteral("-h")}, {}, {Action::Help, {}, {}, {}}},
        Case{"first_of_help_and_version",
             {QStringLiteral("-h"), QStringLiteral("--version")},
             {},
             {Action::Help, {}, {}, {}}},
        Case{"profile_separate",
             {QStringLiteral("--profile"), dir, link},
             {},
             {Action::Run, dir, {link}, {}}},
        Case{
            "profile_joined", {QStringLiteral("--profile=") + dir}, {}, {Action::Run, dir, {}, {}}},
        Case{"profile_from_environment", {link}, env, {Action::Run, env, {link}, {}}},
        Case{"option_beats_environment",
             {QStringLiteral("--profile"), dir},
             env,
             {Action::Run, dir, {}, {}}},
        Case{"profile_folder_named_like_a_link_is_not_a_link",
             {QStringLiteral("--profile"), link},
             {},
             {Action::Run, link, {}, {}}},
        Case{"profile_without_folder",
             {QStringLiteral("--profile")},
             {},
             {Action::Error, {}, {}, {}}},
        Case{"profile_with_empty_folder",
             {QStringLiteral("--profile=")},
             {},
             {Action::Error, {}, {}, {}}},
        Case{"unknown_options_and_paths_left_for_the_shell",
             {QStringLiteral("--fullscreen"), QStringLiteral("-platform"),
              QStringLiteral("offscreen"), QStringLiteral("/home/a/b.txt")},
             {},
             {Action::Run,
              {},
              {QStringLiteral("--fullscreen"), QStringLiteral("-platform"),
               QStringLiteral("offscreen"), QStringLiteral("/home/a/b.txt")},
              {}}},
        Case{"provision_file",
             {QStringLiteral("--provision"), dir, link},
             {},
             {Action::Run, {}, {link}, {}, dir}},
        Case{"provision_joined",
             {QStringLiteral("--provision=") + dir},
             {},
             {Action::Run, {}, {}, {}, dir}},
        Case{"provision_without_file",
             {QStringLiteral("--provision")},
             {},
             {Action::Error, {}, {}, {}}},
        Case{"central_server_url",
             {QStringLiteral("--central-server"), QStringLiteral("wss://central.example:8443"),
              link},
             {},
             {Action::Run, {}, {link}, {}, {}, QStringLiteral("wss://central.example:8443")}},
        Case{"central_server_host_only",
             {QStringLiteral("--central-server=central.example")},
             {},
             {Action::Run, {}, {}, {}, {}, QStringLiteral("wss://central.example:8443")}},
        Case{"central_server_empty_names_none",
             {QStringLiteral("--central-server"), QString()},
             {},
             {Action::Run, {}, {}, {}, {}, QString()}},
        Case{"central_server_without_url",
             {QStringLiteral("--central-server")},
             {},
             {Action::Error, {}, {}, {}}},
        Case{"central_server_without_host",
             {QStringLiteral("--central-server"), QStringLiteral("wss://:8443")},
             {},
             {Action::Error, {}, {}, {}}},
        Case{"after_double_dash_nothing_is_an_option",
             {QStringLiteral("--"), QStringLiteral("--version"), QStringLiteral("--profile")},
             {},
             {Action::Run, {}, {QStringLiteral("--version"), QStringLiteral("--profile")}, {}}}),
    zadi::test::NamedBy<&Case::name>{});

// The list is written by hand, so a new option needs its own entry here. Where an option takes a
// value, the string includes the placeholder as well, which ties the test to the wording of the
// help.
TEST(CommandLineTexts, HelpNamesEveryOptionAndVersionNamesTheProduct) {
    for (const char* option :
         {"--profile PASTA", "ZADI_PROFILE", "--provision ARQUIVO", "--central-server URL",
          "central_server_url", "--hidden", "--version", "-h, --help"}) {
        EXPECT_TRUE(commandLineHelp().contains(QLatin1String(option))) << option;
    }
    EXPECT_TRUE(commandLineHelp().startsWith(QStringLiteral("Uso: quorvix-zadi")));
    // The whole text is compared, including the newline at its end.
    EXPECT_EQ(commandLineVersion(),
              QStringLiteral("Quorvix Zadi %1\n").arg(QStringLiteral(ZADI_VERSION)));
}

} // namespace
} // namespace zadi::app
