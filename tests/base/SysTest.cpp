/*
 * Tests replacing a file through a copy written in a private work folder beside it, which keeps
 * permissions, links and the old contents on failure, plus temporary file names and system error
 * texts.
 */
#include "base/QX_Sys.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"

#include "support/Expect.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Counts a folder's entries; the tests use it to show that no work folder or temporary file is
// left.
size_t entries(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(Sys, WriteFileReplacingSwapsInTheCompleteFile) {
    TempDir dir;
    const std::string file = dir.write("f.txt", "old");
    chmod(file.c_str(), 0600);
    WriteFileReplacing(file, [&file](const std::string& temp) {
        // Made in a private work folder beside the file.
        EXPECT_EQ(fs::path(temp).filename(), "f.txt");
        EXPECT_TRUE(os::isWorkName(fs::path(temp).parent_path().filename().string())) << temp;
        EXPECT_EQ(fs::path(temp).parent_path().parent_path(), fs::path(file).parent_path());
        // The work folder is open to its owner only (0700).
        EXPECT_EQ(fs::status(fs::path(temp).parent_path()).permissions(), fs::perms::owner_all);
        std::ofstream(temp) << "new";
    });
    EXPECT_EQ(TempDir::read(file), "new");
    // Only the replaced file remains beside it.
    EXPECT_EQ(entries(dir.path()), 1u);
    struct stat st {};
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the replaced file's permissions stay";

    // A new file gets an ordinary file's permissions, whoever writes it.
    const mode_t mask = umask(0);
    umask(mask);
    WriteFileReplacing(dir.file("g.txt"), [](const std::string& temp) { std::ofstream(temp) << "g"; });
    stat(dir.file("g.txt").c_str(), &st);
    // A new file gets 0666 less the umask.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A linked file is replaced where the link leads: the link stays a link.
TEST(Sys, WriteFileReplacingKeepsALink) {
    TempDir dir, elsewhere;
    const std::string real = elsewhere.write("real.txt", "old");
    chmod(real.c_str(), 0640);
    ASSERT_EQ(symlink(real.c_str(), dir.file("f.txt").c_str()), 0);
    WriteFileReplacing(dir.file("f.txt"), [](const std::string& temp) { std::ofstream(temp) << "new"; });
    EXPECT_TRUE(fs::is_symlink(dir.file("f.txt")));
    // The real file gets the new contents and keeps 0640, and neither folder keeps a leftover.
    EXPECT_EQ(TempDir::read(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_EQ(entries(elsewhere.path()), 1u);
}

TEST(Sys, WriteFileReplacingKeepsTheOldFileOnFailure) {
    TempDir dir;
    const std::string file = dir.write("f.txt", "old");
    EXPECT_ERROR_QX(WriteFileReplacing(file,
                                       [](const std::string& temp) {
                                           std::ofstream(temp) << "half";
                                           // The writer's exception comes out unchanged, after the
                                           // work folder is removed.
                                           RaiseQX("write failed");
                                       }),
                    "write failed");
    EXPECT_EQ(TempDir::read(file), "old");
    EXPECT_EQ(entries(dir.path()), 1u) << "the work folder is removed";

    fs::create_directory(dir.file("folder"));
    EXPECT_ERROR_QX(WriteFileReplacing(dir.file("folder"), [](const std::string&) {}),
                    "TFileQX.CreateNew. FileName=" + dir.file("folder"));
    // A folder as target fails at CreateNew and stays, so the folder holds f.txt and it.
    EXPECT_EQ(entries(dir.path()), 2u);
    // A missing parent folder fails the same way.
    EXPECT_ERROR_QX(WriteFileReplacing(dir.file("none/f"), [](const std::string&) {}),
                    "TFileQX.CreateNew. FileName=" + dir.file("none/f"));
}

TEST(Sys, TempFilesAndErrorTexts) {
    WStr a = MakeTempFileName();
    WStr b = MakeTempFileName();
    EXPECT_NE(a, b);
    EXPECT_TRUE(os::fileExists(os::toUtf8(a)));
    // MakeTempFileName creates the file as well as naming it, a different one each call, named
    // from "tlv".
    EXPECT_EQ(FileNameQX(a).substr(0, 3), u"tlv");
    os::deleteFile(os::toUtf8(a));
    os::deleteFile(os::toUtf8(b));
    EXPECT_FALSE(SystemErrorText(2).empty());
    // An unknown system error code gives empty text.
    EXPECT_EQ(SystemErrorText(987654), u"");
}
