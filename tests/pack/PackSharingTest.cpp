// Two opens of one package in one process meet the system's sharing rules as two programs would:
// readers share, a writer excludes writers and keepers. A compaction replaces the package while a
// reader has it open, and the reader keeps reading the package it opened (on Windows, which
// replaces no open file, the held package is moved aside first).
#include "pack/QX_HsFile.h"

#include "PackFixture.h"
#include "platform/File.h"
#include "support/Expect.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace packtest;

namespace {

// A package with the packed entries "a" and "b".
std::string makePackage(TempDir& dir) {
    const std::string path = dir.file("q.pkg");
    TPackFileQX pack;
    EXPECT_TRUE(pack.CreateNew(W(path)));
    EXPECT_TRUE(pack.Root->File_Add(W(dir.write("src-a", "alpha")), u"a", 2));
    EXPECT_TRUE(pack.Root->File_Add(W(dir.write("src-b", "beta")), u"b", 2));
    EXPECT_TRUE(pack.Save());
    return path;
}

}  // namespace

TEST(PackSharing, TwoOpensInOneProcessFollowTheShareModes) {
    using os::Access;
    struct Case {
        Access held, second;
        bool opens;
    } cases[] = {
        {Access::Read, Access::Read, true},           {Access::Read, Access::ReadKeep, true},
        {Access::Read, Access::ReadWrite, true},      {Access::ReadKeep, Access::Read, true},
        {Access::ReadKeep, Access::ReadKeep, true},   {Access::ReadKeep, Access::ReadWrite, false},
        {Access::ReadWrite, Access::Read, true},      {Access::ReadWrite, Access::ReadKeep, false},
        {Access::ReadWrite, Access::ReadWrite, false},
    };
    TempDir dir;
    const std::string path = makePackage(dir);
    for (const Case& c : cases) {
        const auto label = ::testing::Message() << "held " << int(c.held) << ", then " << int(c.second);
        TPackFileQX first, second;
        ASSERT_TRUE(first.Open(W(path), c.held)) << label;
        if (c.opens) {
            EXPECT_TRUE(second.Open(W(path), c.second)) << label;
            EXPECT_EQ(readAll(second, u"b"), "beta") << label;
        } else {
            EXPECT_ERROR_QX(second.Open(W(path), c.second),
                            std::string(c.second == Access::ReadWrite ? "Error openning package file [READ|WRITE]:"
                                                                      : "Error openning package file [READ]:") +
                                path + " GLE=16");
        }
        EXPECT_EQ(readAll(first, u"a"), "alpha") << label;
    }
}

TEST(PackSharing, ACompactionWhileAReaderHasThePackageOpen) {
    TempDir dir;
    const std::string path = makePackage(dir);
    TPackFileQX reader, writer;
    ASSERT_TRUE(reader.Open(W(path), os::Access::Read));
    ASSERT_TRUE(writer.Open(W(path)));
    ASSERT_TRUE(writer.Root->Entry_Delete(u"a"));
    ASSERT_TRUE(writer.Save());
    EXPECT_TRUE(writer.SaveCompact());
    EXPECT_EQ(readAll(writer, u"b"), "beta") << "the writer reads the compacted package";
    EXPECT_EQ(readAll(writer, u"a"), "<absent>");
    EXPECT_EQ(readAll(reader, u"a"), "alpha") << "the reader keeps reading the package it opened";
    EXPECT_EQ(readAll(reader, u"b"), "beta");
    reader.Close();
    writer.Close();
    TPackFileQX after;
    ASSERT_TRUE(after.Open(W(path), os::Access::Read));
    EXPECT_EQ(after.Root->Count, 1u);
    EXPECT_EQ(readAll(after, u"b"), "beta");
}
