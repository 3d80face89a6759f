// The Recycle Bin on Windows: a file goes there whole and leaves its place, and a failure leaves
// the file and says why. (The freedesktop trash of app/posix/Trash.cpp has its tests in
// TrashTest.cpp, on POSIX.)
#include "app/Trash.h"
#include "platform/File.h"
#include "platform/Path.h"

#include "support/TempDir.h"
#include "support/TrashProbe.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

TEST(Trash, AFileGoesToTheRecycleBinWhole) {
    TempDir dir;
    const TrashProbe trash(dir.path());
    for (const std::string name : {"q.pkg", "Квест с пробелом.pkg"}) {
        const std::string path = dir.write(name, "PKG " + name);
        ASSERT_TRUE(MoveToTrash(path)) << name << ": " << errno;
        EXPECT_EQ(os::standingAt(path), os::Standing::None) << name;
        EXPECT_TRUE(trash.Holds(name, "PKG " + name)) << name << " is not in " << trash.Files();
    }
    // A file below a given top folder goes the same way.
    const std::string path = dir.write("below.pkg", "x");
    EXPECT_TRUE(MoveToTrashOnVolume(path, dir.path()));
    EXPECT_EQ(os::standingAt(path), os::Standing::None);
}

TEST(Trash, AFailureLeavesTheFileAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<bool(const TempDir&)> move;
        int error;
    } cases[] = {
        {"no such file", [](const TempDir& d) { return MoveToTrash(d.file("missing.pkg")); }, ENOENT},
        {"a relative path", [](const TempDir&) { return MoveToTrash("q.pkg"); }, EINVAL},
        {"not below the top folder",
         [](const TempDir& d) { return MoveToTrashOnVolume(d.file("q.pkg"), d.file("elsewhere")); }, EXDEV},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("q.pkg", "kept");
        errno = 0;
        EXPECT_FALSE(c.move(dir)) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
        EXPECT_EQ(TempDir::read(dir.file("q.pkg")), "kept") << c.what;
    }
}
