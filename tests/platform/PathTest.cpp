#include "platform/Path.h"
#include "platform/File.h"

#include "platform/FsPath.h"
#include "platform/Limits.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

TEST(Path, PatternMatchIgnoresAsciiCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.pkg", "*.pkg", true},     {"Quest.PKG", "*.pkg", true},
        {"a.pkgx", "*.pkg", false},   {"00000000.tmp", "*.pkg", false},
        {"ab", "a?", true},           {"a", "a?", false},
        {"x.pkg.pkg", "*.pkg", true}, {"", "*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::matchPattern(c.name, c.pattern), c.match) << c.name;
}

TEST(Path, ListFilesSkipsFoldersAndSorts) {
    TempDir dir;
    dir.write("b.pkg", "");
    dir.write("A.PKG", "");
    dir.write("c.txt", "");
    ASSERT_TRUE(os::createFolder(dir.file("d.pkg")));
    EXPECT_EQ(os::listFiles(dir.path(), "*.pkg"), (std::vector<std::string>{"A.PKG", "b.pkg"}));
}

TEST(Path, ExistsRenameDeleteAndFolders) {
    TempDir dir;
    dir.write("One.txt", "1");
    dir.write("two.txt", "2");
    EXPECT_TRUE(os::fileExists(dir.file("one.TXT")));
    EXPECT_FALSE(os::fileExists(dir.path())) << "folders are no files";
    EXPECT_TRUE(os::renameFile(dir.file("two.txt"), dir.file("One.txt")));
    EXPECT_EQ(TempDir::read(dir.file("One.txt")), "2");
    EXPECT_TRUE(os::deleteFile(dir.path() + "\\one.txt"));
    EXPECT_FALSE(os::fileExists(dir.file("One.txt")));
    EXPECT_FALSE(os::deleteFile(dir.file("One.txt")));
    EXPECT_TRUE(os::createFolder(dir.file("sub")));
    EXPECT_TRUE(os::createFolder(dir.file("sub"))) << "an existing folder is fine";
    EXPECT_TRUE(os::folderExists(dir.file("sub")));
}

TEST(Path, UniqueFilesAndExecutable) {
    TempDir dir;
    std::string a = os::createUniqueFile(dir.path(), "tlv");
    std::string b = os::createUniqueFile(dir.path(), "tlv");
    EXPECT_NE(a, b);
    EXPECT_TRUE(os::fileExists(a));
    EXPECT_EQ(a.rfind(dir.path() + "/tlv", 0), 0u);
    EXPECT_NE(os::executablePath().find("platform_tests"), std::string::npos);
    EXPECT_FALSE(os::errorText(2).empty());
}

// The user's data folder: the variable the system names it by when it holds an absolute path
// (XDG_DATA_HOME on POSIX, LOCALAPPDATA on Windows), else the system's default for the user,
// never a relative path. The folders below it are made on the way, private to the user.
TEST(Path, UserDataFolderAndItsPrivateFolders) {
    TempDir dir;
    const char* had = std::getenv(testsys::kUserDataVariable);
    const std::string old = had ? had : "";
    testsys::setEnv(testsys::kUserDataVariable, dir.path());
    EXPECT_EQ(os::userDataFolder(), dir.path());
    testsys::setEnv(testsys::kUserDataVariable, "relative/data");
    const std::string fallback = os::userDataFolder();
    EXPECT_NE(fallback, "relative/data");
    EXPECT_TRUE(fallback.empty() || fallback.front() == '/' || (fallback.size() > 2 && fallback[1] == ':'))
        << fallback;
    if (had)
        testsys::setEnv(testsys::kUserDataVariable, old);
    else
        testsys::unsetEnv(testsys::kUserDataVariable);

#ifdef _WIN32
    constexpr unsigned kPrivateFolder = 0666;  // the folder's access list decides who may enter
#else
    constexpr unsigned kPrivateFolder = 0700;
#endif
    EXPECT_TRUE(os::createPrivateFolders(dir.file("Tolvarin/backups/game")));
    EXPECT_TRUE(os::folderExists(dir.file("Tolvarin/backups/game")));
    for (const char* made : {"Tolvarin", "Tolvarin/backups", "Tolvarin/backups/game"})
        EXPECT_EQ(testsys::modeOf(dir.file(made)), kPrivateFolder) << made;
    EXPECT_TRUE(os::createPrivateFolders(dir.file("Tolvarin/backups"))) << "what exists is fine";
    dir.write("file", "in the way");
    EXPECT_FALSE(os::createPrivateFolders(dir.file("file/below")));
    EXPECT_FALSE(os::createPrivateFolders(dir.file("file")));
}

// POSIX raises the soft limit of open files to the hard one; Windows has none to raise.
TEST(Limits, OpenFiles) {
#ifdef _WIN32
    EXPECT_EQ(os::openFileLimit(), -1);
    EXPECT_EQ(os::raiseOpenFileLimit(), -1);
#else
    const long before = os::openFileLimit();
    const long after = os::raiseOpenFileLimit();
    EXPECT_EQ(after, os::openFileLimit());
    if (before > 0) {
        EXPECT_GE(after, before);
    }
#endif
}

#include "platform/RunGuard.h"

TEST(RunGuard, SecondHolderIsRefusedUntilTheFirstEnds) {
    TempDir runtime;
    testsys::setEnv("XDG_RUNTIME_DIR", runtime.path());
    const std::string name = "TolvarinTestGuard";
    {
        os::RunGuard first;
        ASSERT_EQ(first.acquire(name, os::GuardRole::Program), os::GuardResult::Acquired);
        os::RunGuard second;
        EXPECT_EQ(second.acquire(name, os::GuardRole::Program), os::GuardResult::ProgramRuns);
    }
    os::RunGuard third;
    EXPECT_EQ(third.acquire(name, os::GuardRole::Program), os::GuardResult::Acquired);

#ifndef _WIN32
    // A link standing at the lock's name is never followed. (Windows' guard is a kernel object:
    // no file, no link.)
    ASSERT_TRUE(testsys::symlinkTo(runtime.file("elsewhere"), os::RunGuard::lockFolder() + "/Linked.lock"));
    os::RunGuard linked;
    EXPECT_EQ(linked.acquire("Linked", os::GuardRole::Program), os::GuardResult::Failed);
    EXPECT_FALSE(os::fileExists(runtime.file("elsewhere")));
#endif
    testsys::unsetEnv("XDG_RUNTIME_DIR");
}

#ifndef _WIN32
// Windows has no /proc; its look through the system's process list is in RunGuardTest.
TEST(RunGuard, FindsTheGameProcessByProgramName) {
    TempDir proc;
    os::createFolder(proc.file("17"));
    os::createFolder(proc.file("self"));
    proc.write("17/cmdline", std::string("C:\\Games\\Zarvane\\ZARVANE.EXE\0-x\0", 32));
    proc.write("17/comm", "ZARVANE.EXE\n");
    EXPECT_TRUE(os::processRunning("zarvane.exe", proc.path()));
    EXPECT_FALSE(os::processRunning("other.exe", proc.path()));
    proc.write("17/cmdline", std::string("/usr/bin/wine\0zarvane.exe.bak\0", 30));
    proc.write("17/comm", "wine\n");
    EXPECT_FALSE(os::processRunning("zarvane.exe", proc.path()));
    EXPECT_FALSE(os::processRunning("zarvane.exe", proc.file("missing")));

    // A process whose entries cannot be read (it ended meanwhile) is passed over, not an error.
    os::createFolder(proc.file("5"));
    os::createFolder(proc.file("5/cmdline"));
    os::createFolder(proc.file("5/comm"));
    EXPECT_NO_THROW(EXPECT_FALSE(os::processRunning("zarvane.exe", proc.path())));
}
#endif

TEST(Path, EveryComponentIsMatchedIgnoringCase) {
    TempDir dir;
    ASSERT_TRUE(os::createFolder(dir.file("Data")));
    dir.write("Data/Common.PKG", "c");
    EXPECT_EQ(os::findCaseInsensitive(dir.path() + "\\DATA\\common.pkg"), dir.file("Data/Common.PKG"));
    EXPECT_TRUE(os::fileExists(dir.path() + "/data/COMMON.pkg"));
    EXPECT_EQ(os::findCaseInsensitive(dir.path() + "/Data/../Data/common.pkg"),
              dir.path() + "/Data/../Data/Common.PKG");
    EXPECT_EQ(os::findCaseInsensitive(dir.path() + "/nothing/common.pkg"), "");
    os::File f;
    EXPECT_TRUE(f.open(dir.path() + "/DATA/common.pkg", os::Access::Read));
}

// Letter case: both sides find "DATA" as "Data"; Windows' file systems ignore the case of every
// letter that has one, while the POSIX side matches ASCII letters alone.
TEST(Path, LettersBeyondAsciiMatchOnlyWhereTheFileSystemIgnoresTheirCase) {
#ifdef _WIN32
    const bool cyrillicIgnoresCase = true;
#else
    const bool cyrillicIgnoresCase = false;
#endif
    TempDir dir;
    dir.write("\xD0\x9A\xD0\xB2\xD0\xB5\xD1\x81\xD1\x82.pkg", "q");  // "Квест.pkg"
    EXPECT_TRUE(os::fileExists(dir.path() + "/\xD0\x9A\xD0\xB2\xD0\xB5\xD1\x81\xD1\x82.PKG"));
    EXPECT_EQ(os::fileExists(dir.path() + "/\xD0\x9A\xD0\x92\xD0\x95\xD0\xA1\xD0\xA2.pkg"), cyrillicIgnoresCase);  // "КВЕСТ.pkg"
    os::File f;
    EXPECT_EQ(f.open(dir.path() + "/\xD0\xBA\xD0\xB2\xD0\xB5\xD1\x81\xD1\x82.pkg", os::Access::Read), cyrillicIgnoresCase);  // "квест.pkg"
}

// "\\" separates folders in every path given to this layer. POSIX allows it inside a name, which
// another program may make: such a file is listed but cannot be named here. Windows allows no
// such name.
TEST(Path, ABackslashAlwaysSeparatesFolders) {
    TempDir dir;
    ASSERT_TRUE(os::createFolder(dir.file("a")));
    dir.write("a/b.pkg", "b");
    EXPECT_TRUE(os::fileExists(dir.path() + "\\a\\b.pkg"));
    EXPECT_EQ(os::nativePath("C:\\Games\\x.pkg"), "C:/Games/x.pkg");
    std::ofstream(std::filesystem::path(os::fsPath(dir.path())) / "c\\d.pkg") << "x";
#ifdef _WIN32
    EXPECT_EQ(os::listFiles(dir.path(), "*.pkg"), std::vector<std::string>{})
        << "no name holds a backslash: the file was to go into a folder c, which is missing";
#else
    EXPECT_EQ(os::listFiles(dir.path(), "*.pkg"), std::vector<std::string>{"c\\d.pkg"});
    EXPECT_FALSE(os::fileExists(dir.path() + "/c\\d.pkg")) << "the name is read as folder c, file d.pkg";
#endif
}

#ifdef _WIN32
#include <windows.h>

// Registry values by key and name, as the game search reads Steam's folder.
TEST(Path, RegistryStrings) {
    const std::wstring sub = L"Software\\Tolvarin-Test\\Registry" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), L"Path", REG_SZ, L"C:\\Игры\\Steam",
                              static_cast<DWORD>(sizeof(L"C:\\Игры\\Steam"))),
              ERROR_SUCCESS);
    const DWORD number = 7;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), L"Number", REG_DWORD, &number, sizeof number),
              ERROR_SUCCESS);
    const std::string key = "Software\\Tolvarin-Test\\Registry" + std::to_string(GetCurrentProcessId());
    const struct {
        std::string key, name, expected;
    } cases[] = {
        {"HKEY_CURRENT_USER\\" + key, "Path", "C:\\Игры\\Steam"},
        {"HKCU\\" + key, "path", "C:\\Игры\\Steam"},
        {"HKCU/" + key, "Path", "C:\\Игры\\Steam"},
        {"HKCU\\" + key, "Missing", ""},
        {"HKCU\\" + key, "Number", ""},
        {"HKCU\\" + key + "\\Missing", "Path", ""},
        {"HKEY_USERS\\" + key, "Path", ""},
        {"HKLM\\" + key, "Path", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::registryString(c.key, c.name), c.expected) << c.key << " " << c.name;
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tolvarin-Test");
}

TEST(Path, ProgramFoldersFollowTheVariables) {
    TempDir programs;
    const char* had = std::getenv("ProgramFiles");
    const std::string old = had ? had : "";
    testsys::setEnv("ProgramFiles", programs.path());
    const std::vector<std::string> folders = os::programFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), programs.path());
    for (const std::string& folder : folders)
        EXPECT_TRUE(os::folderExists(folder)) << folder;
    if (had) testsys::setEnv("ProgramFiles", old);
}
#else
TEST(Path, NoRegistryNorProgramFoldersOnPosix) {
    EXPECT_EQ(os::registryString("HKCU\\Software\\Valve\\Steam", "SteamPath"), "");
    EXPECT_TRUE(os::programFolders().empty());
}
#endif
