// Finding the game folder in a home folder: Wine prefixes, Steam libraries, Lutris and Bottles.
#include "platform/FsPath.h"
#include "quest/GameSearch.h"
#include "support/Process.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Writes a file below root, with its folders.
std::string put(const std::string& root, const std::string& relative, const std::string& bytes = "MZ") {
    // Creates every missing parent folder, so one call lays out a whole tree.
    const fs::path p = os::fsPath(root + "/" + relative);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    // Returns the folder that holds the file, which is the game folder the search should report.
    return os::fromFsPath(p.parent_path());
}

// FindGameFolders' order is not assumed, so both lists are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Links and relative parts are resolved, to match the canonical paths the search reports in some
// tests.
std::string canonical(const std::string& p) {
    return os::fromFsPath(fs::canonical(os::fsPath(p)));
}

}  // namespace

TEST(GameSearch, FindsTheGameInEachUsualPlace) {
    TempDir home, elsewhere;
    const std::string h = home.path();
    std::vector<std::string> expected;
    // A Wine prefix in the home folder, the game in the usual program folder.
    expected.push_back(put(h, ".wine/drive_c/Program Files (x86)/Korvantic/Zarvane/zarvane.exe"));
    // A prefix one folder further down, the program's name in capitals.
    expected.push_back(put(h, "Games/zarvane/drive_c/GOG Games/Zarvane/ZARVANE.EXE"));
    // A Steam library outside home, declared in the Steam folder's libraryfolders.vdf.
    put(h, ".local/share/Steam/steamapps/libraryfolders.vdf",
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + h +
            "/.local/share/Steam\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + elsewhere.path() +
            "/SteamLibrary\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"31337\"\t\t\"1024\"\n\t\t}\n\t}\n}\n");
    // The library's folder is written "SteamApps" and is still expected to be found, so this name
    // is matched regardless of letter case.
    expected.push_back(put(elsewhere.path(), "SteamLibrary/SteamApps/common/Zarvane/Zarvane.exe"));
    // A Proton prefix of the Steam folder itself.
    expected.push_back(
        put(h, ".local/share/Steam/steamapps/compatdata/2001/pfx/drive_c/Zarvane/zarvane.exe"));
    // A Lutris prefix outside home, named in its game file.
    put(h, ".config/lutris/games/zarvane-1700000000.yml",
        "game:\n  exe: drive_c/Zarvane/zarvane.exe\n  prefix: '" + elsewhere.path() +
            "/lutris'\nwine:\n  version: x\n");
    // This prefix lies outside home and can only be reached through the prefix line of the Lutris
    // game file above.
    expected.push_back(put(elsewhere.path(), "lutris/drive_c/Zarvane/zarvane.exe"));
    // A Bottles bottle.
    expected.push_back(
        put(h, ".local/share/bottles/bottles/Games/drive_c/Program Files/Zarvane/zarvane.exe"));

#ifdef _WIN32
    // The system finds a name in any letter case, and the search then takes it as written.
    const auto lowered = [](std::vector<std::string> paths) {
        // On Windows the reported paths may differ in letter case from the ones written, so both
        // lists are lowered before the comparison.
        for (std::string& p : paths)
            std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
        return sorted(paths);
    };
    EXPECT_EQ(lowered(FindGameFolders(h)), lowered(expected));
#else
    // Elsewhere, each path must match exactly as put returned it.
    EXPECT_EQ(sorted(FindGameFolders(h)), sorted(expected));
#endif
}

// Each case is built in fresh folders of its own, and on its own it must yield no game folder at
// all.
TEST(GameSearch, LeavesOutWhatIsNoGameFolderAndStaysInItsBounds) {
    struct Case {
        const char* what;
        std::function<void(const std::string& home, const std::string& outside)> make;
    } cases[] = {
        {"deeper than five folders below drive_c",
         [](const std::string& h, const std::string&) { put(h, ".wine/drive_c/a/b/c/d/e/f/zarvane.exe"); }},
        {"in the prefix's windows folder",
         [](const std::string& h, const std::string&) { put(h, ".wine/drive_c/Windows/zarvane.exe"); }},
        {"a folder named like the program",
         [](const std::string& h, const std::string&) {
             // A folder, not a file, carries the program's name, so it must not count as the
             // program.
             fs::create_directories(h + "/.wine/drive_c/Z/zarvane.exe");
         }},
        {"behind a link inside the prefix",
         [](const std::string& h, const std::string& outside) {
             // The game lies outside the prefix and can only be reached through the Documents
             // link. The loop link points back to drive_c, so following links would revisit the
             // prefix without end.
             put(outside, "Documents/Zarvane/zarvane.exe");
             fs::create_directories(h + "/.wine/drive_c/users/me");
             // (Where the system makes links.)
             testsys::symlinkTo(outside + "/Documents", h + "/.wine/drive_c/users/me/Documents");
             testsys::symlinkTo(h + "/.wine/drive_c", h + "/.wine/drive_c/loop");
         }},
        {"a prefix three folders down without a known place",
         [](const std::string& h, const std::string&) { put(h, "a/b/prefix/drive_c/Zarvane/zarvane.exe"); }},
        {"a Steam library that no libraryfolders.vdf declares",
         [](const std::string& h, const std::string& outside) {
             // An empty library list declares no library, so the library outside home is never
             // searched.
             put(h, ".steam/steam/steamapps/libraryfolders.vdf", "\"libraryfolders\" { }");
             put(outside, "SteamLibrary/steamapps/common/Zarvane/zarvane.exe");
         }},
        {"more than two folders below steamapps/common",
         [](const std::string& h, const std::string&) {
             // The program is three folders below common, one more than the search looks.
             put(h, ".local/share/Steam/steamapps/common/Zarvane/a/b/zarvane.exe");
         }},
    };
    for (const Case& c : cases) {
        TempDir home, outside;
        c.make(home.path(), outside.path());
        EXPECT_TRUE(FindGameFolders(home.path()).empty()) << c.what;
    }
}

// .steam/steam is a link to .local/share/Steam, and the library list names the link, so the same
// game folder is reached by two routes. It must be reported once, as its canonical path.
TEST(GameSearch, NamesAFolderReachedTwiceOnce) {
    TempDir home;
    const std::string game = put(home.path(), ".local/share/Steam/steamapps/common/Zarvane/zarvane.exe");
    fs::create_directories(home.file(".steam"));
    // Without link support this case cannot be built, so the test is skipped rather than failed.
    if (!testsys::symlinkTo(home.file(".local/share/Steam"), home.file(".steam/steam")))
        GTEST_SKIP() << "this system makes no symbolic links here";
    put(home.path(), ".local/share/Steam/steamapps/libraryfolders.vdf",
        "\"libraryfolders\" { \"0\" { \"path\" \"" + home.file(".steam/steam") + "\" } }");
    EXPECT_EQ(FindGameFolders(home.path()), std::vector<std::string>{canonical(game)});
}

TEST(GameSearch, SpendsNoMoreThanItsBudget) {
    TempDir home;
    put(home.path(), ".wine/drive_c/a/Zarvane/zarvane.exe");
    GameSearchLimits tight;
    // Each folder read costs one unit of budget.
    tight.folderBudget = 2;  // home's listing and drive_c's: the game two folders down is not reached
    EXPECT_TRUE(FindGameFolders(home.path(), tight).empty());
    // With the default limits the same layout yields the game, so only the budget kept it out
    // above.
    EXPECT_EQ(FindGameFolders(home.path()).size(), 1u);
}

// The folder "big" holds 200 files, which makes each reading of it visible in the count. The test
// compares folder reads between a file that names big once and one that names it 2000 times.
TEST(GameSearch, LooksIntoAFolderNamedManyTimesOnce) {
    // A Lutris game file that names one large folder over and over, as prefix and as program; the
    // game lies in a Bottles bottle, looked for last.
    struct Case {
        const char* what;
        const char* line;
    } cases[] = {
        {"as a prefix", "  prefix: ~/big\n"},
        {"as a prefix, another spelling", "  prefix: ~/big/../big/\n"},
        {"as the program's folder", "  exe: ~/big/zarvane.exe\n"},
    };
    for (const Case& c : cases) {
        auto search = [&](int lines, GameSearchWork& work) {
            TempDir home;
            for (int i = 0; i < 200; ++i)
                put(home.path(), "big/f" + std::to_string(i));
            std::string yml = "game:\n";
            for (int i = 0; i < lines; ++i)
                yml += c.line;
            put(home.path(), ".config/lutris/games/z.yml", yml);
            put(home.path(), ".local/share/bottles/bottles/G/drive_c/Zarvane/zarvane.exe");
            // The work counters are filled in through the pointer, while the limits stay at their
            // defaults.
            return FindGameFolders(home.path(), {}, &work).size();
        };
        GameSearchWork once, many;
        EXPECT_EQ(search(1, once), 1u) << c.what;
        EXPECT_EQ(search(2000, many), 1u) << c.what;
        // Equal counts show that the 1999 repeated lines caused no extra reads.
        EXPECT_EQ(many.foldersRead, once.foldersRead) << c.what << ": the folder is read once";
    }
}

// Every prefix line names a folder that does not exist, so no folders are read for them. Only the
// lines themselves can use up the budget.
TEST(GameSearch, CountsTheLinesOfConfigurationFilesAgainstItsBudget) {
    TempDir home;
    std::string yml = "game:\n";
    for (int i = 0; i < 100; ++i)
        yml += "  prefix: ~/missing" + std::to_string(i) + "\n";
    put(home.path(), ".config/lutris/games/z.yml", yml);
    put(home.path(), ".local/share/bottles/bottles/G/drive_c/Zarvane/zarvane.exe");
    GameSearchLimits tight;
    // With 100 lines against a budget of 50, the budget runs out before the Bottles bottle is
    // reached.
    tight.folderBudget = 50;  // far more than the folders there are, less than the lines
    EXPECT_TRUE(FindGameFolders(home.path(), tight).empty());
    EXPECT_EQ(FindGameFolders(home.path()).size(), 1u);
}

#ifndef _WIN32
// Opening a FIFO for reading waits until a writer appears. A FIFO stands where each configuration
// file is expected, and the search must skip it and still find the Wine prefix.
TEST(GameSearch, ConfigurationFilesThatAreNoRegularFilesAreNotWaitedOn) {
    struct Case {
        const char* what;
        const char* fifo;  // below home
    } cases[] = {
        {"Steam's library list", ".local/share/Steam/steamapps/libraryfolders.vdf"},
        {"Steam's library list in config", ".steam/steam/config/libraryfolders.vdf"},
        {"a Lutris game file", ".config/lutris/games/z.yml"},
    };
    for (const Case& c : cases) {
        TempDir home;
        const std::string fifo = home.file(c.fifo);
        fs::create_directories(os::fsPath(fifo).parent_path());
        // The FIFO is made before the game, and the test stops here if the system refuses it.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << c.what;
        const std::string game = put(home.path(), ".wine/drive_c/Zarvane/zarvane.exe");
        // In a copy of the process that the alarm ends should the open wait for a writer.
        const int status = RunForked([&] {
            // The alarm ends the forked copy after 60 seconds. The check below reads a negative
            // status as that ending.
            alarm(60);
            return FindGameFolders(home.path()) == std::vector<std::string>{canonical(game)} ? 0 : 1;
        });
        // Status 0 means the copy finished and found exactly the Wine game.
        EXPECT_EQ(status, 0) << c.what << (status < 0 ? ": the search waited on the pipe" : "");
    }
}
#endif

// HoldsGame reports a file of the program's name, in any letter case. A folder of that name does
// not count, and neither does a folder that does not exist.
TEST(GameSearch, HoldsGameIgnoresLetterCaseAndWantsAFile) {
    TempDir dir;
    EXPECT_FALSE(HoldsGame(dir.path()));
    fs::create_directory(dir.file("zarvane.exe"));
    EXPECT_FALSE(HoldsGame(dir.path())) << "a folder of that name";
    TempDir other;
    other.write("ZarVane.EXE", "MZ");
    EXPECT_TRUE(HoldsGame(other.path()));
    EXPECT_FALSE(HoldsGame(other.file("missing")));
}

// SteamLibraryPaths reads paths in both layouts: "path" keys inside numbered blocks, and numbered
// keys that hold the path directly. It takes no other keys, unescapes backslashes, skips //
// comments and ignores the letter case of "path". On broken input it keeps what it read before the
// break.
TEST(GameSearch, ReadsSteamLibraryLists) {
    struct Case {
        const char* what;
        std::string vdf;
        std::vector<std::string> paths;
    } cases[] = {
        {"current form, apps left out",
         "\"libraryfolders\"\n{\n\t\"contentstatsid\"\t\t\"-123\"\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/"
         ".local/share/"
         "Steam\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}"
         "\n\t\"1\"\n\t{\n\t\t"
         "\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
         {"/home/u/.local/share/Steam", "/mnt/games/SteamLibrary"}},
        {"older form, numbered folders",
         "\"LibraryFolders\"\n{"
         "\n\t\"TimeNextStatsReport\"\t\t\"1600000000\"\n\t\"ContentStatsID\"\t\t\"42\"\n\t"
         "\"1\"\t\t\"/mnt/a\"\n\t\"2\"\t\t\"/mnt/b\"\n}\n",
         {"/mnt/a", "/mnt/b"}},
        {"escapes and comments",
         "// made by Steam\n\"libraryfolders\" { \"0\" { \"path\" \"D:\\\\Games\\\\Steam\" // drive D\n } }",
         {"D:\\Games\\Steam"}},
        {"letter case of the key", "\"libraryfolders\" { \"0\" { \"Path\" \"/x\" } }", {"/x"}},
        {"unterminated string",
         "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } \"1\" { \"path\" \"/b",
         {"/a"}},
        {"more closing braces than opening", "} } \"path\" \"/a\"", {}},
        {"empty", "", {}},
    };
    // The paths are compared in the order they appear in the file.
    for (const Case& c : cases)
        EXPECT_EQ(SteamLibraryPaths(c.vdf), c.paths) << c.what;
}

// LutrisGamePaths reads exe and prefix lines under any section and strips quotes and CRLF endings.
// It expands "~" with the given home folder. It leaves out working_dir, a relative exe and an
// empty prefix.
TEST(GameSearch, ReadsLutrisGameFiles) {
    const std::string yml = "game:\r\n"
                            "  exe: /home/u/Games/z/drive_c/Zarvane/zarvane.exe\r\n"
                            "  prefix: \"/home/u/Games/z\"\r\n"
                            "  working_dir: /elsewhere\r\n"
                            "system:\n"
                            "  prefix: ~/Games/other\n"
                            "  exe: relative/zarvane.exe\n"
                            "  prefix:\n";
    EXPECT_EQ(LutrisGamePaths(yml, "/home/u"),
              (std::vector<std::string>{"/home/u/Games/z/drive_c/Zarvane/zarvane.exe", "/home/u/Games/z",
                                        "/home/u/Games/other"}));
}

// Where Windows installs games, given as folders: Steam folders with the libraries they list, and
// folders of programs searched two levels down.
TEST(GameSearch, FindsTheGameWhereWindowsInstallsGames) {
    // The lists include an empty entry, a missing folder and programs.path() twice. The expected
    // list has each game once, in the order the places are given, without sorting: the Steam
    // folder, then its library, then the program folders.
    TempDir steam, library, programs, games, empty;
    put(steam.path(), "config/libraryfolders.vdf",
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + library.path() + "\"\n\t}\n}\n");
    std::vector<std::string> expected;
    expected.push_back(put(steam.path(), "steamapps/common/Zarvane/zarvane.exe"));
    expected.push_back(put(library.path(), "steamapps/common/Zarvane 2/Zarvane.exe"));
    expected.push_back(put(programs.path(), "Korvantic/Zarvane/zarvane.exe"));
    expected.push_back(put(games.path(), "Zarvane/zarvane.exe"));
    put(programs.path(), "Vendor/Suite/Zarvane/zarvane.exe");  // three levels down: too deep
    put(programs.path(), "Other/readme.txt");

    WindowsGamePlaces places;
    places.steam = {steam.path(), "", empty.file("missing")};
    places.programs = {programs.path(), games.path(), programs.path(), ""};
    std::vector<std::string> canon;
    for (const std::string& folder : expected)
        canon.push_back(canonical(folder));
    EXPECT_EQ(FindGameFoldersIn(places), canon);

    // No places give no folders.
    EXPECT_TRUE(FindGameFoldersIn({}).empty());
    GameSearchLimits tight;
    tight.folderBudget = 1;
    // A budget of one folder read cannot cover all four games; at most one may come out.
    EXPECT_LE(FindGameFoldersIn(places, tight).size(), 1u);
}
