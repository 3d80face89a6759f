#include "platform/File.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(File, WriterExcludesWritersAndReadersButReadersShare) {
    TempDir dir;
    std::string path = dir.write("a.bin", "hello");
    os::File writer;
    ASSERT_TRUE(writer.open(path, os::Access::ReadWrite));
    os::File second;
    EXPECT_FALSE(second.open(path, os::Access::ReadWrite));
    EXPECT_NE(second.error(), 0);
    EXPECT_FALSE(second.open(path, os::Access::Read));
    writer.close();

    os::File r1, r2;
    ASSERT_TRUE(r1.open(path, os::Access::Read));
    EXPECT_TRUE(r2.open(path, os::Access::Read));
    EXPECT_FALSE(second.open(path, os::Access::ReadWrite));
}

TEST(File, AnotherProcessCannotOpenForWriting) {
    TempDir dir;
    std::string path = dir.write("a.bin", "hello");
    os::File writer;
    ASSERT_TRUE(writer.open(path, os::Access::ReadWrite));
    pid_t pid = fork();
    if (pid == 0) {
        os::File f;
        _exit(f.open(path, os::Access::ReadWrite) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child opened a file held for writing";
}

TEST(File, CreateEmptiesAndReadsStopAtTheEnd) {
    TempDir dir;
    std::string path = dir.write("a.bin", "0123456789");
    os::File f;
    ASSERT_TRUE(f.open(path, os::Access::ReadWrite, os::Disposition::CreateAlways));
    EXPECT_EQ(f.size(), 0);
    EXPECT_EQ(f.write("abcd", 4), 4);
    EXPECT_EQ(f.seek(0, 0), 0);
    char buf[10];
    EXPECT_EQ(f.read(buf, 10), 4);
    EXPECT_EQ(f.seek(0, 2), 4);
    EXPECT_FALSE(os::File().open(dir.file("missing"), os::Access::Read));
    EXPECT_FALSE(os::File().open(dir.path(), os::Access::Read)) << "a folder is no file";
}

TEST(File, NameLetterCaseIsIgnoredWhenNoExactMatchExists) {
    TempDir dir;
    dir.write("Quest.PKG", "x");
    os::File f;
    EXPECT_TRUE(f.open(dir.path() + "\\quest.pkg", os::Access::Read));
}

TEST(File, OnlyRegularFilesOpenAndAPipeDoesNotStall) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    os::File f;
    EXPECT_FALSE(f.open(dir.file("pipe"), os::Access::Read));
    EXPECT_EQ(f.error(), EINVAL);
    EXPECT_FALSE(f.open(dir.path(), os::Access::Read));
    EXPECT_EQ(f.error(), EISDIR);
}
