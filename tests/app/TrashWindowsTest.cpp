// The Recycle Bin on Windows: a file goes there whole and leaves its place, and a failure leaves
// the file and says why. (The freedesktop trash of app/posix/Trash.cpp has its tests in
// TrashTest.cpp, on POSIX.)
#include "app/Trash.h"
#include "platform/File.h"
#include "platform/Path.h"

#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Under Wine the Recycle Bin is the host's freedesktop trash of $XDG_DATA_HOME: the folder where
// a trashed file lands, on drive Z:, made ready (Wine makes the trash's own folders only); "" on
// Windows itself.
std::string wineTrashFiles() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return {};
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data || data[0] != '/') return {};
    const std::string folder = std::string("Z:") + data;
    os::createPrivateFolders(folder);
    return folder + "/Trash/files";
}

}  // namespace

TEST(Trash, AFileGoesToTheRecycleBinWhole) {
    TempDir dir;
    const std::string trash = wineTrashFiles();
    for (const std::string name : {"q.pkg", "Квест с пробелом.pkg"}) {
        const std::string path = dir.write(name, "PKG " + name);
        ASSERT_TRUE(MoveToTrash(path)) << name << ": " << errno;
        EXPECT_EQ(os::standingAt(path), os::Standing::None) << name;
        if (!trash.empty()) {
            // Wine's trash keeps the name, with a number after it when the name is taken.
            const std::vector<std::string> there = os::listFiles(trash, name + "*");
            bool found = false;
            for (const std::string& trashed : there)
                found = found || TempDir::read(trash + "/" + trashed) == "PKG " + name;
            EXPECT_TRUE(found) << name << " is not in " << trash;
        }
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
