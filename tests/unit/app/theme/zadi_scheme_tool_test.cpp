// Runs the built zadi-scheme program and compares what it prints with the reference schemes.

#include "scheme_fixture.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace zadi::app::theme {
namespace {

// The exit code stays -1 when the program timed out, crashed or did not start, so such a run can
// match neither the 0 nor the 2 that the tests expect.
struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

ToolRun runTool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(ZADI_SCHEME_TOOL), arguments);
    if (!process.waitForFinished(30000))
        return {};
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

TEST(ZadiSchemeTool, PrintsTheReferenceSchemeOfEverySeed) {
    for (const std::string& seed : test::referenceSeeds()) {
        QString lower = QString::fromStdString(seed).toLower();
        // Each seed is tried in two spellings: as the fixture has it and in lower case behind a
        // hash sign, so 1E88E5 also goes in as #1e88e5.
        for (const QString& argument :
             {QString::fromStdString(seed), QStringLiteral("#") + lower}) {
            const ToolRun run = runTool({argument});
            ASSERT_EQ(run.exitCode, 0) << argument.toStdString() << ": " << run.err;
            EXPECT_TRUE(run.err.empty()) << run.err;
            // Light goes in before dark because the comparison minds order.
            nlohmann::ordered_json expected = nlohmann::ordered_json::object();
            expected["light"] = test::referenceSchemes().at(seed).at("light");
            expected["dark"] = test::referenceSchemes().at(seed).at("dark");
            // ordered_json compares members in order, so role order is checked too.
            EXPECT_EQ(nlohmann::ordered_json::parse(run.out), expected) << argument.toStdString();
        }
    }
}

TEST(ZadiSchemeTool, RejectsBadArgumentsWithExitCode2) {
    // In turn: no argument, an empty one, five digits, seven digits, letters that are not hex, a
    // doubled hash sign, and two seeds that would each be valid alone.
    const QStringList cases[] = {
        {},
        {QStringLiteral("")},
        {QStringLiteral("1E88E")},
        {QStringLiteral("1E88E5F")},
        {QStringLiteral("XYZXYZ")},
        {QStringLiteral("##1E88E5")},
        {QStringLiteral("1E88E5"), QStringLiteral("5B5BD6")},
    };
    for (const QStringList& arguments : cases) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(run.err.empty());
    }
}

} // namespace
} // namespace zadi::app::theme
