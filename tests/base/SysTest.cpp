#include "base/QX_Sys.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "support/Expect.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

size_t entries(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(Sys, WriteFileReplacingSwapsInTheCompleteFile) {
    TempDir dir;
    const std::string file = dir.write("f.txt", "old");
    chmod(file.c_str(), 0600);
    WriteFileReplacing(file, [&file](const std::string& temp) {
        EXPECT_EQ(fs::path(temp).filename().string().rfind("f.txt.", 0), 0u) << temp;
        EXPECT_EQ(fs::path(temp).parent_path(), fs::path(file).parent_path());
        std::ofstream(temp) << "new";
    });
    EXPECT_EQ(TempDir::read(file), "new");
    EXPECT_EQ(entries(dir.path()), 1u);
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "an ordinary file's permissions, not the temporary file's";
}

TEST(Sys, WriteFileReplacingKeepsTheOldFileOnFailure) {
    TempDir dir;
    const std::string file = dir.write("f.txt", "old");
    EXPECT_ERROR_QX(WriteFileReplacing(file,
                                       [](const std::string& temp) {
                                           std::ofstream(temp) << "half";
                                           RaiseQX("write failed");
                                       }),
                    "write failed");
    EXPECT_EQ(TempDir::read(file), "old");
    EXPECT_EQ(entries(dir.path()), 1u) << "the temporary file is removed";

    fs::create_directory(dir.file("folder"));
    EXPECT_ERROR_QX(WriteFileReplacing(dir.file("folder"), [](const std::string&) {}),
                    "TFileQX.CreateNew. FileName=" + dir.file("folder"));
    EXPECT_EQ(entries(dir.path()), 2u);
    EXPECT_ERROR_QX(WriteFileReplacing(dir.file("none/f"), [](const std::string&) {}),
                    "TFileQX.CreateNew. FileName=" + dir.file("none/f"));
}

TEST(Sys, TempFilesAndErrorTexts) {
    WStr a = MakeTempFileName();
    WStr b = MakeTempFileName();
    EXPECT_NE(a, b);
    EXPECT_TRUE(os::fileExists(os::toUtf8(a)));
    EXPECT_EQ(FileNameQX(a).substr(0, 3), u"tlv");
    os::deleteFile(os::toUtf8(a));
    os::deleteFile(os::toUtf8(b));
    EXPECT_FALSE(SystemErrorText(2).empty());
    EXPECT_EQ(SystemErrorText(987654), u"");
}
