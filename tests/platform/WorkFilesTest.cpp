#include "platform/WorkFiles.h"

#include "platform/FsPath.h"
#include "platform/Path.h"
#include "support/Process.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <tuple>
#ifdef _WIN32
#include "platform/CodePage.h"
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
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

// The file inside a work folder that proves it Tolvarin's.
const char kMarker[] = ".tolvarin-work";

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

// A replacement is the writer's file: it keeps the set-user-ID bit only where the writer owns the
// replaced file, and the set-group-ID bit only where owner and group stay too, whether the mode
// comes from keptMode or is given. Root writing over a user's set-user-ID program must not leave
// one that runs as root.
TEST(WorkFiles, SetIdBitsStayOnlyWithTheOwner) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps no set-user-ID or set-group-ID bits";
#else
    if (geteuid() != 0) GTEST_SKIP() << "writing over another user's file needs root";
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        unsigned mode, kept;
    };
    const Case cases[] = {
        {"a user's set-user-ID file", 1000, 1000, 04755, 0755},
        {"a user's set-group-ID file", 1000, 1000, 02755, 0755},
        {"the writer's file of another group", 0, 1000, 06755, 04755},
        {"the writer's own", 0, 0, 06755, 06755},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (const bool given : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (given ? ", mode given" : ", keptMode"));
            const std::string target = dir.write("program", "old");
            ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
            os::WorkFolder work;
            ASSERT_TRUE(work.create(dir.path()));
            const std::string temp = work.path() + "/program";
            std::ofstream(temp) << "new";
            bool renamed = false;
            ASSERT_TRUE(os::publishFile(temp, target, given ? c.mode : os::keptMode(target), renamed));
            EXPECT_EQ(TempDir::read(target), "new");
            EXPECT_EQ(modeOf(target), c.kept);
        }
    }
#endif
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

// The clean-up takes the work folders that killed writers left, proven by their marker, and
// nothing else: not what a live writer holds, not a work file lying loose, not a link, not a folder
// of a work name that lacks the proof (the user's, a copy, one whose marker is a link, a pipe, too
// large or of another folder). What stays for want of proof is reported.
TEST(WorkFiles, OnlyProvenUnheldWorkFoldersGo) {
    TempDir dir, outside;
    const std::string victim = outside.write("victim", "keep");
    fs::create_directory(os::fsPath(outside.file("folder")));
    outside.write("folder/inside", "keep");

    // Left by killed writers: with a link inside (removed as a name) and a nested writer's folder.
    const std::string dead = testsys::leaveWorkFolder(dir.path(), {{"Orion.pkg", "half"}});
    ASSERT_FALSE(dead.empty());
    testsys::symlinkTo(victim, dead + "/link");
    testsys::symlinkTo(outside.file("folder"), dead + "/folderLink");
    ASSERT_FALSE(testsys::leaveWorkFolder(dead, {{"entry", "half"}}).empty());
    const std::string bare = testsys::leaveWorkFolder(dir.path());
    ASSERT_FALSE(bare.empty());

    // Not provably ours (links where the system makes them).
    struct Kept {
        const char* name;
        std::function<bool(const std::string& path)> make;
    };
    const std::string marker = std::string("/") + kMarker;
    const std::string model = testsys::leaveWorkFolder(outside.path(), {{"Orion.pkg", "half"}});
    ASSERT_FALSE(model.empty());
    const auto copyOfModel = [&](const std::string& path) {
        fs::copy(os::fsPath(model), os::fsPath(path), fs::copy_options::recursive);
        return true;
    };
    const auto folderWithMarker = [&](const std::string& bytes) {
        return [bytes](const std::string& path) {
            fs::create_directory(os::fsPath(path));
            std::ofstream(os::fsPath(path + "/" + kMarker), std::ios::binary) << bytes;
            return true;
        };
    };
    const std::vector<Kept> table{
        {".tolvarin-File01",
         [](const std::string& path) {
             std::ofstream(os::fsPath(path)) << "loose";
             return true;
         }},
        {".tolvarin-backup", [](const std::string& path) { return fs::create_directories(os::fsPath(path + "/deep")); }},
        {".tolvarin-Copy01", copyOfModel},
        {".tolvarin-Empty1", folderWithMarker("")},
        {".tolvarin-Link01", [&](const std::string& path) { return testsys::symlinkTo(model, path); }},
        {".tolvarin-Link02",
         [&](const std::string& path) {
             fs::create_directory(os::fsPath(path));
             if (testsys::symlinkTo(model + marker, path + marker)) return true;
             fs::remove(os::fsPath(path));  // no links here (Windows without the right to make them)
             return false;
         }},
#ifndef _WIN32
        {".tolvarin-Fifo01",
         [&](const std::string& path) {
             fs::create_directory(os::fsPath(path));
             return mkfifo((path + marker).c_str(), 0600) == 0;
         }},
#endif
    };
    std::vector<std::string> kept;
    for (const Kept& k : table)
        if (k.make(dir.file(k.name))) kept.push_back(k.name);
    fs::rename(os::fsPath(model), os::fsPath(dir.file(".tolvarin-Moved1")));
    // Held by live writers.
    os::WorkFolder live;
    ASSERT_TRUE(live.create(dir.path()));
    os::File liveFile;
    const std::string liveWork = os::createWorkFile(live.path(), liveFile);
    ASSERT_FALSE(liveWork.empty());

    std::vector<std::string> leftAlone;
    EXPECT_EQ(os::removeLeftovers(dir.path(), &leftAlone), 2);
    std::vector<std::string> expected = kept;
    expected.push_back(".tolvarin-Moved1");  // the model renamed: its marker names its old name
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> reported;
    for (const std::string& path : leftAlone)
        reported.push_back(filename(path));
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, expected) << "what stays for want of proof is reported, and nothing else";
    expected.push_back(filename(live.path()));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(dir.path()), expected);
    EXPECT_EQ(TempDir::read(victim), "keep");
    EXPECT_EQ(TempDir::read(outside.file("folder/inside")), "keep");
    EXPECT_TRUE(fs::exists(os::fsPath(dir.file(".tolvarin-backup/deep"))));

    // Once its writer is gone, the live one goes too.
    liveFile.close();
    EXPECT_EQ(os::removeLeftovers(dir.path()), 0) << "the folder is still held";
}

// A work folder carries its marker from its making; a failed making leaves nothing; the writer's
// own end removes the whole tree it made, nested folders too, and no link's target.
TEST(WorkFiles, AWorkFolderIsProvenFromItsMakingAndGoesWhole) {
    TempDir dir, outside;
    const std::string victim = outside.write("victim", "keep");
    std::string path;
    {
        os::WorkFolder work;
        ASSERT_TRUE(work.create(dir.path()));
        path = work.path();
        EXPECT_EQ(names(path), std::vector<std::string>{kMarker});
        EXPECT_FALSE(os::isWorkName(kMarker));
        EXPECT_LE(TempDir::read(path + "/" + kMarker).size(), 256u);
        fs::create_directories(os::fsPath(path + "/sub/deeper"));
        std::ofstream(os::fsPath(path + "/sub/deeper/file")) << "x";
        testsys::symlinkTo(victim, path + "/sub/link");
        os::WorkFolder nested;
        ASSERT_TRUE(nested.create(path));
        std::ofstream(os::fsPath(nested.path() + "/file")) << "x";
        EXPECT_EQ(os::removeLeftovers(dir.path()), 0) << "held";
        EXPECT_EQ(os::removeLeftovers(path), 0) << "held";
    }
    EXPECT_FALSE(fs::exists(os::fsPath(path)));
    EXPECT_EQ(TempDir::read(victim), "keep");

    os::WorkFolder none;
    EXPECT_FALSE(none.create(dir.file("missing")));
    EXPECT_TRUE(none.path().empty());
    EXPECT_TRUE(names(dir.path()).empty());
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
