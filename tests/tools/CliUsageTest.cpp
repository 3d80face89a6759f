// Help, usage errors and where options may stand.
#include "CliFixture.h"

// Every command in the list must appear in the tool's help as its own indented entry, and its own
// --help must start with its usage line and write nothing to standard error.
TEST_F(CliTest, HelpForTheToolAndEveryCommand) {
    const CliResult tool = cli({"--help"});
    EXPECT_EQ(tool.status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"pkg", "list"},   {"pkg", "cat"},      {"pkg", "extract"},  {"pkg", "create"}, {"text", "cat"},
        {"quest", "show"}, {"quest", "verify"}, {"quest", "unpack"}, {"quest", "pack"}, {"list"},
        {"connect"},       {"disconnect"},      {"gi", "from-png"},  {"gi", "to-png"},   {"install"},
    };
    for (auto words : commands) {
        const std::string joined = words.size() == 2 ? words[0] + " " + words[1] : words[0];
        // The leading newline, two spaces and trailing space match a whole entry only: "\n  list "
        // does not match inside "\n  pkg list ", so the plain list command is checked on its own.
        EXPECT_NE(tool.out.find("\n  " + joined + " "), std::string::npos) << joined;
        words.push_back("--help");
        const CliResult r = cli(words);
        EXPECT_EQ(r.status, 0) << joined;
        // rfind from position 0 returns 0 only when the output starts with the usage prefix.
        EXPECT_EQ(r.out.rfind("Usage: tolvarin-cli " + joined + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // A group's help names its own commands and leaves out those of other groups.
    const CliResult group = cli({"quest", "--help"});
    EXPECT_EQ(group.status, 0);
    EXPECT_NE(group.out.find("quest unpack PKG DIR"), std::string::npos);
    EXPECT_EQ(group.out.find("pkg list"), std::string::npos);
    // --help wins wherever it stands, even among wrong arguments.
    EXPECT_EQ(cli({"pkg", "list", "a", "b", "c", "--help"}).status, 0);
}

// Only the first line of standard error is compared, because usage text may follow it.
TEST_F(CliTest, UsageErrorsExitWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command: frobnicate"},
        {{"pkg"}, "no pkg command"},
        {{"pkg", "frob"}, "unknown command: pkg frob"},
        {{"pkg", "list"}, "missing arguments"},
        {{"pkg", "list", "a", "b"}, "too many arguments"},
        {{"connect", "game"}, "missing arguments"},
        {{"install", "game"}, "missing arguments"},
        {{"connect", "game", "a.pkg", "--update"}, "unknown option: --update"},
        {{"pkg", "list", "a", "--game", "g"}, "unknown option: --game"},
        {{"quest", "show", "a", "--utf16"}, "unknown option: --utf16"},
        {{"quest", "show", "a", "--game"}, "--game needs a folder"},
        {{"quest", "show", "a", "--game="}, "--game needs a folder"},
        {{"text", "cat", "-x", "f"}, "unknown option: -x"},
    };
    for (const Case& c : cases) {
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.status, 2) << c.firstLine;
        // When standard error has no newline, find gives npos and substr keeps the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tolvarin-cli: " + c.firstLine);
        EXPECT_EQ(r.out, "");
    }
    // A missing-arguments error is followed by the command's usage line.
    EXPECT_NE(cli({"pkg", "list"}).err.find("\nUsage: tolvarin-cli pkg list PKG\n"), std::string::npos);
}

TEST_F(CliTest, OptionsStandAnywhereAndDoubleDashEndsThem) {
    game.write("PQuest/-odd.txt", "A=1\r\n");  // the current folder
    // The length 12 is passed explicitly because the bytes hold zeros: BOM FF FE (2) plus five
    // UTF-16LE characters A, =, 1, \r and \n at 2 bytes each (10).
    const std::string utf16("\xFF\xFE"
                            "A\0=\0"
                            "1\0\r\0\n\0",
                            12);
    // "--" turns the dash-led name into an operand, so the file is read.
    CliResult r = cli({"text", "cat", "--utf16", "--", "-odd.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, utf16);
    // An option between the two command words is a usage error.
    r = cli({"text", "--utf16", "cat", "-odd.txt"});
    EXPECT_EQ(r.status, 2) << "options come after the command words";
    // Without "--", any word starting with a dash is taken as an option.
    r = cli({"text", "cat", "-odd.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tolvarin-cli: unknown option: -odd.txt");
    r = cli({"text", "cat", "--", "-odd.txt", "--utf16"});
    EXPECT_EQ(r.status, 2) << "after --, --utf16 is a second operand";
}
