#include "platform/File.h"
#include "platform/Path.h"

#include "support/Process.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Opens args[0] with the access args[1]: 1 when it opened, 0 when it was locked, 2 otherwise.
TOLVARIN_CHILD(openFile) {
    os::File f;
    return f.open(args.at(0), static_cast<os::Access>(std::stoi(args.at(1)))) ? 1
           : f.error() == os::kLockedError                                     ? 0
                                                                               : 2;
}

// Opens args[0] in another process: 1 when it opened, 0 when it was locked.
int openInChild(const std::string& path, os::Access access) {
    return RunChild("openFile", {path, std::to_string(static_cast<int>(access))});
}

// Waits up to 20 s to open args[0] for writing, then reads it: 0 when it holds args[1], 1 when
// something else, 2 when it could not open it.
TOLVARIN_CHILD(waitAndRead) {
    os::File second;
    if (!second.openWaiting(args.at(0), os::Access::ReadWrite, 20000)) return 2;
    char buf[16] = {};
    return second.read(buf, sizeof buf) == static_cast<int64_t>(args.at(1).size()) && std::string(buf) == args.at(1)
               ? 0
               : 1;
}

}  // namespace

TEST(File, ReadersShareWithEveryoneWritersExcludeWritersAndKeepers) {
    using os::Access;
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
        if (!c.opens) {
            EXPECT_EQ(second.error(), os::kLockedError) << label;
        }
        second.close();
        EXPECT_EQ(openInChild(path, c.second), c.opens ? 1 : 0) << label;
    }
}

// POSIX replaces a file that a reader holds, and the reader keeps the old one; Windows replaces no
// file that anybody holds open, so there the writer's rename fails and the file stays.
TEST(File, AReaderKeepsTheFileItOpenedWhenAWriterReplacesIt) {
#ifdef _WIN32
    const bool replaces = false;
#else
    const bool replaces = true;
#endif
    TempDir dir;
    const std::string path = dir.write("list.txt", "old");
    os::File reader;
    ASSERT_TRUE(reader.open(path, os::Access::Read));
    {
        os::File writer;  // the writer claims the file, makes the new one and renames it over
        ASSERT_TRUE(writer.open(path, os::Access::ReadWrite));
        dir.write("list.new", "new!");
        EXPECT_EQ(os::renameFile(dir.file("list.new"), path), replaces);
        if (!replaces) {
            EXPECT_EQ(os::lastError(), EACCES);
        }
    }
    char buf[8] = {};
    EXPECT_EQ(reader.read(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf), "old");
    EXPECT_EQ(TempDir::read(path), replaces ? "new!" : "old");
}

// A writer that waits for the file gets the one at the name when the holder lets go: on POSIX the
// holder's replacement (the second writer's lock on the replaced file would hold a file nobody
// opens again); on Windows, where the held file cannot be replaced, the file as it was.
TEST(File, AWaitingWriterGetsTheFileThatReplacedTheOneItWaitedFor) {
#ifdef _WIN32
    const bool replaces = false;
#else
    const bool replaces = true;
#endif
    TempDir dir;
    const std::string path = dir.write("pkg", "first");
    os::File first;
    ASSERT_TRUE(first.open(path, os::Access::ReadWrite));
    Process child;
    ASSERT_TRUE(StartChild(child, "waitAndRead", {path, replaces ? "second" : "first"}));
    // The child is waiting by now (or starts after: the result is the same).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dir.write("pkg.new", "second");
    EXPECT_EQ(os::renameFile(dir.file("pkg.new"), path), replaces);
    first.close();
    EXPECT_EQ(child.wait(), 0) << (replaces ? "the second writer holds the replaced file, which nobody opens again"
                                            : "the second writer holds the file once the first let go");

    os::File held;
    ASSERT_TRUE(held.open(path, os::Access::ReadKeep));
    os::File writer;
    EXPECT_FALSE(writer.openWaiting(path, os::Access::ReadWrite, 50)) << "gives up after its wait";
    EXPECT_EQ(writer.error(), os::kLockedError);
}

TEST(File, ReadOnlyFilesOpenForReading) {
    TempDir dir;
    const std::string path = dir.write("ro.txt", "data");
    ASSERT_TRUE(testsys::setMode(path, 0444));
    EXPECT_TRUE(os::fileReadOnly(path));
    EXPECT_FALSE(os::fileReadOnly(dir.write("rw.txt", "data")));
    EXPECT_FALSE(os::fileReadOnly(dir.file("missing")));
    os::File f;
    EXPECT_TRUE(f.open(path, os::Access::Read));
    EXPECT_TRUE(f.open(path, os::Access::ReadKeep));
    f.close();
    testsys::setMode(path, 0644);
}

TEST(File, AnotherProcessCannotOpenForWriting) {
    TempDir dir;
    std::string path = dir.write("a.bin", "hello");
    os::File writer;
    ASSERT_TRUE(writer.open(path, os::Access::ReadWrite));
    EXPECT_EQ(openInChild(path, os::Access::ReadWrite), 0) << "the child opened a file held for writing";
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

// A named pipe on POSIX, the null device on Windows: neither is a file on a disk.
TEST(File, OnlyRegularFilesOpenAndAPipeDoesNotStall) {
    TempDir dir;
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = dir.file("pipe");
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
#endif
    os::File f;
    EXPECT_FALSE(f.open(device, os::Access::Read));
    EXPECT_EQ(f.error(), EINVAL);
    EXPECT_FALSE(f.open(dir.path(), os::Access::Read));
    EXPECT_EQ(f.error(), EISDIR);
}
