#include "platform/WorkFiles.h"

#include "platform/FsPath.h"
#include "platform/Path.h"
#include "support/Process.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <tuple>
#ifdef _WIN32
#include "platform/CodePage.h"
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using testsys::modeOf;

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(os::fsPath(folder)))
        out.push_back(os::fromFsPath(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
}

std::string filename(const std::string& path) {
    return os::fromFsPath(os::fsPath(path).filename());
}

// The permission bits of a private work file or folder: the user's alone on POSIX; on Windows,
// which keeps only a read-only mark, a writable one (the folder's access list decides who else).
#ifdef _WIN32
constexpr unsigned kPrivateFile = 0666, kPrivateFolder = 0666;
#else
constexpr unsigned kPrivateFile = 0600, kPrivateFolder = 0700;
#endif

}  // namespace

TEST(WorkFiles, WorkNames) {
    for (const char* name : {".tolvarin-abc123", ".tolvarin-ZZZZZZ"})
        EXPECT_TRUE(os::isWorkName(name)) << name;
    for (const char* name :
         {".tolvarin-abc12", ".tolvarin-abc1234", ".tolvarin-abc.12", "tolvarin-abc123", "a.pkg"})
        EXPECT_FALSE(os::isWorkName(name)) << name;
}

// A new work file never goes through what stands at its name: a link, a hard link, a file.
// (Links where the system makes them: Windows only with a privilege, Wine not at all.)
TEST(WorkFiles, ANewFileNeverOpensWhatStandsAtItsName) {
    TempDir dir, outside;
    const std::string victim = outside.write("notes.txt", "mine");
    std::vector<std::string> standing{victim};
    if (testsys::symlinkTo(victim, dir.file("link"))) standing.push_back(dir.file("link"));
    if (testsys::hardLink(victim, dir.file("hard"))) standing.push_back(dir.file("hard"));
    if (testsys::symlinkTo(outside.file("none"), dir.file("dangling"))) standing.push_back(dir.file("dangling"));
    for (const std::string& path : standing) {
        os::File f;
        EXPECT_FALSE(f.open(path, os::Access::ReadWrite, os::Disposition::CreateNew)) << path;
    }
    EXPECT_EQ(TempDir::read(victim), "mine");
    EXPECT_FALSE(fs::exists(os::fsPath(outside.file("none"))));

    os::File f;
    const std::string work = os::createWorkFile(dir.path(), f);
    ASSERT_FALSE(work.empty());
    EXPECT_TRUE(os::isWorkName(filename(work)));
    EXPECT_EQ(modeOf(work), kPrivateFile) << "the user's own until it is put in place";
    EXPECT_EQ(f.write("x", 1), 1);
}

TEST(WorkFiles, ReplacementTargetFollowsLinksToAFile) {
    TempDir dir, outside;
    const std::string real = outside.write("real.txt", "x");
    if (!testsys::symlinkTo(real, dir.file("one"))) GTEST_SKIP() << "this system makes no symbolic links here";
    ASSERT_TRUE(testsys::symlinkTo(dir.file("one"), dir.file("two")));
    ASSERT_TRUE(testsys::symlinkTo(outside.file("none"), dir.file("dangling")));
    fs::create_directory(os::fsPath(outside.file("folder")));
    ASSERT_TRUE(testsys::symlinkTo(outside.file("folder"), dir.file("folder")));
    EXPECT_EQ(os::replacementTarget(dir.file("two")), os::fromFsPath(fs::canonical(os::fsPath(real))));
    EXPECT_EQ(os::replacementTarget(dir.file("dangling")), dir.file("dangling"))
        << "a link to nothing is replaced itself";
    EXPECT_EQ(os::replacementTarget(dir.file("folder")), dir.file("folder"));
    EXPECT_EQ(os::replacementTarget(dir.file("plain")), dir.file("plain"));
}

// The kept mode: any the user gave on POSIX; on Windows the one permission it keeps, writable
// here (a file marked read-only is not replaced at all).
TEST(WorkFiles, PublishedFileTakesTheGivenModeAndTheTargetsPlace) {
#ifdef _WIN32
    const unsigned given = 0666;
#else
    const unsigned given = 0640;
#endif
    TempDir dir;
    const std::string target = dir.write("t.txt", "old");
    testsys::setMode(target, given);
    os::WorkFolder work;
    ASSERT_TRUE(work.create(dir.path()));
    EXPECT_EQ(modeOf(work.path()), kPrivateFolder);
    const std::string temp = work.path() + "/t.txt";
    std::ofstream(os::fsPath(temp)) << "new";
    EXPECT_EQ(os::keptMode(target), given);
    bool renamed = false;
    ASSERT_TRUE(os::publishFile(temp, target, os::keptMode(target), renamed));
    EXPECT_TRUE(renamed);
    EXPECT_EQ(TempDir::read(target), "new");
    EXPECT_EQ(modeOf(target), given);
    EXPECT_EQ(os::keptMode(dir.file("new.txt")), testsys::newFileMode());
}

// A replacement under holds: the writer's own hold and a reader's stay with the replaced file,
// which they keep reading whole, on both systems (Windows moves a held file aside first). On
// Windows an open that does not share deletion, as another program's may, keeps the file in place:
// the replacement fails as locked and the file stays.
TEST(WorkFiles, AReplacementLeavesHoldersTheFileTheyHold) {
    TempDir dir;
    const std::string target = dir.write("t.txt", "old");
    os::File claim, reader;
    ASSERT_TRUE(claim.open(target, os::Access::ReadWrite));
    ASSERT_TRUE(reader.open(target, os::Access::Read));
    os::WorkFolder work;
    ASSERT_TRUE(work.create(dir.path()));
    const std::string temp = work.path() + "/t.txt";
    std::ofstream(os::fsPath(temp)) << "new";
    bool renamed = false;
    ASSERT_TRUE(os::publishFile(temp, target, os::keptMode(target), renamed));
    EXPECT_TRUE(renamed);
    EXPECT_EQ(TempDir::read(target), "new");
    char buf[8] = {};
    EXPECT_EQ(reader.read(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf), "old");
    EXPECT_EQ(RunChild("openFileForWriting", {target}), 1) << "the writer's hold stayed with the replaced file";
    claim.close();
    reader.close();
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{filename(work.path()), "t.txt"}))
        << "the replaced file is gone";
#ifdef _WIN32
    std::wstring wide;
    for (char16_t c : os::fromUtf8(target))
        wide.push_back(c == u'/' ? L'\\' : static_cast<wchar_t>(c));
    HANDLE other = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    std::ofstream(os::fsPath(temp)) << "newer";
    EXPECT_FALSE(os::publishFile(temp, target, os::keptMode(target), renamed));
    EXPECT_EQ(os::lastError(), os::kLockedError);
    EXPECT_FALSE(renamed);
    CloseHandle(other);
    EXPECT_EQ(TempDir::read(target), "new");
#endif
}

// The clean-up takes work files and folders and the given old names, and nothing else: not what a
// live writer holds, not links, not a file with a second name, not another user's naming.
TEST(WorkFiles, LeftoversGoUnlessHeldLinkedOrForeign) {
    TempDir dir, outside;
    const std::string victim = outside.write("victim", "keep");
    fs::create_directory(os::fsPath(outside.file("folder")));
    outside.write("folder/inside", "keep");

    // Left by killed runs.
    fs::create_directory(os::fsPath(dir.file(".tolvarin-Dead01")));
    dir.write(".tolvarin-Dead01/Orion.pkg", "half");
    dir.write(".tolvarin-dead02", "half");
    dir.write("Orion.pkg.saving", "half");
    dir.write("00000000.tmp", "half");
    // Not ours, or not to be taken (links where the system makes them).
    std::vector<std::string> kept{".tolvarin-toolong7", "Live.pkg.saving", "Orion.pkg", "folder.pkg.saving",
                                  "x.pkg.saving.bak"};
    dir.write("Orion.pkg", "package");
    dir.write(".tolvarin-toolong7", "other");
    dir.write("x.pkg.saving.bak", "other");
    fs::create_directory(os::fsPath(dir.file("folder.pkg.saving")));
    if (testsys::symlinkTo(outside.file("folder"), dir.file(".tolvarin-Link01"))) kept.push_back(".tolvarin-Link01");
    if (testsys::symlinkTo(victim, dir.file("00000000.TMP"))) kept.push_back("00000000.TMP");
    if (testsys::hardLink(victim, dir.file("Hard.pkg.saving"))) kept.push_back("Hard.pkg.saving");
    // Held by live writers.
    os::WorkFolder live;
    ASSERT_TRUE(live.create(dir.path()));
    os::File liveFile;
    const std::string liveWork = os::createWorkFile(dir.path(), liveFile);
    ASSERT_FALSE(liveWork.empty());
    os::File writer;
    ASSERT_TRUE(writer.open(dir.write("Live.pkg.saving", "writing"), os::Access::ReadWrite));

    EXPECT_EQ(os::removeLeftovers(dir.path(), {"*.pkg.saving", "00000000.tmp"}), 4);
    std::vector<std::string> expected = kept;
    expected.push_back(filename(live.path()));
    expected.push_back(filename(liveWork));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(dir.path()), expected);
    EXPECT_EQ(TempDir::read(victim), "keep");
    EXPECT_EQ(TempDir::read(outside.file("folder/inside")), "keep");

    // Once their writers are gone, they go too.
    liveFile.close();
    writer.close();
    EXPECT_EQ(os::removeLeftovers(dir.path(), {"*.pkg.saving"}), 2);
    EXPECT_TRUE(fs::exists(os::fsPath(live.path()))) << "the folder is still held";
}

// Held means held by any process: a writer in another process keeps the clean-up out.
// Makes a work folder in args[0] and holds it until the file args[2] exists; writes "y" (or "n")
// to args[1] once it holds it.
TOLVARIN_CHILD(holdWorkFolder) {
    {
        os::WorkFolder work;
        const bool ok = work.create(args.at(0));
        MakeFile(args.at(1), ok ? "y" : "n");
        WaitForFile(args.at(2), 120000);
    }
    return 0;
}

// 0 when args[0] cannot be opened for writing (held), 1 when it can.
TOLVARIN_CHILD(openFileForWriting) {
    os::File f;
    return f.open(args.at(0), os::Access::ReadWrite) ? 1 : 0;
}

TEST(WorkFiles, AWorkFolderOfAnotherProcessIsLeftAlone) {
    TempDir dir, rendezvous;
    Process child;
    ASSERT_TRUE(StartChild(child, "holdWorkFolder", {dir.path(), rendezvous.file("ready"), rendezvous.file("done")}));
    ASSERT_TRUE(WaitForFile(rendezvous.file("ready")));
    ASSERT_EQ(TempDir::read(rendezvous.file("ready")), "y");
    EXPECT_EQ(os::removeLeftovers(dir.path()), 0);
    EXPECT_EQ(names(dir.path()).size(), 1u);
    MakeFile(rendezvous.file("done"));
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(names(dir.path()).size(), 0u) << "the writer removed its folder at its end";
}

TEST(WorkFiles, OldUnheldNamesWaitForTheirAge) {
    TempDir dir;
    dir.write("tlvAbc123", "x");
    fs::create_directory(os::fsPath(dir.file("tlvquest-Abc123")));
    EXPECT_EQ(os::removeLeftovers(dir.path(), {"tlv??????", "tlvquest-??????/"}, 3600), 0);
    const int64_t old = static_cast<int64_t>(std::time(nullptr)) - 2 * 3600;
    ASSERT_TRUE(testsys::setModifiedTime(dir.file("tlvAbc123"), old));
    ASSERT_TRUE(testsys::setModifiedTime(dir.file("tlvquest-Abc123"), old));
    EXPECT_EQ(os::removeLeftovers(dir.path(), {"tlv??????", "tlvquest-??????/"}, 3600), 2);
    EXPECT_TRUE(names(dir.path()).empty());
}

// A new file takes its name only where nothing stands: a file, a folder, a link (even one that
// leads nowhere) at the name stays as it was, the call fails with EEXIST, and the work file stays.
// Both ways (publishNewFile with its mode and flush, placeNewFile while the writer still holds
// the work file) and on both systems.
TEST(WorkFiles, ANewFileTakesOnlyAFreeName) {
    TempDir dir, outside;
    dir.write("file", "mine");
    fs::create_directory(os::fsPath(dir.file("folder")));
    std::vector<std::string> taken{"file", "folder"};
    if (testsys::symlinkTo(outside.file("none"), dir.file("dangling"))) taken.push_back("dangling");
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "placeNewFile, held" : "publishNewFile");
        const auto place = [&](const std::string& name) {
            os::File out;
            const std::string temp = os::createWorkFile(dir.path(), out);
            EXPECT_FALSE(temp.empty());
            EXPECT_EQ(out.write("new", 3), 3);
            if (!held) out.close();
            const bool placed = held ? os::placeNewFile(temp, dir.file(name))
                                     : os::publishNewFile(temp, dir.file(name), testsys::newFileMode());
            const int error = os::lastError();
            out.close();
            return std::make_tuple(placed, error, temp);
        };
        for (const std::string& name : taken) {
            const auto [placed, error, temp] = place(name);
            EXPECT_FALSE(placed) << name;
            EXPECT_EQ(error, EEXIST) << name;
            EXPECT_TRUE(os::fileExists(temp)) << "the work file stays for its writer to remove";
            os::deleteFile(temp);
        }
        EXPECT_EQ(TempDir::read(dir.file("file")), "mine");
        EXPECT_TRUE(os::folderExists(dir.file("folder")));
        EXPECT_FALSE(fs::exists(os::fsPath(outside.file("none")))) << "nothing written through the link";

        const std::string name = held ? "held.txt" : "new.txt";
        const auto [placed, error, temp] = place(name);
        EXPECT_TRUE(placed) << error;
        EXPECT_EQ(TempDir::read(dir.file(name)), "new");
        EXPECT_FALSE(os::fileExists(temp));
        if (!held) {
            EXPECT_EQ(modeOf(dir.file(name)), testsys::newFileMode());
        }
    }
    EXPECT_TRUE(os::syncFileSystem(dir.path()));
    EXPECT_FALSE(os::syncFileSystem(dir.file("none/none")));
}
