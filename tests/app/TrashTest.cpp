// The desktop trash: the user's own for a file on the home disk, the disk's own (its top folder's
// .Trash/$uid or .Trash-$uid) for a file elsewhere, and a cause for every failure.
#include "app/Trash.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Trash folders carry the numeric user id, as in .Trash-1000 for uid 1000.
const std::string kUid = std::to_string(::getuid());

// The user's data folder is the test's own while it lives.
class DataFolder {
public:
    // Saves XDG_DATA_HOME and points it at data/ inside the temporary folder, so the home trash
    // becomes data/Trash below it.
    DataFolder() {
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) old_ = old;
        had_ = old != nullptr;
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    }
    // Restores the old value, or unsets it when there was none, so later tests see the environment
    // they started with.
    ~DataFolder() {
        if (had_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }
    TempDir dir;

private:
    std::string old_;
    bool had_ = false;
};

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the permission bits, with setuid, setgid and sticky (07777), of the path itself, and not
// of a link's target. Gives 0 when lstat fails.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(Trash, AFileOnAnotherDiskGoesToTheTrashOfItsTopFolder) {
    struct Case {
        const char* what;
        std::function<void(const std::string& top, const std::string& outside)> make;
        std::string trash;  // where the file goes, below top
    } cases[] = {
        {"no shared trash: the user's own is made", [](const std::string&, const std::string&) {},
         ".Trash-" + kUid},
        {"a shared trash with the sticky bit",
         [](const std::string& top, const std::string&) {
             // A shared .Trash with mode 01777 (writable by all, with the sticky bit) is used, and
             // the file goes to the subfolder named by the uid.
             fs::create_directory(top + "/.Trash");
             ::chmod((top + "/.Trash").c_str(), 01777);
         },
         ".Trash/" + kUid},
        {"a shared trash without the sticky bit is not used",
         [](const std::string& top, const std::string&) {
             // The same folder at 0777, without the sticky bit, is passed over for .Trash-uid.
             fs::create_directory(top + "/.Trash");
             ::chmod((top + "/.Trash").c_str(), 0777);
         },
         ".Trash-" + kUid},
        {"a shared trash that is a link is not used",
         [](const std::string& top, const std::string& outside) {
             ::chmod(outside.c_str(), 01777);
             // A .Trash that is a link is not followed, even when its target has the sticky bit.
             fs::create_directory_symlink(outside, top + "/.Trash");
         },
         ".Trash-" + kUid},
        {"a user's trash that is a link is not used", [](const std::string& top, const std::string& outside) {
             // When .Trash-uid is a link too, no trash is left. The move fails with EPERM, and the
             // file stays.
             fs::create_directory_symlink(outside, top + "/.Trash-" + kUid);
         },
         ""},
    };
    for (const Case& c : cases) {
        TempDir top, outside;
        fs::create_directory(top.file("sub dir"));
        top.write("sub dir/q.pkg", "quest");
        c.make(top.path(), outside.path());
        // errno is cleared so that the EPERM check sees only what this move set.
        errno = 0;
        // The top folder is given explicitly, so the trash of that folder is used without needing
        // a second disk.
        const bool moved = MoveToTrashOnVolume(top.file("sub dir/q.pkg"), top.path());
        if (c.trash.empty()) {
            EXPECT_FALSE(moved) << c.what;
            EXPECT_EQ(errno, EPERM) << c.what;
            EXPECT_EQ(TempDir::read(top.file("sub dir/q.pkg")), "quest") << c.what;
            EXPECT_TRUE(fs::is_empty(outside.path())) << c.what << ": nothing made through the link";
            continue;
        }
        ASSERT_TRUE(moved) << c.what << ": " << std::strerror(errno);
        const std::string trash = top.file(c.trash);
        EXPECT_FALSE(fs::exists(top.file("sub dir/q.pkg"))) << c.what;
        EXPECT_EQ(TempDir::read(trash + "/files/q.pkg"), "quest") << c.what;
        const std::string info = TempDir::read(trash + "/info/q.pkg.trashinfo");
        // The info file starts with the header, then the path relative to top with its space
        // written as %20, then the deletion date, whose value is not compared.
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=sub%20dir/q.pkg\nDeletionDate=", 0), 0u)
            << c.what << ": the path relative to the top folder\n"
            << info;
        // The trash folder and its files and info folders are all mode 0700.
        for (const char* folder : {"", "/files", "/info"})
            EXPECT_EQ(modeOf(trash + folder), 0700u) << c.what << " " << folder;
        // Nothing is ever written through a link into outside.
        EXPECT_TRUE(fs::is_empty(outside.path())) << c.what;
    }
}

TEST(Trash, AFailureLeavesTheFileAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<bool(DataFolder& d)> move;
        int cause;
    } cases[] = {
        {"no such file", [](DataFolder& d) { return MoveToTrash(d.dir.file("missing.pkg")); }, ENOENT},
        {"the home trash is a file",
         [](DataFolder& d) {
             // A plain file named Trash in the data folder blocks the home trash, so the move
             // fails with ENOTDIR.
             fs::create_directory(d.dir.file("data"));
             d.dir.write("data/Trash", "a file");
             return MoveToTrash(d.dir.file("q.pkg"));
         },
         ENOTDIR},
        {"a file that is not below the top folder given",
         [](DataFolder& d) {
             fs::create_directory(d.dir.file("elsewhere"));
             // A top folder that does not contain the file is refused with EXDEV.
             return MoveToTrashOnVolume(d.dir.file("q.pkg"), d.dir.file("elsewhere"));
         },
         EXDEV},
    };
    for (const Case& c : cases) {
        DataFolder d;
        d.dir.write("q.pkg", "quest");
        errno = 0;
        EXPECT_FALSE(c.move(d)) << c.what;
        EXPECT_EQ(errno, c.cause) << c.what << ": " << std::strerror(errno);
        // Whatever the failure, the file keeps its contents and no info file is left behind.
        EXPECT_EQ(TempDir::read(d.dir.file("q.pkg")), "quest") << c.what;
        EXPECT_FALSE(fs::exists(d.dir.file("data/Trash/info/q.pkg.trashinfo"))) << c.what;
    }
}

TEST(Trash, MoveToTrashPicksTheTrashOfTheFilesDisk) {
    // A second disk: a memory file system mounted in a mount namespace of a forked copy, which
    // only a privileged user can make.
    DataFolder d;
    fs::create_directory(d.dir.file("disk"));
    const std::string disk = d.dir.file("disk");
    const int status = RunForked([&] {
        // The child makes its own mount namespace and marks / private throughout, so the tmpfs
        // mount stays invisible to the parent. Returning 77 means the setup could not be done.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        d.dir.write("disk/q.pkg", "far");
        // No top folder is given here, so MoveToTrash itself has to notice the file lies on the
        // tmpfs and use that disk's .Trash-uid.
        if (!MoveToTrash(disk + "/q.pkg")) return 1;
        if (TempDir::read(disk + "/.Trash-" + kUid + "/files/q.pkg") != "far") return 2;
        // The recorded path is relative to the tmpfs root: just q.pkg.
        if (TempDir::read(disk + "/.Trash-" + kUid + "/info/q.pkg.trashinfo").find("\nPath=q.pkg\n") ==
            std::string::npos)
            return 3;
        // The data folder is on the original disk, so a file there goes to the home trash.
        d.dir.write("near.pkg", "near");  // the home disk's file goes home
        if (!MoveToTrash(d.dir.file("near.pkg"))) return 4;
        if (TempDir::read(d.dir.file("data/Trash/files/near.pkg")) != "near") return 5;
        // Neither file is left in place, and the far file did not land in the home trash.
        return fs::exists(disk + "/q.pkg") || fs::exists(d.dir.file("data/Trash/files/q.pkg")) ? 6 : 0;
    });
    // 77 is the child's skip signal, because mounting needs privilege.
    if (status == 77) GTEST_SKIP() << "no second file system can be mounted here (needs root)";
    EXPECT_EQ(status, 0);
}

// A file this program trashed goes back to its old name, byte for byte, and its info file goes;
// a name taken again or a file no longer in the trash as it went in stops it, changing nothing.
TEST(TrashRestore, PutsBackOnlyTheFileItTookAndOnlyToAFreeName) {
    struct Case {
        const char* what;
        std::function<void(const TrashedFile&)> meanwhile;
        int error;  // 0: put back
    } cases[] = {
        {"nothing changed", [](const TrashedFile&) {}, 0},
        {"the name is taken again", [](const TrashedFile& t) { writeFile(t.Original, "another file"); },
         EEXIST},
        {"the trash was emptied", [](const TrashedFile& t) { fs::remove(t.File); }, ENOENT},
        {"another file stands in the trash under its name",
         [](const TrashedFile& t) {
             // The trashed copy is swapped for a longer, different file, and restore refuses it
             // with ENOENT as no longer the file it took.
             fs::remove(t.File);
             writeFile(t.File, "a longer file than the one trashed");
         },
         ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder data;
        TempDir folder;
        const std::string file = folder.file("a.pkg");
        writeFile(file, "the package");
        TrashedFile where;
        // MoveToTrashNoting records the original path, the trashed file and its info file, which
        // RestoreFromTrash needs to undo the move.
        ASSERT_TRUE(MoveToTrashNoting(file, where)) << std::strerror(errno);
        EXPECT_EQ(where.Original, file);
        EXPECT_EQ(where.File, data.dir.file("data/Trash/files/a.pkg"));
        EXPECT_EQ(where.Info, data.dir.file("data/Trash/info/a.pkg.trashinfo"));
        ASSERT_FALSE(fs::exists(file));
        c.meanwhile(where);
        // Snapshots of the name and of the trashed file are taken before restoring, so a refusal
        // can be shown to change neither.
        const std::string before = TempDir::read(file), trashed = TempDir::read(where.File);
        errno = 0;
        // errno is cleared so that the failing cases read only what RestoreFromTrash set.
        const bool restored = RestoreFromTrash(where);
        if (c.error == 0) {
            ASSERT_TRUE(restored) << std::strerror(errno);
            EXPECT_EQ(TempDir::read(file), "the package");
            EXPECT_FALSE(fs::exists(where.File));
            EXPECT_FALSE(fs::exists(where.Info)) << "a file manager would list it still";
        } else {
            EXPECT_FALSE(restored);
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(TempDir::read(file), before) << "the file at the name is left alone";
            EXPECT_EQ(TempDir::read(where.File), trashed) << "the trash is left alone";
            EXPECT_TRUE(fs::exists(where.Info)) << "the trash is left alone";
        }
    }
}
