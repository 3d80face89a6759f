#include "platform/WorkFiles.h"

#include "platform/Path.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(WorkFiles, WorkNames) {
    for (const char* name : {".tolvarin-abc123", ".tolvarin-ZZZZZZ"})
        EXPECT_TRUE(os::isWorkName(name)) << name;
    for (const char* name :
         {".tolvarin-abc12", ".tolvarin-abc1234", ".tolvarin-abc.12", "tolvarin-abc123", "a.pkg"})
        EXPECT_FALSE(os::isWorkName(name)) << name;
}

// A new work file never goes through what stands at its name: a link, a hard link, a file.
TEST(WorkFiles, ANewFileNeverOpensWhatStandsAtItsName) {
    TempDir dir, outside;
    const std::string victim = outside.write("notes.txt", "mine");
    const std::string link = dir.file("link"), hard = dir.file("hard");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(victim.c_str(), hard.c_str()), 0);
    const std::string dangling = dir.file("dangling");
    ASSERT_EQ(symlink(outside.file("none").c_str(), dangling.c_str()), 0);
    for (const std::string& path : {link, hard, dangling, victim}) {
        os::File f;
        EXPECT_FALSE(f.open(path, os::Access::ReadWrite, os::Disposition::CreateNew)) << path;
    }
    EXPECT_EQ(TempDir::read(victim), "mine");
    EXPECT_FALSE(fs::exists(outside.file("none")));

    os::File f;
    const std::string work = os::createWorkFile(dir.path(), f);
    ASSERT_FALSE(work.empty());
    EXPECT_TRUE(os::isWorkName(fs::path(work).filename().string()));
    EXPECT_EQ(modeOf(work), 0600u) << "the user's own until it is put in place";
    EXPECT_EQ(f.write("x", 1), 1);
}

TEST(WorkFiles, ReplacementTargetFollowsLinksToAFile) {
    TempDir dir, outside;
    const std::string real = outside.write("real.txt", "x");
    ASSERT_EQ(symlink(real.c_str(), dir.file("one").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("one").c_str(), dir.file("two").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("none").c_str(), dir.file("dangling").c_str()), 0);
    fs::create_directory(outside.file("folder"));
    ASSERT_EQ(symlink(outside.file("folder").c_str(), dir.file("folder").c_str()), 0);
    EXPECT_EQ(os::replacementTarget(dir.file("two")), fs::canonical(real).string());
    EXPECT_EQ(os::replacementTarget(dir.file("dangling")), dir.file("dangling"))
        << "a link to nothing is replaced itself";
    EXPECT_EQ(os::replacementTarget(dir.file("folder")), dir.file("folder"));
    EXPECT_EQ(os::replacementTarget(dir.file("plain")), dir.file("plain"));
}

TEST(WorkFiles, PublishedFileTakesTheGivenModeAndTheTargetsPlace) {
    TempDir dir;
    const std::string target = dir.write("t.txt", "old");
    chmod(target.c_str(), 0640);
    os::WorkFolder work;
    ASSERT_TRUE(work.create(dir.path()));
    EXPECT_EQ(modeOf(work.path()), 0700u);
    const std::string temp = work.path() + "/t.txt";
    std::ofstream(temp) << "new";
    EXPECT_EQ(os::keptMode(target), 0640u);
    bool renamed = false;
    ASSERT_TRUE(os::publishFile(temp, target, os::keptMode(target), renamed));
    EXPECT_TRUE(renamed);
    EXPECT_EQ(TempDir::read(target), "new");
    EXPECT_EQ(modeOf(target), 0640u);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(os::keptMode(dir.file("new.txt")), 0666u & ~mask);
}

// The clean-up takes work files and folders and the given old names, and nothing else: not what a
// live writer holds, not links, not a file with a second name, not another user's naming.
TEST(WorkFiles, LeftoversGoUnlessHeldLinkedOrForeign) {
    TempDir dir, outside;
    const std::string victim = outside.write("victim", "keep");
    fs::create_directory(outside.file("folder"));
    outside.write("folder/inside", "keep");

    // Left by killed runs.
    fs::create_directory(dir.file(".tolvarin-Dead01"));
    dir.write(".tolvarin-Dead01/Orion.pkg", "half");
    dir.write(".tolvarin-dead02", "half");
    dir.write("Orion.pkg.saving", "half");
    dir.write("00000000.tmp", "half");
    // Not ours, or not to be taken.
    dir.write("Orion.pkg", "package");
    dir.write(".tolvarin-toolong7", "other");
    dir.write("x.pkg.saving.bak", "other");
    fs::create_directory(dir.file("folder.pkg.saving"));
    ASSERT_EQ(symlink(outside.file("folder").c_str(), dir.file(".tolvarin-Link01").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), dir.file("00000000.TMP").c_str()), 0);
    ASSERT_EQ(::link(victim.c_str(), dir.file("Hard.pkg.saving").c_str()), 0);
    // Held by live writers.
    os::WorkFolder live;
    ASSERT_TRUE(live.create(dir.path()));
    os::File liveFile;
    const std::string liveWork = os::createWorkFile(dir.path(), liveFile);
    ASSERT_FALSE(liveWork.empty());
    os::File writer;
    ASSERT_TRUE(writer.open(dir.write("Live.pkg.saving", "writing"), os::Access::ReadWrite));

    EXPECT_EQ(os::removeLeftovers(dir.path(), {"*.pkg.saving", "00000000.tmp"}), 4);
    std::vector<std::string> expected{".tolvarin-Link01",
                                      ".tolvarin-toolong7",
                                      "00000000.TMP",
                                      "Hard.pkg.saving",
                                      "Live.pkg.saving",
                                      "Orion.pkg",
                                      "folder.pkg.saving",
                                      "x.pkg.saving.bak",
                                      fs::path(live.path()).filename().string(),
                                      fs::path(liveWork).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(dir.path()), expected);
    EXPECT_EQ(TempDir::read(victim), "keep");
    EXPECT_EQ(TempDir::read(outside.file("folder/inside")), "keep");

    // Once their writers are gone, they go too.
    liveFile.close();
    writer.close();
    EXPECT_EQ(os::removeLeftovers(dir.path(), {"*.pkg.saving"}), 2);
    EXPECT_TRUE(fs::exists(live.path())) << "the folder is still held";
}

// Held means held by any process: a writer in another process keeps the clean-up out.
TEST(WorkFiles, AWorkFolderOfAnotherProcessIsLeftAlone) {
    TempDir dir;
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        {
            os::WorkFolder work;
            char c = work.create(dir.path()) ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(done[0], &c, 1);
        }
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(os::removeLeftovers(dir.path()), 0);
    EXPECT_EQ(names(dir.path()).size(), 1u);
    (void)!write(done[1], &c, 1);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(names(dir.path()).size(), 0u) << "the writer removed its folder at its end";
}

TEST(WorkFiles, OldUnheldNamesWaitForTheirAge) {
    TempDir dir;
    dir.write("tlvAbc123", "x");
    fs::create_directory(dir.file("tlvquest-Abc123"));
    EXPECT_EQ(os::removeLeftovers(dir.path(), {"tlv??????", "tlvquest-??????/"}, 3600), 0);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(dir.file("tlvAbc123"), old);
    fs::last_write_time(dir.file("tlvquest-Abc123"), old);
    EXPECT_EQ(os::removeLeftovers(dir.path(), {"tlv??????", "tlvquest-??????/"}, 3600), 2);
    EXPECT_TRUE(names(dir.path()).empty());
}
