/*
 * Checks os::File: which of Read, ReadKeep and ReadWrite can be open at once, in one process and
 * across fork; that a reader keeps a file replaced by rename and a waiting writer gets the
 * replacement; and how read-only files, CreateAlways, letter case, folders and pipes are handled.
 * Forked children report through their exit code.
 */
#include "platform/File.h"
#include "platform/Path.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Opens path with access in a child process: 1 when it opened, 0 when it did not.
int openInChild(const std::string& path, os::Access access) {
    // The child exits with 1 when it opened, 0 when refused with kLockedError, and 2 on any other
    // failure; _exit leaves the parent's test state alone, and a child that did not exit normally
    // gives -1.
    const pid_t pid = fork();
    if (pid == 0) {
        os::File f;
        _exit(f.open(path, access) ? 1 : f.error() == os::kLockedError ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(File, ReadersShareWithEveryoneWritersExcludeWritersAndKeepers) {
    using os::Access;
    // Read shares with every mode; ReadKeep refuses ReadWrite; ReadWrite refuses ReadKeep and
    // ReadWrite but still admits Read.
    struct Case {
        Access held, second;
        bool opens;
    } cases[] = {
        {Access::Read, Access::Read, true},
        {Access::Read, Access::ReadKeep, true},
        {Access::Read, Access::ReadWrite, true},
        {Access::ReadKeep, Access::Read, true},
        {Access::ReadKeep, Access::ReadKeep, true},
        {Access::ReadKeep, Access::ReadWrite, false},
        {Access::ReadWrite, Access::Read, true},
        {Access::ReadWrite, Access::ReadKeep, false},
        {Access::ReadWrite, Access::ReadWrite, false},
    };
    TempDir dir;
    const std::string path = dir.write("a.bin", "hello");
    for (const Case& c : cases) {
        const auto label = ::testing::Message() << "held " << int(c.held) << ", then " << int(c.second);
        os::File holder;
        ASSERT_TRUE(holder.open(path, c.held)) << label;
        // Another open in this process and one in another process meet the same locks.
        os::File second;
        EXPECT_EQ(second.open(path, c.second), c.opens) << label;
        if (!c.opens) EXPECT_EQ(second.error(), os::kLockedError) << label;
        // Closing the second file first leaves only the holder's lock for the child to meet.
        second.close();
        EXPECT_EQ(openInChild(path, c.second), c.opens ? 1 : 0) << label;
    }
}

TEST(File, AReaderKeepsTheFileItOpenedWhenAWriterReplacesIt) {
    TempDir dir;
    const std::string path = dir.write("list.txt", "old");
    os::File reader;
    ASSERT_TRUE(reader.open(path, os::Access::Read));
    {
        os::File writer;  // the writer claims the file, makes the new one and renames it over
        ASSERT_TRUE(writer.open(path, os::Access::ReadWrite));
        dir.write("list.new", "new!");
        ASSERT_TRUE(os::renameFile(dir.file("list.new"), path));
    }
    char buf[8] = {};
    // The reader still sees the three bytes it opened, while the path now names the new file.
    EXPECT_EQ(reader.read(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf), "old");
    EXPECT_EQ(TempDir::read(path), "new!");
}

TEST(File, AWaitingWriterGetsTheFileThatReplacedTheOneItWaitedFor) {
    TempDir dir;
    const std::string path = dir.write("pkg", "first");
    os::File first;
    ASSERT_TRUE(first.open(path, os::Access::ReadWrite));
    const pid_t pid = fork();
    if (pid == 0) {
        os::File second;
        // The child waits while the parent holds ReadWrite; it must end up reading the six bytes
        // of the file renamed over the path, not the one it waited for.
        if (!second.openWaiting(path, os::Access::ReadWrite, 20000)) _exit(2);
        char buf[16] = {};
        _exit(second.read(buf, sizeof buf) == 6 && std::string(buf) == "second" ? 0 : 1);
    }
    usleep(100 * 1000);  // the child is waiting by now (or starts after: the result is the same)
    dir.write("pkg.new", "second");
    ASSERT_TRUE(os::renameFile(dir.file("pkg.new"), path));
    first.close();
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "the second writer holds the replaced file, which nobody opens again";

    os::File held;
    // ReadKeep refuses ReadWrite, so the waiting open gives up and reports kLockedError.
    ASSERT_TRUE(held.open(path, os::Access::ReadKeep));
    os::File writer;
    EXPECT_FALSE(writer.openWaiting(path, os::Access::ReadWrite, 50)) << "gives up after its wait";
    EXPECT_EQ(writer.error(), os::kLockedError);
}

TEST(File, ReadOnlyFilesOpenForReading) {
    TempDir dir;
    const std::string path = dir.write("ro.txt", "data");
    // Permission 0444 makes the file read-only; fileReadOnly is false for a writable or missing
    // file, and Read and ReadKeep still open it.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(os::fileReadOnly(path));
    EXPECT_FALSE(os::fileReadOnly(dir.write("rw.txt", "data")));
    EXPECT_FALSE(os::fileReadOnly(dir.file("missing")));
    os::File f;
    EXPECT_TRUE(f.open(path, os::Access::Read));
    EXPECT_TRUE(f.open(path, os::Access::ReadKeep));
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
    // seek returns the new position: 0 from origin 0, and 4, the size, from origin 2.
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
    // A backslash separator and lower-case letters still find "Quest.PKG".
    EXPECT_TRUE(f.open(dir.path() + "\\quest.pkg", os::Access::Read));
}

TEST(File, OnlyRegularFilesOpenAndAPipeDoesNotStall) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    os::File f;
    // The FIFO is refused with EINVAL without blocking on a missing writer, and a folder with
    // EISDIR.
    EXPECT_FALSE(f.open(dir.file("pipe"), os::Access::Read));
    EXPECT_EQ(f.error(), EINVAL);
    EXPECT_FALSE(f.open(dir.path(), os::Access::Read));
    EXPECT_EQ(f.error(), EISDIR);
}
