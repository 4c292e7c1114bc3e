/*
 * Tests parseCommandLine and qtArguments. The table checks which argument lists run, giving
 * options with exitCode left at -1, and which stop with an exit code: 2 for refused input,
 * including anything after "--", Qt's own options such as -platform or --webEngineArgs, and port
 * 70000, or 0 for --version. The second test checks that an option value can look like a Qt option
 * and that qtArguments passes Qt only the program's name.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace vorpin {
namespace {

std::optional<AppOptions> parse(const QStringList& rest, int& exitCode) {
    // Preset to -1 so a parse that leaves exitCode untouched reads as "runs"; the program name is
    // always prepended as argv[0].
    exitCode = -1;
    return parseCommandLine(QStringList{QStringLiteral("vorpin-controller")} + rest, exitCode);
}

TEST(CommandLine, OptionsOnlyAndNothingForQt) {
    const struct {
        QStringList arguments;
        int exitCode; // -1: runs
    } cases[] = {
        {{QStringLiteral("--simulate"), QStringLiteral("--local-port"), QStringLiteral("9000")}, -1},
        {{QStringLiteral("--simulate"), QStringLiteral("--"), QStringLiteral("--webEngineArgs"),
          QStringLiteral("--remote-debugging-port=9666")},
         2},
        {{QStringLiteral("stray")}, 2},
        {{QStringLiteral("--simulate"), QStringLiteral("--")}, -1},
        {{QStringLiteral("--webEngineArgs"), QStringLiteral("--remote-debugging-port=9666")}, 2},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, 2},
        {{QStringLiteral("--local-port"), QStringLiteral("70000")}, 2},
        {{QStringLiteral("--version")}, 0},
    };
    for (const auto& c : cases) {
        // Any starting value works, since parse overwrites it with -1 first.
        int exitCode = 0;
        const auto options = parse(c.arguments, exitCode);
        EXPECT_EQ(options.has_value(), c.exitCode == -1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
    }
}

// An option's value can be anything, so "--webEngineArgs" can stand in argv after parsing
// ("--data-dir --webEngineArgs --data-dir --remote-debugging-port=9666 --data-dir DIR" parses):
// Qt gets the program's name and nothing else.
TEST(CommandLine, TheApplicationObjectGetsTheProgramNameAlone) {
    const QStringList arguments{QStringLiteral("--data-dir"), QStringLiteral("--webEngineArgs"),
                                QStringLiteral("--data-dir"), QStringLiteral("--remote-debugging-port=9666"),
                                QStringLiteral("--data-dir"), QStringLiteral("/tmp/data")};
    int exitCode = 0;
    // Each --data-dir takes the next word as its value whatever it looks like, and the last one,
    // "/tmp/data", wins.
    const auto options = parse(arguments, exitCode);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->dataDir, QStringLiteral("/tmp/data"));

    char program[] = "vorpin-controller";
    char engine[] = "--webEngineArgs";
    char port[] = "--remote-debugging-port=9666";
    // Null-terminated, as the argv given to main is.
    char* argv[] = {program, engine, port, nullptr};
    const std::vector<char*> forQt = qtArguments(argv);
    // Just the program name and the terminating null: the engine and port arguments are dropped.
    ASSERT_EQ(forQt.size(), 2u);
    EXPECT_STREQ(forQt[0], "vorpin-controller");
    EXPECT_EQ(forQt[1], nullptr);
}

} // namespace
} // namespace vorpin
