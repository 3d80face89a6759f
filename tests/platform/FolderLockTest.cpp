#include "platform/FolderLock.h"

#include "support/Process.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Takes the lock of the folder args[0], says "y" in the file args[2] (or "n" and the result), and
// holds it until the file args[1] exists.
TOLVARIN_CHILD(holdFolderLock) {
    os::FolderLock lock;
    const os::FolderLockResult result = lock.acquire(args.at(0), 0);
    MakeFile(args.at(2), result == os::FolderLockResult::Acquired
                             ? "y"
                             : "n " + std::to_string(static_cast<int>(result)));
    if (result != os::FolderLockResult::Acquired) return 1;
    return WaitForFile(args.at(1), 600000) ? 0 : 2;
}

// Another program holding the lock of a folder until release().
class Holder {
    TempDir rendezvous;

public:
    Process child;
    ::testing::AssertionResult start(const std::string& folder) {
        const std::string ready = rendezvous.file("ready");
        if (!StartChild(child, "holdFolderLock", {folder, rendezvous.file("release"), ready}))
            return ::testing::AssertionFailure() << "the holder did not start";
        const std::optional<std::string> said = WaitForFileBytes(ready);
        if (!said || *said != "y") return ::testing::AssertionFailure() << "the holder did not get the lock";
        return ::testing::AssertionSuccess();
    }
    void release() { MakeFile(rendezvous.file("release")); }
};

}  // namespace

// One holder at a time, whatever the program; the waiter gets the lock once the holder lets go or
// is killed, and nothing is written into the folder for it.
TEST(FolderLock, OneHolderAtATimeAndNothingWrittenInTheFolder) {
    TempDir folder;
    for (bool kill : {false, true}) {
        Holder other;
        ASSERT_TRUE(other.start(folder.path()));
        os::FolderLock lock;
        EXPECT_EQ(lock.acquire(folder.path(), 0), os::FolderLockResult::Busy) << "no wait";
        EXPECT_EQ(lock.acquire(folder.path(), 100), os::FolderLockResult::Busy) << "a bounded wait";
        EXPECT_FALSE(lock.held());
        if (kill) {
            other.child.kill();
            EXPECT_EQ(other.child.wait(), -1);
        } else {
            other.release();
        }
        EXPECT_EQ(lock.acquire(folder.path(), 60000), os::FolderLockResult::Acquired);
        EXPECT_TRUE(lock.held());
        if (!kill) {
            EXPECT_EQ(other.child.wait(), 0);
        }
        lock.release();
        EXPECT_FALSE(lock.held());
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(FolderLock, WhatIsNoFolderCannotBeLocked) {
    TempDir dir;
    dir.write("file", "x");
    const struct {
        const char* name;
        int error;
    } cases[] = {{"missing", ENOENT}, {"file", ENOTDIR}};
    for (const auto& c : cases) {
        os::FolderLock lock;
        EXPECT_EQ(lock.acquire(dir.file(c.name), 0), os::FolderLockResult::Failed) << c.name;
        EXPECT_EQ(lock.error(), c.error) << c.name;
        EXPECT_FALSE(lock.held()) << c.name;
    }
}

#ifndef _WIN32
// Two users: a user who may only read the folder meets the lock of its owner, and takes it once the
// owner lets go.
TEST(FolderLock, AnotherUserWhoMayReadTheFolderMeetsTheSameLock) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run a part of the test as the user nobody";
    TempDir folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const auto asNobody = [&folder] {
        return RunForked([&folder] {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 10;
            os::FolderLock lock;
            switch (lock.acquire(folder.path(), 0)) {
            case os::FolderLockResult::Acquired:
                return 0;
            case os::FolderLockResult::Busy:
                return 1;
            case os::FolderLockResult::Failed:
                return 20 + lock.error() % 50;
            }
            return 3;
        });
    };
    os::FolderLock owner;
    ASSERT_EQ(owner.acquire(folder.path(), 0), os::FolderLockResult::Acquired);
    EXPECT_EQ(asNobody(), 1) << "busy while the owner holds it";
    owner.release();
    EXPECT_EQ(asNobody(), 0);
}
#endif
