#include "platform/Path.h"
#include "platform/File.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

#include "platform/RunGuard.h"

TEST(RunGuard, SecondHolderIsRefusedUntilTheFirstEnds) {
    TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::string name = "TolvarinTestGuard";
    {
        os::RunGuard first;
        ASSERT_EQ(first.acquire(name, os::GuardRole::Program), os::GuardResult::Acquired);
        os::RunGuard second;
        EXPECT_EQ(second.acquire(name, os::GuardRole::Program), os::GuardResult::ProgramRuns);
    }
    os::RunGuard third;
    EXPECT_EQ(third.acquire(name, os::GuardRole::Program), os::GuardResult::Acquired);

    // A link standing at the lock's name is never followed.
    ASSERT_EQ(
        symlink(runtime.file("elsewhere").c_str(), (os::RunGuard::lockFolder() + "/Linked.lock").c_str()), 0);
    os::RunGuard linked;
    EXPECT_EQ(linked.acquire("Linked", os::GuardRole::Program), os::GuardResult::Failed);
    EXPECT_FALSE(os::fileExists(runtime.file("elsewhere")));
    unsetenv("XDG_RUNTIME_DIR");
}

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
