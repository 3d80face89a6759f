// Which program starts the game of a game folder, with what arguments, environment and folder, and
// what keeps it from starting.
#include "quest/GameRunner.h"
#include "platform/FsPath.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// Writes a file below root, with its folders.
void put(const std::string& root, const std::string& relative, const std::string& bytes = "MZ") {
    const fs::path p = os::fsPath(root + "/" + relative);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string canonical(const std::string& p) {
    return os::fromFsPath(fs::canonical(os::fsPath(p)));
}

const char* const kAcf =
    "\"AppState\"\n{\n\t\"appid\"\t\t\"%ID%\"\n\t\"name\"\t\t\"Zarvane\"\n\t\"installdir\"\t\t\"%DIR%\"\n}\n";

std::string acf(const std::string& id, const std::string& dir) {
    std::string text = kAcf;
    text.replace(text.find("%ID%"), 4, id);
    text.replace(text.find("%DIR%"), 5, dir);
    return text;
}

}  // namespace

#ifndef _WIN32

// Each holder of a game folder, laid out in a home folder of the test's own, and the command it
// gives: the program, its arguments (with <game> for the game folder) and WINEPREFIX.
TEST(GameRunner, EachHolderGivesItsCommand) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below home: path, bytes
        std::string game;                                        // the game folder, below home
        GameRunnerKind kind;
        std::string program;
        std::vector<std::string> arguments;
        std::string winePrefix;  // below home; "" when none is set
    };
    const std::vector<Case> cases = {
        {"a Wine prefix above the folder, the program's letter case as on disk",
         {{"pfx/drive_c/Games/Zarvane/ZARVANE.EXE", "MZ"}, {"pfx/system.reg", "reg"}},
         "pfx/drive_c/Games/Zarvane",
         GameRunnerKind::Wine,
         "wine",
         {"<game>/ZARVANE.EXE"},
         "pfx"},
        {"a Steam app's install folder named by its manifest",
         {{"lib/steamapps/common/Zarvane HD/zarvane.exe", "MZ"},
          {"lib/steamapps/appmanifest_70.acf", acf("70", "Other")},
          {"lib/steamapps/appmanifest_1234.acf", acf("1234", "Zarvane HD")}},
         "lib/steamapps/common/Zarvane HD",
         GameRunnerKind::Steam,
         "steam",
         {"-applaunch", "1234"},
         ""},
        {"a bottle of Bottles",
         {{".local/share/bottles/bottles/Games/drive_c/Zarvane/zarvane.exe", "MZ"},
          {".local/share/bottles/bottles/Games/system.reg", "reg"}},
         ".local/share/bottles/bottles/Games/drive_c/Zarvane",
         GameRunnerKind::Bottles,
         "bottles-cli",
         {"run", "-b", "Games", "-e", "<game>/zarvane.exe"},
         ""},
        {"a Lutris game whose prefix holds the folder",
         {{"Games/zarvane/drive_c/Zarvane/zarvane.exe", "MZ"},
          {"Games/zarvane/system.reg", "reg"},
          {".config/lutris/games/other-1690000000.yml", "game:\n  prefix: ~/Games/other\n"},
          {".config/lutris/games/zarvane-hd-1700000000.yml",
           "game:\n  exe: x.exe\n  prefix: \"~/Games/zarvane\"\n"}},
         "Games/zarvane/drive_c/Zarvane",
         GameRunnerKind::Lutris,
         "lutris",
         {"lutris:rungame/zarvane-hd"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        for (const auto& [path, bytes] : c.files)
            put(home.path(), path, bytes);
        const std::string game = home.file(c.game);
        const std::optional<GameRunCommand> command = FindGameRunner(game, {home.path(), {"mine", "--fast"}});
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->kind, c.kind);
        EXPECT_EQ(command->program, c.program);
        std::vector<std::string> arguments;
        for (std::string a : c.arguments) {
            if (a.rfind("<game>", 0) == 0) a = game + a.substr(6);
            arguments.push_back(a);
        }
        EXPECT_EQ(command->arguments, arguments);
        EXPECT_EQ(command->folder, game);
        if (c.winePrefix.empty()) {
            EXPECT_TRUE(command->environment.empty());
        } else {
            const std::map<std::string, std::string> env{{"WINEPREFIX", canonical(home.file(c.winePrefix))}};
            EXPECT_EQ(command->environment, env);
        }
    }
}

// Without a holder: the user's command when given (the holder would win over it), else none. A
// folder under steamapps/common that no manifest names, and a prefix without system.reg, hold
// nothing.
TEST(GameRunner, WithoutAHolderTheUsersCommandOrNone) {
    TempDir home;
    put(home.path(), "lib/steamapps/common/Zarvane/zarvane.exe");
    put(home.path(), "lib/steamapps/appmanifest_9.acf", acf("9", "Another"));
    put(home.path(), "half/drive_c/Zarvane/zarvane.exe");
    for (const char* folder : {"lib/steamapps/common/Zarvane", "half/drive_c/Zarvane"}) {
        SCOPED_TRACE(folder);
        const std::string game = home.file(folder);
        EXPECT_FALSE(FindGameRunner(game, {home.path(), {}}).has_value());
        const std::optional<GameRunCommand> mine =
            FindGameRunner(game, {home.path(), {"/opt/run me", "-x", "y"}});
        ASSERT_TRUE(mine.has_value());
        EXPECT_EQ(mine->kind, GameRunnerKind::User);
        EXPECT_EQ(mine->program, "/opt/run me");
        EXPECT_EQ(mine->arguments, (std::vector<std::string>{"-x", "y"}));
        EXPECT_EQ(mine->folder, game);
        EXPECT_TRUE(mine->environment.empty());
    }
}

// A program is found in PATH only as a runnable file; a path is taken as it stands; an empty
// entry of PATH never means the current folder.
TEST(GameRunner, ProgramsAreFoundInPathOnlyWhenRunnable) {
    TempDir bin, other;
    put(bin.path(), "wine", "#!/bin/sh\n");
    put(bin.path(), "steam", "not runnable");
    put(other.path(), "wine", "#!/bin/sh\n");
    chmod(bin.file("wine").c_str(), 0755);
    chmod(other.file("wine").c_str(), 0755);
    chmod(bin.file("steam").c_str(), 0644);
    const std::string path = "::" + bin.path() + ":" + other.path();
    EXPECT_EQ(FindProgram("wine", path), bin.file("wine"));
    EXPECT_EQ(FindProgram("wine", other.path() + ":" + bin.path()), other.file("wine"));
    EXPECT_EQ(FindProgram("steam", path), "");
    EXPECT_EQ(FindProgram("lutris", path), "");
    EXPECT_EQ(FindProgram(other.file("wine"), ""), other.file("wine"));
    EXPECT_EQ(FindProgram(bin.file("steam"), path), "");
    EXPECT_EQ(FindProgram("", path), "");
}

// Before the program hands over, a missing runner or a Wine prefix that is gone is named.
TEST(GameRunner, ProblemsNameWhatIsMissing) {
    TempDir home, bin;
    put(home.path(), "pfx/drive_c/Zarvane/zarvane.exe");
    put(home.path(), "pfx/system.reg", "reg");
    put(bin.path(), "wine", "#!/bin/sh\n");
    chmod(bin.file("wine").c_str(), 0755);
    const std::optional<GameRunCommand> command =
        FindGameRunner(home.file("pfx/drive_c/Zarvane"), {home.path(), {}});
    ASSERT_TRUE(command.has_value());

    GameRunProblem problem = GameRunProblemOf(*command, bin.path());
    EXPECT_TRUE(problem.key.empty());
    problem = GameRunProblemOf(*command, home.path());
    EXPECT_EQ(problem.key, u"GameStart.NoProgram");
    EXPECT_EQ(problem.name, "wine");

    fs::remove_all(os::fsPath(home.file("pfx/drive_c")));
    problem = GameRunProblemOf(*command, bin.path());
    EXPECT_EQ(problem.key, u"GameStart.NoPrefix");
    EXPECT_EQ(problem.name, canonical(home.file("pfx")));
}

#else

TEST(GameRunner, WindowsStartsTheGamesOwnProgram) {
    TempDir game;
    put(game.path(), "Zarvane.exe");
    const std::optional<GameRunCommand> command = FindGameRunner(game.path(), {});
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->kind, GameRunnerKind::Windows);
    EXPECT_EQ(command->program, os::fromFsPath(os::fsPath(game.path()) / "Zarvane.exe"));
    EXPECT_TRUE(command->arguments.empty());
    EXPECT_EQ(command->folder, game.path());
}

#endif
