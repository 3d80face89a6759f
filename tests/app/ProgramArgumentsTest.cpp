// The program's command line.
#include "app/ProgramArguments.h"

#include <gtest/gtest.h>

TEST(ProgramArguments, ReadsTheGameFolderHelpAndVersionAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        std::string game, error;
        bool help = false, version = false;
    } cases[] = {
        {{}, "", ""},
        {{"--game", "/g"}, "/g", ""},
        {{"--game=/g h"}, "/g h", ""},
        {{"--game", "/a", "--game", "/b"}, "/b", ""},
        {{"--game"}, "", "--game needs a folder"},
        {{"--game="}, "", "--game needs a folder"},
        {{"--game", "/g", "--help"}, "/g", "", true},
        {{"--version"}, "", "", false, true},
        {{"-h"}, "", "", true},
        {{"--gmae", "/g"}, "", "unknown option: --gmae"},
        {{"-style", "fusion"}, "", "unknown option: -style"},
        {{"/g"}, "", "unexpected argument: /g"},
    };
    // Each case is parsed on its own. The last --game wins, and --game with no folder or an empty
    // "=" value is an error. An unknown option or a bare argument is refused by name.
    for (const Case& c : cases) {
        const ProgramArguments r = ParseProgramArguments(c.args);
        // Failures are labelled with the first argument only.
        const std::string line = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.game, c.game) << line;
        EXPECT_EQ(r.error, c.error) << line;
        EXPECT_EQ(r.help, c.help) << line;
        EXPECT_EQ(r.version, c.version) << line;
        // offending is filled exactly when error is.
        EXPECT_EQ(r.offending.empty(), c.error.empty()) << line;
    }
}
