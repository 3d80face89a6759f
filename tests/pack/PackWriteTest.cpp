// Editing and saving packages: the bytes Save and SaveCompact write, and the editing operations.
#include "pack/QX_HsFile.h"

#include "PackFixture.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "support/CurrentFolder.h"
#include "support/Expect.h"
#include "support/Process.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace packtest;

namespace {

// Source files for File_Add, each under a fresh name.
struct Sources {
    // Each File_Add source is a file in this folder, so the Sources object must not outlive the
    // TempDir it refers to.
    TempDir& dir;
    // The counter makes every call write src0, src1, … in turn, so a test can rewrite or delete
    // one source without touching another.
    int next = 0;
    WStr operator()(const std::string& bytes) { return W(dir.write("src" + std::to_string(next++), bytes)); }
};

// Counts the records in use, those with Free equal to 0. Spare records left by deletions or by
// table growth are skipped, so the result can be lower than Count.
uint32_t liveCount(const THsFolderQX& f) {
    uint32_t n = 0;
    for (const THsEntryQX& e : f.Entries)
        n += e.Free == 0;
    return n;
}

// The bytes of one spare record as Save writes it: 158 zero bytes except the 32-bit value 1 at
// byte 142. Record-level checks below compare raw records with this.
std::string spareRecord() {
    std::string r(158, '\0');
    put32(r, 142, 1);
    return r;
}

#ifndef _WIN32
// From now on no file of this process grows past limit bytes (-1: no limit): a write beyond fails
// as on a full disk.
bool limitFileSize(int64_t limit) {
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // process. The package code then sees it as an ordinary failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    // A negative limit restores the soft limit to the hard one, which lifts the cap as far as this
    // process is allowed.
    r.rlim_cur = limit < 0 ? r.rlim_max : static_cast<rlim_t>(limit);
    return setrlimit(RLIMIT_FSIZE, &r) == 0;
}
#endif

// True when a work file or folder of a writer is left in dir.
bool workFileLeft(const TempDir& dir) {
    // rfind(prefix, 0) == 0 tests whether a name starts with the work-file prefix. Any file or
    // folder with that prefix counts, whatever its type.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind(".tolvarin-", 0) == 0) return true;
    return false;
}

}  // namespace

// Expected bytes: the root-table offset 4, then a table header of size 12, count 0 and record size
// 158. The table has no records.
TEST(PackWrite, EmptyPackageIsSixteenBytes) {
    TempDir dir;
    // The current folder is changed so that the relative package path below resolves inside the
    // temporary folder.
    CurrentFolder here(dir.path());
    os::createFolder(dir.file("pq"));
    TPackFileQX pack;
    // The backslash here must act as a separator on every platform, because the file is expected
    // under the pq folder.
    ASSERT_TRUE(pack.CreateNew(u"pq\\empty.pkg"));  // relative to the current folder
    const std::string path = dir.file("pq/empty.pkg");
    EXPECT_TRUE(os::fileExists(path));
    EXPECT_EQ(TempDir::read(path), "");  // nothing is written before Save
    ASSERT_TRUE(pack.Save());
    // A table is 12 header bytes plus count × 158, so an empty table is exactly 12 bytes.
    const std::string expected = le32(4) + le32(12) + le32(0) + le32(158);
    EXPECT_EQ(TempDir::read(path), expected);
    ASSERT_TRUE(pack.SaveCompact());
    EXPECT_EQ(TempDir::read(path), expected);
    // Compaction must leave no 00000000.tmp either beside the package or in the current folder.
    EXPECT_FALSE(os::fileExists(dir.file("pq/00000000.tmp")));
    EXPECT_FALSE(os::fileExists(dir.file("00000000.tmp")));
    EXPECT_EQ(pack.Root->Count, 0u);
}

TEST(PackWrite, OnePackedFileBeforeAndAfterCompaction) {
    TempDir dir;
    Sources src{dir};
    const std::string text = content(100, 1, false);
    const WStr path = W(dir.file("one.pkg"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    ASSERT_TRUE(pack.Root->File_Add(src(text), u"Quest.txt", 2));
    ASSERT_TRUE(pack.Save());

    const std::string f = TempDir::read(os::toUtf8(path));
    EXPECT_EQ(u32(f, 0), 4u);
    // 1592 = 12 + 10 × 158. The first File_Add grows the empty root table by ten records, one used
    // and nine spare.
    EXPECT_EQ(u32(f, 4), 1592u);
    // The stored count includes spare records, so it is 10 and not 1.
    EXPECT_EQ(u32(f, 8), 10u);
    EXPECT_EQ(u32(f, 12), 158u);
    // Records start right after the table header: recordAt(f, 4, i) reads record i of the table at
    // offset 4.
    const RecordView e = recordAt(f, 4, 0);
    EXPECT_EQ(e.Offset(), 1596u);
    EXPECT_EQ(e.Size(), 100u);
    // Entry data begins with its own packed size. PackSize counts these 4 bytes too, so the file
    // ends exactly at 1596 + PackSize.
    EXPECT_EQ(e.PackSize(), u32(f, 1596));
    EXPECT_EQ(f.size(), 1596 + e.PackSize());
    EXPECT_EQ(e.NameUp(), "QUEST.TXT");
    EXPECT_EQ(e.Name(), "Quest.txt");
    EXPECT_EQ(e.Kind(), 2u);
    EXPECT_EQ(e.KindNext(), 2u);
    // These three fields must all be zero for a live file record. Checking the sum covers all
    // three in one test.
    EXPECT_EQ(e.Free() + e.Reserved() + e.Link(), 0u);
    for (size_t i = 1; i < 10; ++i)
        EXPECT_EQ(recordAt(f, 4, i).Raw(), spareRecord()) << i;
    const std::vector<uint32_t> blocks = blockLengths(f, 1596);
    ASSERT_EQ(blocks.size(), 1u);
    // 1604 = 1596 + 4 for the packed size + 4 for the block's length. Data of 100 bytes fits in a
    // single 65536-byte block.
    EXPECT_EQ(inflate(f.substr(1604, blocks[0]), 65536), text);
    const std::string data = f.substr(1596, e.PackSize());

    ASSERT_TRUE(pack.SaveCompact());
    const std::string c = TempDir::read(os::toUtf8(path));
    EXPECT_EQ(u32(c, 0), 4u);
    // After compaction the spare records are dropped: 170 = 12 + 1 × 158, so the data moves to 4 +
    // 170 = 174.
    EXPECT_EQ(u32(c, 4), 170u);
    EXPECT_EQ(u32(c, 8), 1u);
    EXPECT_EQ(recordAt(c, 4, 0).Offset(), 174u);
    EXPECT_EQ(recordAt(c, 4, 0).PackSize(), data.size());
    // Compaction moves the packed bytes without recompressing them. The file's tail equals the
    // data saved before.
    EXPECT_EQ(c.substr(174), data);
    pack.Close();

    TPackFileQX fresh;
    ASSERT_TRUE(fresh.Open(path));
    EXPECT_EQ(readAll(fresh, u"quest.TXT"), text);
}

TEST(PackWrite, OneBlockPerStartedRunOf65536Bytes) {
    // Each case gives a source length, whether its content is random, and how many blocks it must
    // yield. An empty file still takes one block, and 65537 bytes take two.
    struct Case {
        size_t size;
        bool random;
        size_t blocks;
    } cases[] = {{0, false, 1},    {1, true, 1},      {65535, true, 1},  {65536, true, 1},
                 {65537, true, 2}, {65537, false, 2}, {131072, true, 2}, {131073, false, 3}};
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("blocks.pkg"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    // Each case i becomes entry f<i> in the root, and its content is seeded with i. This keeps all
    // sources distinct and lets the loop below rebuild the expected bytes.
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(
            pack.Root->File_Add(src(content(cases[i].size, static_cast<uint32_t>(i), cases[i].random)),
                                u"f" + W(std::to_string(i)), 2));
    ASSERT_TRUE(pack.Save());
    const std::string f = TempDir::read(os::toUtf8(path));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].size);
        const std::string want = content(cases[i].size, static_cast<uint32_t>(i), cases[i].random);
        // u32(f, 0) is the root table's offset. Record i belongs to case i because each entry took
        // the next free record of the grown table.
        const RecordView e = recordAt(f, u32(f, 0), i);
        EXPECT_EQ(e.Size(), cases[i].size);
        const std::vector<uint32_t> blocks = blockLengths(f, e.Offset());
        ASSERT_EQ(blocks.size(), cases[i].blocks);
        // at points at a block's 4-byte length and total starts at 4 for the leading packed size.
        // Example: two blocks of lengths L1 and L2 give a total of 4 + (4 + L1) + (4 + L2).
        size_t at = e.Offset() + 4, total = 4;
        for (size_t k = 0; k < blocks.size(); ++k) {
            // The compressed length of a block may not exceed 72112 bytes, even for random content
            // that does not shrink.
            EXPECT_LE(blocks[k], 72112u);
            // Every block is a stream of its own.
            EXPECT_EQ(inflate(f.substr(at + 4, blocks[k]), 65536), want.substr(k * 65536, 65536));
            at += 4 + blocks[k];
            total += 4 + blocks[k];
        }
        // The leading u32 and the record's PackSize must both equal the sum of every block plus
        // its headers.
        EXPECT_EQ(u32(f, e.Offset()), total);
        EXPECT_EQ(e.PackSize(), total);
        EXPECT_EQ(readAll(pack, u"f" + W(std::to_string(i))), want);
    }
}

TEST(PackWrite, PlainKindStoresLengthAndBytes) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("plain.pkg"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    const std::string big = content(70000, 3, true);
    // Kind 0 is given 70000 random bytes. The packed size of 70004 below shows that these bytes
    // are stored after a 4-byte length, without being split into blocks.
    ASSERT_TRUE(pack.Root->File_Add(src(big), u"big.bin", 0));
    // An empty source with kind 1 must read back as an empty string.
    ASSERT_TRUE(pack.Root->File_Add(src(""), u"empty", 1));
    ASSERT_TRUE(pack.Save());
    const std::string f = TempDir::read(os::toUtf8(path));
    const RecordView e = recordAt(f, u32(f, 0), 0);
    // 70004 = 4 + 70000.
    EXPECT_EQ(e.PackSize(), 70004u);
    EXPECT_EQ(f.substr(e.Offset(), 70004), plainData(big));
    EXPECT_EQ(readAll(pack, u"big.bin"), big);
    EXPECT_EQ(readAll(pack, u"empty"), "");
    ASSERT_TRUE(pack.SaveCompact());
    EXPECT_EQ(readAll(pack, u"BIG.BIN"), big);
}

// Ten additions fill the ten records that the first addition to sub created. The eleventh finds no
// spare record and forces growth.
TEST(PackWrite, TheEleventhEntryGrowsTheTableAtTheEnd) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("grow.pkg"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    ASSERT_TRUE(pack.Root->Folder_Add(u"sub"));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(pack.Root->Folder_FindPath(u"sub")->File_Add(src(std::string(10, 'a' + i)),
                                                                 W(std::to_string(i)), 2));
    ASSERT_TRUE(pack.Save());
    const size_t before = TempDir::read(os::toUtf8(path)).size();

    THsFolderQX* sub = pack.Root->Folder_FindPath(u"SUB");
    ASSERT_EQ(sub->Count, 10u);
    // Growth adds ten more records: 20 in all, of which nine stay spare.
    ASSERT_TRUE(sub->File_Add(src("eleventh"), u"10", 2));
    EXPECT_EQ(sub->Count, 20u);
    // 3172 = 12 + 20 × 158. The larger table no longer fits its old place, so Relocate is set.
    EXPECT_EQ(sub->TableSize, 3172u);
    EXPECT_TRUE(sub->Relocate);
    ASSERT_TRUE(pack.Save());

    const std::string f = TempDir::read(os::toUtf8(path));
    const RecordView entry = recordAt(f, u32(f, 0), 0);
    EXPECT_EQ(entry.Name(), "sub");
    // The relocated table is written after everything the file held before this Save.
    EXPECT_GE(entry.Offset(), before);
    EXPECT_EQ(entry.PackSize(), 3172u);
    EXPECT_EQ(u32(f, entry.Offset()), 3172u);
    EXPECT_EQ(u32(f, entry.Offset() + 4), 20u);
    for (size_t i = 11; i < 20; ++i)
        EXPECT_EQ(recordAt(f, entry.Offset(), i).Raw(), spareRecord());
    EXPECT_GE(u32(f, 0), before);  // the root's changed table went to the end too
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(readAll(pack, u"sub\\" + W(std::to_string(i))), std::string(10, 'a' + i));
    EXPECT_EQ(readAll(pack, u"sub/10"), "eleventh");
}

// Saving with nothing changed, and saving right after a compaction, must leave the file's bytes
// identical. A freshly opened package must save without changing it either.
TEST(PackWrite, ASaveWithoutChangesWritesNothing) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("same.pkg"));
    const std::string disk = os::toUtf8(path);
    {
        TPackFileQX pack;
        ASSERT_TRUE(pack.CreateNew(path));
        ASSERT_TRUE(pack.Root->Folder_Add(u"a\\b\\c"));
        ASSERT_TRUE(pack.Root->Folder_FindPath(u"a\\b")->File_Add(src(content(70000, 1, false)), u"x", 2));
        ASSERT_TRUE(pack.Root->File_Add(src("top"), u"y", 2));
        ASSERT_TRUE(pack.Save());
        const std::string first = TempDir::read(disk);
        ASSERT_TRUE(pack.Save());
        EXPECT_EQ(TempDir::read(disk), first);
        ASSERT_TRUE(pack.SaveCompact());
        const std::string compact = TempDir::read(disk);
        ASSERT_TRUE(pack.Save());
        EXPECT_EQ(TempDir::read(disk), compact);
    }
    const std::string stored = TempDir::read(disk);
    TPackFileQX fresh;
    ASSERT_TRUE(fresh.Open(path));
    // A package just loaded counts as unmodified, so Save rewrites nothing.
    ASSERT_TRUE(fresh.Save());
    EXPECT_EQ(TempDir::read(disk), stored);
}

TEST(PackWrite, ADeletionRewritesItsTableInPlaceUntilCompaction) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("del.pkg"));
    const std::string disk = os::toUtf8(path);
    const std::string gone = content(5000, 9, true);
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    ASSERT_TRUE(pack.Root->Folder_Add(u"a"));
    ASSERT_TRUE(pack.Root->Folder_FindPath(u"a")->File_Add(src(gone), u"gone", 2));
    ASSERT_TRUE(pack.Root->Folder_FindPath(u"a")->File_Add(src("kept"), u"kept", 2));
    ASSERT_TRUE(pack.Save());
    const std::string before = TempDir::read(disk);
    // tableA is where folder a's table lies. It is record 0 of the root. goneAt is where gone's
    // data starts: record 0 of a's table.
    const uint32_t tableA = recordAt(before, u32(before, 0), 0).Offset();
    const uint32_t goneAt = recordAt(before, tableA, 0).Offset();

    EXPECT_ERROR_QX(pack.Root->Entry_Delete(u"a\\none"), "cannot delete a\\none: no such entry");
    EXPECT_ERROR_QX(pack.Root->Entry_Delete(u"a\\kept\\x"), "cannot delete a\\kept\\x: kept is no folder");
    ASSERT_TRUE(pack.Root->Entry_Delete(u"A\\GONE"));
    // Only a's table changes, and it stays the same size in the same place. The root's record for
    // a therefore stays valid and the root is not marked.
    EXPECT_FALSE(pack.Root->Modified);
    ASSERT_TRUE(pack.Save());
    const std::string after = TempDir::read(disk);
    EXPECT_EQ(after.size(), before.size());  // the table kept its place, the data stays behind
    EXPECT_EQ(u32(after, 0), u32(before, 0));
    // The freed record is written back as a spare record.
    EXPECT_EQ(recordAt(after, tableA, 0).Raw(), spareRecord());
    // The deleted entry's bytes stay in the file until compaction.
    EXPECT_EQ(after.substr(goneAt), before.substr(goneAt));
    EXPECT_EQ(readAll(pack, u"a\\gone"), "<absent>");

    ASSERT_TRUE(pack.SaveCompact());
    const std::string compact = TempDir::read(disk);
    EXPECT_EQ(pack.Root->Folder_FindPath(u"a")->Count, 1u);
    // After compaction: 4 header bytes, the root table with one record (170 bytes) at 4, a's table
    // with one record (170 bytes) at 174, then kept's data.
    EXPECT_EQ(compact.size(), 4 + 170 + 170 + recordAt(compact, 174, 0).PackSize());
    // None of the deleted content's first 100 bytes remain anywhere in the compacted file.
    EXPECT_EQ(compact.find(gone.substr(0, 100)), std::string::npos);
    EXPECT_EQ(readAll(pack, u"a\\kept"), "kept");

    ASSERT_TRUE(pack.Root->Entry_Delete(u"a"));  // a folder goes with its subtree
    EXPECT_EQ(pack.Root->Folder_FindPath(u"a"), nullptr);
    EXPECT_TRUE(pack.Root->Modified);
    ASSERT_TRUE(pack.Save());
    EXPECT_EQ(readAll(pack, u"a\\kept"), "<absent>");
    ASSERT_TRUE(pack.SaveCompact());
    // Once its only folder is deleted, the compacted package is byte for byte the empty one.
    EXPECT_EQ(TempDir::read(disk), le32(4) + le32(12) + le32(0) + le32(158));
}

TEST(PackWrite, FolderAdd) {
    TempDir dir;
    Sources src{dir};
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(W(dir.file("f.pkg"))));
    THsFolderQX& root = *pack.Root;
    ASSERT_TRUE(root.Folder_Add(u"data\\PQuest"));
    THsFolderQX* data = root.Folder_FindPath(u"DATA");
    ASSERT_NE(data, nullptr);
    const THsEntryQX* e = root.Entry_Find(u"data");
    // Kind 3 marks a folder. Its record holds the folder table's size as PackSize, and Offset is 0
    // until the table is written.
    EXPECT_EQ(e->Kind, 3u);
    // A folder table's size is stored in the parent record's PackSize. This must hold both before
    // and after Save.
    EXPECT_EQ(e->PackSize, data->TableSize);
    EXPECT_EQ(e->Offset, 0u);
    EXPECT_EQ(e->Size, 0u);
    ASSERT_TRUE(root.Folder_Add(u"Data/pquest"));  // everything exists: nothing new
    EXPECT_EQ(liveCount(root), 1u);
    EXPECT_EQ(liveCount(*data), 1u);
    EXPECT_EQ(root.Folder_FindPath(u"data\\PQuest")->Name, "PQuest");

    ASSERT_TRUE(root.File_Add(src("x"), u"file", 2));
    EXPECT_ERROR_QX(root.Folder_Add(u"FILE\\sub"),
                    "cannot add folder FILE\\sub: a file named FILE is in the way");
    EXPECT_ERROR_QX(root.Folder_Add(u"file"), "cannot add folder file: a file named file is in the way");

    ASSERT_TRUE(root.Folder_Add(u"t\\"));  // a trailing separator adds nothing more
    EXPECT_EQ(liveCount(*root.Folder_FindPath(u"t")), 0u);
    ASSERT_TRUE(root.Folder_Add(u"\\lead"));  // empty components are names too
    EXPECT_NE(root.Entry_Find(u""), nullptr);
    EXPECT_NE(root.Folder_FindPath(u"\\lead"), nullptr);

    // 62 two-byte UTF-8 characters are accepted, so the limit is on characters, not bytes.
    const WStr longest(62, u'Ж');
    ASSERT_TRUE(root.Folder_Add(u"n\\" + longest));
    EXPECT_EQ(root.Folder_FindPath(u"n")->Entry_Get(0)->Name_Get(), longest);
    const WStr tooLong = longest + u"Ж";
    const uint32_t count = root.Count;
    // The over-long name is the first component. Nothing at all is added, so the root's Count
    // stays the same.
    EXPECT_ERROR_QX(root.Folder_Add(tooLong + u"\\x"),
                    "Too long file name: " + os::toUtf8(tooLong) + " > 63 chars");
    EXPECT_EQ(root.Count, count);

    ASSERT_TRUE(pack.Save());
    EXPECT_NE(pack.Root->Folder_FindPath(u"\\LEAD"), nullptr);
    EXPECT_NE(pack.Root->Folder_FindPath(u"n\\" + longest), nullptr);
    EXPECT_EQ(pack.Root->Entry_Find(u"data")->PackSize, pack.Root->Folder_FindPath(u"data")->TableSize);
}

TEST(PackWrite, FolderNestingIsLimited) {
    TempDir dir;
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(W(dir.file("deep.pkg"))));
    WStr path;
    // This builds a path of exactly kHsMaxDepth nested folders named d, which must still be
    // accepted.
    for (int i = 0; i < kHsMaxDepth; ++i)
        path += u"d\\";
    // One more level past the limit is refused, and the message names the whole path.
    ASSERT_TRUE(pack.Root->Folder_Add(path));
    EXPECT_ERROR_QX(pack.Root->Folder_Add(path + u"one-more"),
                    os::toUtf8(u"cannot add folder " + path + u"one-more: folders nested deeper than 1024"));
    ASSERT_TRUE(pack.Save());  // and the deepest package still opens
    EXPECT_NE(pack.Root->Folder_FindPath(path), nullptr);
}

TEST(PackWrite, FileAddReplacesAndRefuses) {
    TempDir dir;
    Sources src{dir};
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(W(dir.file("add.pkg"))));
    THsFolderQX& root = *pack.Root;
    for (const char16_t* name : {u"a", u"b", u"c"})
        ASSERT_TRUE(root.File_Add(src(os::toUtf8(name)), name, 2));
    ASSERT_TRUE(root.File_Add(src("B2"), u"B", 2));  // keeps the record of the entry it replaces
    EXPECT_EQ(root.Entry_Get(1)->Name_Get(), u"B");
    EXPECT_EQ(liveCount(root), 3u);
    ASSERT_TRUE(root.Entry_Delete(u"a"));
    ASSERT_TRUE(root.File_Add(src("C2"), u"C", 2));  // a lower spare record wins
    EXPECT_EQ(root.Entry_Get(0)->Name_Get(), u"C");
    EXPECT_NE(root.Entry_Get(2)->Free, 0u);

    ASSERT_TRUE(root.Folder_Add(u"d\\e\\f"));
    ASSERT_TRUE(root.File_Add(src("D"), u"D", 2));  // a folder of that name goes with its subtree
    EXPECT_EQ(root.Folder_FindPath(u"d"), nullptr);
    EXPECT_TRUE(root.File_ExistsPath(u"d"));

    // Cleared here so the check further down shows that no refused addition marked the folder.
    root.Modified = false;
    const uint32_t count = root.Count;
    // Each refusal names the entry and why; a disk file that cannot be read carries the system's code.
    struct Refusal {
        WStr disk, name;
        uint32_t kind;
        std::string message;
        int code;
    } refusals[] = {
        {W(dir.file("missing")), u"m", 2, "cannot add file m from " + dir.file("missing"), ENOENT},
        {W(dir.path()), u"m", 2, "cannot add file m from " + dir.path(), EISDIR},  // a folder is no file
        {src("x"), u"a\\b", 2, "cannot add file a\\b: the name holds \\ or /", 0},
        {src("x"), u"a/b", 2, "cannot add file a/b: the name holds \\ or /", 0},
        {src("x"), u"folder", 3, "cannot add file folder: kind 3 is a folder's", 0},
    };
    // Each refusal must throw ErrorQX. It must carry the expected message and the system code: 0
    // where no disk call failed.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        try {
            root.File_Add(r.disk, r.name, r.kind);
            ADD_FAILURE() << "added";
        } catch (const ErrorQX& e) {
            EXPECT_EQ(e.message(), r.message);
            EXPECT_EQ(e.code(), r.code);
        }
    }
    // 63 characters is one too many for a file name, as for folders. The 62-character name a few
    // lines below is accepted.
    const WStr tooLong(63, u'x');
    EXPECT_ERROR_QX(root.File_Add(src("x"), tooLong, 2),
                    "Too long file name: " + os::toUtf8(tooLong) + " > 63 chars");
    EXPECT_EQ(root.Count, count);
    // No refusal may leave a record behind or mark the folder modified.
    EXPECT_FALSE(root.Modified);
    EXPECT_EQ(root.Entry_Find(u"m"), nullptr);
    ASSERT_TRUE(root.File_Add(src("62"), WStr(62, u'y'), 2));

    ASSERT_TRUE(pack.Save());
    EXPECT_EQ(readAll(pack, u"b"), "B2");
    EXPECT_EQ(readAll(pack, u"c"), "C2");
    EXPECT_EQ(readAll(pack, u"d"), "D");
    EXPECT_EQ(readAll(pack, u"a"), "<absent>");
    // A lookup in a different ASCII case finds the 62-character name.
    EXPECT_EQ(readAll(pack, WStr(62, u'Y')), "62");
}

TEST(PackWrite, AddingMarksTheFolderAndItsParentEntry) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("mark.pkg"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    ASSERT_TRUE(pack.Root->Folder_Add(u"a\\b"));
    ASSERT_TRUE(pack.Root->Folder_FindPath(u"a\\b")->File_Add(src("w"), u"w", 2));
    ASSERT_TRUE(pack.Save());
    THsFolderQX* b = pack.Root->Folder_FindPath(u"a\\b");
    THsFolderQX* a = pack.Root->Folder_FindPath(u"a");
    ASSERT_TRUE(b->File_Add(src("x"), u"x", 2));
    EXPECT_TRUE(b->Modified);
    // b still has a spare record for x, so its table is not marked for growth.
    EXPECT_FALSE(b->Relocate);
    EXPECT_TRUE(a->Modified);
    EXPECT_EQ(a->Entry_Find(u"b")->Offset, 0u);  // b's table moves to the end at the next Save
    // Only a's table changes. The root's record for a keeps its place and size, so the root stays
    // unmarked.
    EXPECT_FALSE(pack.Root->Modified);
    const std::string before = TempDir::read(os::toUtf8(path));
    ASSERT_TRUE(pack.Save());
    const std::string after = TempDir::read(os::toUtf8(path));
    EXPECT_EQ(u32(after, 0), u32(before, 0));  // the root table stays where it was
    EXPECT_GE(pack.Root->Folder_FindPath(u"a")->Entry_Find(u"B")->Offset, before.size());
    EXPECT_EQ(readAll(pack, u"a/b/x"), "x");
    EXPECT_EQ(readAll(pack, u"a/b/w"), "w");
}

TEST(PackWrite, PathGet) {
    TempDir dir;
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(W(dir.file("p.pkg"))));
    ASSERT_TRUE(pack.Root->Folder_Add(u"a/Б"));
    THsFolderQX* b = pack.Root->Folder_FindPath(u"a\\Б");
    EXPECT_EQ(b->Path_Get(u"x"), u"a\\Б\\x");
    // An empty name still gets the separator after the folder path. For the root, the path is the
    // bare name.
    EXPECT_EQ(b->Path_Get(u""), u"a\\Б\\");
    EXPECT_EQ(pack.Root->Path_Get(u"x"), u"x");
}

TEST(PackWrite, SavesNeedAnOpenPackage) {
    TPackFileQX pack;
    // SetFileName only gives a name and opens nothing. All three save calls must throw, with that
    // name in the message.
    pack.SetFileName(u"none.pkg");
    EXPECT_ERROR_QX(pack.Save(), "Package not opened :none.pkg");
    EXPECT_ERROR_QX(pack.SaveCompact(), "Package not opened :none.pkg");
    EXPECT_ERROR_QX(pack.SaveAndCompact(), "Package not opened :none.pkg");
}

TEST(PackWrite, CompactingUnsavedEntriesFailsAndChangesNothing) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("u.pkg"));
    const std::string disk = os::toUtf8(path);
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    ASSERT_TRUE(pack.Root->Folder_Add(u"a"));
    ASSERT_TRUE(pack.Root->Folder_FindPath(u"a")->File_Add(src("one"), u"one", 2));
    ASSERT_TRUE(pack.Root->Folder_FindPath(u"a")->File_Add(src("two"), u"two", 2));
    ASSERT_TRUE(pack.Save());
    ASSERT_TRUE(pack.Root->Entry_Delete(u"a\\one"));  // leaves a spare record that compaction drops
    ASSERT_TRUE(pack.Root->Folder_Add(u"z"));
    ASSERT_TRUE(pack.Root->Folder_FindPath(u"z")->File_Add(src("new"), u"new", 2));
    const std::string before = TempDir::read(disk);
    // a/one's deletion is still pending and z/new has no data yet. Compaction refuses before
    // writing anything.
    EXPECT_ERROR_QX(pack.SaveCompact(), "Нельзя сжимать несобранный пакетный файл");
    EXPECT_EQ(TempDir::read(disk), before);
    EXPECT_FALSE(os::fileExists(dir.file("00000000.tmp")));
    // The spare records were not dropped: a still has its ten records.
    EXPECT_EQ(pack.Root->Folder_FindPath(u"a")->Count, 10u);

    ASSERT_TRUE(pack.Save());  // the tree is as it was: saving and compacting still work
    ASSERT_TRUE(pack.SaveCompact());
    EXPECT_EQ(readAll(pack, u"a\\two"), "two");
    EXPECT_EQ(readAll(pack, u"a\\one"), "<absent>");
    EXPECT_EQ(readAll(pack, u"z\\new"), "new");
    EXPECT_EQ(pack.Root->Folder_FindPath(u"a")->Count, 1u);
}

TEST(PackWrite, CompactionWithoutAWorkFileFails) {
    TempDir dir;
    Sources src{dir};
    ASSERT_TRUE(os::createFolder(dir.file("sub")));
    const WStr path = W(dir.file("sub/t.pkg"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    ASSERT_TRUE(pack.Root->File_Add(src("x"), u"x", 2));
    ASSERT_TRUE(pack.Save());
    const std::string before = TempDir::read(os::toUtf8(path));
    // The package's folder is gone: no copy can be made beside it.
    std::filesystem::rename(dir.file("sub"), dir.file("gone"));
    // The package's folder has been renamed, so the work copy cannot be created next to the
    // package's recorded path. The error carries ENOENT.
    try {
        pack.SaveCompact();
        ADD_FAILURE() << "compacted";
    } catch (const ErrorQX& e) {
        EXPECT_EQ(e.message(), "cannot make the compacted copy of " + dir.file("sub/t.pkg"));
        EXPECT_EQ(e.code(), ENOENT);
    }
    // The package's bytes are unchanged under the renamed folder, and the open package still reads
    // from it.
    EXPECT_EQ(TempDir::read(dir.file("gone/t.pkg")), before);
    EXPECT_EQ(readAll(pack, u"x"), "x");
    std::filesystem::rename(dir.file("gone"), dir.file("sub"));

    // What stands at the name earlier versions worked under is no obstacle, and stays.
    ASSERT_TRUE(os::createFolder(dir.file("sub/00000000.tmp")));
    // A file held open by another handle in the package's folder must not stop compaction.
    os::File other;
    ASSERT_TRUE(other.open(dir.file("sub/held.tmp"), os::Access::ReadWrite, os::Disposition::CreateAlways));
    EXPECT_TRUE(pack.SaveCompact());
    EXPECT_EQ(readAll(pack, u"x"), "x");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("sub")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // After a successful compaction only the planted folder, the held file and the package remain.
    // No work file is left, and the planted names are untouched.
    EXPECT_EQ(names, (std::vector<std::string>{"00000000.tmp", "held.tmp", "t.pkg"}));
}

TEST(PackWrite, AMissingSourceFailsTheSaveAndKeepsThePackage) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("m.pkg"));
    {
        TPackFileQX pack;
        ASSERT_TRUE(pack.CreateNew(path));
        ASSERT_TRUE(pack.Root->File_Add(src("old"), u"old", 2));
        ASSERT_TRUE(pack.Save());
        ASSERT_TRUE(pack.Root->Folder_Add(u"new\\deeper"));
        ASSERT_TRUE(pack.Root->Folder_FindPath(u"new")->File_Add(src(content(200000, 1, true)), u"big", 2));
        const WStr lost = src("soon gone");
        ASSERT_TRUE(pack.Root->Folder_FindPath(u"new\\deeper")->File_Add(lost, u"lost", 2));
        ASSERT_TRUE(pack.Root->File_Add(src("replaced"), u"old", 2));
        // The source is deleted after File_Add, so the failure only shows up when Save packs it.
        std::filesystem::remove(os::toUtf8(lost));
        // Other new entries precede this one, so some data may already have been packed when Save
        // fails. The message names the missing source.
        EXPECT_ERROR_QX(pack.Save(), "Ошибка упаковки файла :" + os::toUtf8(lost));
        EXPECT_NE(pack.Root, nullptr);  // still open
    }
    TPackFileQX fresh;  // the package still holds the last saved state
    ASSERT_TRUE(fresh.Open(path));
    // A fresh open sees only what the first Save wrote: old's first content, and no folder named
    // new.
    EXPECT_EQ(readAll(fresh, u"old"), "old");
    EXPECT_EQ(fresh.Root->Folder_FindPath(u"new"), nullptr);
}

TEST(PackWrite, TheStoredSizeIsTheSizeAtSave) {
    TempDir dir;
    Sources src{dir};
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(W(dir.file("s.pkg"))));
    const WStr source = src("short");
    ASSERT_TRUE(pack.Root->File_Add(source, u"grows", 2));
    const std::string longer = content(70000, 2, false);
    // This rewrites the source under its own name, relative to the temporary folder, between
    // File_Add and Save.
    dir.write(os::toUtf8(source).substr(dir.path().size() + 1), longer);
    ASSERT_TRUE(pack.Save());
    // Size is read when Save packs the file, not when File_Add is called.
    EXPECT_EQ(pack.Root->Entry_Find(u"grows")->Size, 70000u);
    EXPECT_EQ(readAll(pack, u"grows"), longer);
}

TEST(PackWrite, APendingEntryReadFromAPackageNamesNoDiskFile) {
    TempDir dir;
    CurrentFolder here(dir.path());
    os::createFolder(dir.file("inner"));
    dir.write("secret.txt", "not for the package");
    // The root holds one folder record, "..", whose table sits at 174 (170 bytes). That table
    // holds a file record with offset 0, which marks data never written. The record's name would
    // point outside the package's folder if it were taken as a disk path.
    std::string p =
        le32(4) + table({record("..", 3, 4 + 170, 170, 0)}) + table({record("secret.txt", 2, 0, 23, 19)});
    const WStr path = W(dir.write("inner/p.pkg", p));
    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(path));
    // An entry with offset 0 cannot be read. The error says no data was written rather than
    // reading the disk file.
    EXPECT_ERROR_QX(pack.File_Open(u"..\\secret.txt"),
                    "cannot read entry ..\\secret.txt of " + os::toUtf8(path) + ": no data written yet");
    // Save also fails on this entry instead of packing the file next to the package. The package
    // file stays unchanged.
    EXPECT_ERROR_QX(pack.Save(), "Ошибка упаковки файла :..\\secret.txt");
    EXPECT_EQ(TempDir::read(os::toUtf8(path)), p);
}

TEST(PackWrite, NothingIsWrittenAtOrBeyondTwoGibibytes) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("big.pkg"));
    {
        TPackFileQX pack;
        ASSERT_TRUE(pack.CreateNew(path));
        ASSERT_TRUE(pack.Root->File_Add(src("small"), u"small", 2));
        ASSERT_TRUE(pack.Save());
    }
    {
        os::File f;  // grow the package (sparsely) to just below 2 GiB
        ASSERT_TRUE(f.open(os::toUtf8(path), os::Access::ReadWrite));
        // The package is grown to 5000 bytes below 2^31. Random content of 20000 bytes cannot fit
        // below that bound.
        ASSERT_TRUE(f.resize((int64_t{1} << 31) - 5000));
    }
    {
        TPackFileQX pack;
        ASSERT_TRUE(pack.Open(path));
        const WStr big = src(content(20000, 4, true));
        ASSERT_TRUE(pack.Root->File_Add(big, u"big", 2));
        // Packed kind 2: the write that would reach 2^31 is refused, with the write-error message.
        EXPECT_ERROR_QX(pack.Save(), "Ошибка записи в пакетный файл файла:" + os::toUtf8(big));
        const WStr plain = src(content(20000, 4, true));
        pack.Root->Entry_Delete(u"big");
        // The same refusal holds for kind 1, which fails with the packing message. The failed big
        // entry was deleted first so it cannot trigger the error again.
        ASSERT_TRUE(pack.Root->File_Add(plain, u"plain", 1));
        EXPECT_ERROR_QX(pack.Save(), "Ошибка упаковки файла :" + os::toUtf8(plain));
    }
    TPackFileQX fresh;
    ASSERT_TRUE(fresh.Open(path));
    // After both failures the package still opens and its original entry reads back.
    EXPECT_EQ(readAll(fresh, u"small"), "small");
}

TEST(PackWrite, CreateNewFailures) {
    TempDir dir;
    const WStr inMissingFolder = W(dir.file("none/x.pkg"));
    TPackFileQX pack;
    EXPECT_ERROR_QX(pack.CreateNew(inMissingFolder),
                    "Error creating package file [READ|WRITE]:" + os::toUtf8(inMissingFolder));
    // A failed CreateNew leaves no open package: Root stays null.
    EXPECT_EQ(pack.Root, nullptr);

    const WStr path = W(dir.write("held.pkg", "keep me"));
    TPackFileQX holder;
    // CreateNew on an existing file succeeds here and keeps it open. The second CreateNew on the
    // same path then fails.
    ASSERT_TRUE(holder.CreateNew(path));
    EXPECT_ERROR_QX(pack.CreateNew(path), "Error creating package file [READ|WRITE]:" + os::toUtf8(path));
    holder.Root->Folder_Add(u"still mine");
    ASSERT_TRUE(holder.Save());
    EXPECT_NE(holder.Root->Folder_FindPath(u"still mine"), nullptr);
}

TEST(PackWrite, TableClearEmptiesAFolder) {
    TempDir dir;
    Sources src{dir};
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(W(dir.file("c.pkg"))));
    ASSERT_TRUE(pack.Root->Folder_Add(u"a\\b"));
    ASSERT_TRUE(pack.Root->Folder_FindPath(u"a")->File_Add(src("x"), u"x", 2));
    ASSERT_TRUE(pack.Save());
    THsFolderQX* a = pack.Root->Folder_FindPath(u"a");
    // Table_Clear removes every record and subfolder of a. Its size drops to the 12-byte header.
    a->Table_Clear();
    EXPECT_EQ(a->Count, 0u);
    EXPECT_EQ(a->TableSize, 12u);
    // The parent record's offset is reset to 0, so a's empty table is written anew at the next
    // Save.
    EXPECT_EQ(pack.Root->Entry_Find(u"a")->Offset, 0u);
    ASSERT_TRUE(pack.Save());
    EXPECT_EQ(pack.Root->Folder_FindPath(u"a")->Count, 0u);
    EXPECT_FALSE(pack.File_Exists(u"a\\x"));
}

// Callers may change records directly; a folder entry without its folder, or a folder whose entry
// became a file, is reported instead of followed.
TEST(PackWrite, RecordsChangedBehindTheTreesBack) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("k.pkg"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    ASSERT_TRUE(pack.Root->Folder_Add(u"d"));
    ASSERT_TRUE(pack.Root->File_Add(src("f"), u"f", 2));
    ASSERT_TRUE(pack.Save());

    // The record now says folder, but no folder object stands behind it, so Folder_FindPath
    // returns nullptr rather than following it.
    pack.Root->Entry_Find(u"f")->Kind = kHsKindFolder;
    EXPECT_EQ(pack.Root->Folder_FindPath(u"f"), nullptr);
    EXPECT_ERROR_QX(pack.Root->Folder_Add(u"f\\x"), "Логическая директория физически не существует :f");
    // SaveCompact fails on the inconsistent entry before leaving any work file, as the next check
    // shows.
    EXPECT_ERROR_QX(pack.SaveCompact(), "Неустранимая ошибка :F");
    EXPECT_FALSE(os::fileExists(dir.file("00000000.tmp")));
    EXPECT_ERROR_QX(pack.Save(), "Неустранимая ошибка");

    // f is restored to a packed file. Then d's record is changed to kind 1 while d's folder object
    // is still held.
    pack.Root->Entry_Find(u"f")->Kind = kHsKindPacked;
    THsFolderQX* d = pack.Root->Folder_FindPath(u"d");
    pack.Root->Entry_Find(u"d")->Kind = 1;
    // Adding into a folder whose own record has turned into a file is refused as a name conflict.
    EXPECT_ERROR_QX(d->File_Add(src("x"), u"x", 2), "Конфликт имен файл/директория: D");
}

TEST(PackWrite, CompactionReplacesThePackageFoundInAnotherCase) {
    TempDir dir;
    Sources src{dir};
    {
        TPackFileQX pack;
        ASSERT_TRUE(pack.CreateNew(W(dir.file("Case.pkg"))));
        ASSERT_TRUE(pack.Save());
    }
    TPackFileQX pack;
    // The package is opened by a name in another case. This relies on the name being matched
    // regardless of case.
    ASSERT_TRUE(pack.Open(W(dir.file("case.PKG"))));
    ASSERT_TRUE(pack.Root->File_Add(src("x"), u"x", 2));
    ASSERT_TRUE(pack.Save());
    ASSERT_TRUE(pack.SaveCompact());
    // Compaction replaced the existing Case.pkg and made no second file under the name that was
    // opened.
    EXPECT_EQ(os::listFiles(dir.path(), "*.pkg"), std::vector<std::string>{"Case.pkg"});
    EXPECT_EQ(readAll(pack, u"x"), "x");
}

TEST(PackWrite, SaveAndCompactPacksNewFilesStraightIntoTheCompactedPackage) {
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("one.pkg"));
    const std::string text = content(100, 1, false);
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    ASSERT_TRUE(pack.Root->File_Add(src(text), u"Quest.txt", 2));
    ASSERT_TRUE(pack.SaveAndCompact());
    const std::string c = TempDir::read(os::toUtf8(path));
    EXPECT_EQ(u32(c, 0), 4u);
    EXPECT_EQ(u32(c, 4), 170u);
    EXPECT_EQ(u32(c, 8), 1u);
    const RecordView e = recordAt(c, 4, 0);
    EXPECT_EQ(e.Offset(), 174u);
    EXPECT_EQ(e.Size(), 100u);
    EXPECT_EQ(e.Kind(), 2u);
    EXPECT_EQ(e.KindNext(), 2u);
    // The layout equals that of Save followed by SaveCompact: one record, data at 174. The block
    // starts at 182 = 174 + 4 + 4.
    EXPECT_EQ(e.PackSize(), u32(c, 174));
    EXPECT_EQ(c.size(), 174 + e.PackSize());
    EXPECT_EQ(inflate(c.substr(182), 65536), text);
    EXPECT_EQ(readAll(pack, u"quest.txt"), text);
    // SaveAndCompact removes its work file on success.
    EXPECT_FALSE(workFileLeft(dir));

    // A source that went missing fails it the way Save fails, and changes nothing.
    const WStr lost = src("soon gone");
    ASSERT_TRUE(pack.Root->File_Add(lost, u"lost", 2));
    std::filesystem::remove(os::toUtf8(lost));
    EXPECT_ERROR_QX(pack.SaveAndCompact(), "Ошибка упаковки файла :" + os::toUtf8(lost));
    EXPECT_EQ(TempDir::read(os::toUtf8(path)), c);
    EXPECT_FALSE(workFileLeft(dir));
    // After the failure the pending entry stays in the tree, and the file keeps the compacted
    // bytes c.
    EXPECT_NE(pack.Root->Entry_Find(u"lost"), nullptr);
}

// The disk filling up at any point of a compaction: the package stays as it was, no work file is
// left, the tree is kept, and the same compaction done again gives the package a clean run gives.
TEST(PackWrite, ACompactionCutShortByAFullDiskChangesNothing) {
#ifdef _WIN32
    // The test relies on RLIMIT_FSIZE, which exists only on POSIX systems.
    GTEST_SKIP() << "Windows has no limit of a process's file sizes to stand in for a full disk";
#else
    TempDir dir;
    Sources src{dir};
    const WStr path = W(dir.file("f.pkg"));
    const std::string disk = os::toUtf8(path);
    {
        TPackFileQX pack;
        ASSERT_TRUE(pack.CreateNew(path));
        ASSERT_TRUE(pack.Root->Folder_Add(u"a"));
        ASSERT_TRUE(pack.Root->Folder_FindPath(u"a")->File_Add(src(content(150000, 1, false)), u"old", 2));
        ASSERT_TRUE(pack.Root->File_Add(src("plain"), u"p", 1));
        ASSERT_TRUE(pack.Root->File_Add(src(content(3000, 2, true)), u"gone", 2));
        ASSERT_TRUE(pack.Save());
    }
    const std::string before = TempDir::read(disk);
    const WStr fresh = src(content(200000, 3, true)), small = src("small");
    // The same edit is applied to the reference copy and to each cut-short run: one deletion, a
    // new nested folder with a large file, and a kind-1 file. This makes the results comparable.
    const auto edit = [&](TPackFileQX& pack) {
        pack.Root->Entry_Delete(u"gone");
        pack.Root->Folder_Add(u"b\\c");
        pack.Root->Folder_FindPath(u"b\\c")->File_Add(fresh, u"fresh", 2);
        pack.Root->File_Add(small, u"small", 1);
    };
    std::string clean;
    {
        // clean is what an uninterrupted SaveAndCompact makes of the same edit. Every retry below
        // must produce exactly these bytes.
        std::filesystem::copy_file(disk, dir.file("copy.pkg"));
        TPackFileQX pack;
        ASSERT_TRUE(pack.Open(W(dir.file("copy.pkg"))));
        edit(pack);
        ASSERT_TRUE(pack.SaveAndCompact());
        clean = TempDir::read(dir.file("copy.pkg"));
    }
    // The limits run from almost nothing (2 bytes) up to one byte short of the full result (size -
    // 1). Each case therefore fails at a different point of the write.
    const int64_t size = static_cast<int64_t>(clean.size());
    // onePass compacts straight from the edited tree. Otherwise Save runs first with no limit, and
    // only the compaction is limited.
    for (const bool onePass : {true, false}) {
        for (const int64_t limit : {int64_t{2}, int64_t{300}, size / 3, size / 2, size - 1}) {
            SCOPED_TRACE(std::to_string(limit) + (onePass ? " one pass" : " two steps"));
            // Each case starts from the same package bytes, because a previous case ends with the
            // clean result on disk.
            std::ofstream(disk, std::ios::binary | std::ios::trunc) << before;
            // The lambda returns 0 only when every check passes. Each other return value, 1 to 7,
            // names the first step that failed.
            const int status = RunForked([&] {
                TPackFileQX pack;
                pack.Open(path);
                edit(pack);
                if (!onePass && !pack.Save()) return 1;
                // saved is the package as it stands when the limit is set. A failed compaction
                // must leave exactly these bytes.
                const std::string saved = TempDir::read(disk);
                if (!limitFileSize(limit)) return 2;
                try {
                    // Stopped by an error, or by false when not even the work folder could be made.
                    if (pack.SaveAndCompact()) return 3;  // the limit did not stop it
                } catch (const ErrorQX&) {
                }
                // A compaction cut short must not have replaced or truncated the package.
                if (TempDir::read(disk) != saved) return 4;
                if (workFileLeft(dir)) return 5;
                // The tree must still hold the edit: b\c present and gone absent.
                if (!pack.Root->Folder_FindPath(u"b\\c") || pack.Root->Entry_Find(u"gone")) return 6;
                // The limit is lifted again so the retry can finish and be compared with clean.
                limitFileSize(-1);
                return pack.SaveAndCompact() ? 0 : 7;
            });
            EXPECT_EQ(status, 0);
            EXPECT_EQ(TempDir::read(disk), clean);
            EXPECT_FALSE(workFileLeft(dir));
        }
    }
#endif
}

// Compaction's copy is a new file of a name of its own: nothing planted beside the package, at the
// name earlier versions used or any other, is written through. The package keeps its permissions,
// and a link at its name stays a link to the compacted file.
TEST(PackWrite, CompactionWritesThroughNothingAndKeepsLinkAndMode) {
    // outside is a second folder. It holds the real package and the file that planted links point
    // to, so writes through the links would show there.
    TempDir dir, outside;
    Sources src{dir};
    const std::string victim = outside.write("notes.txt", "my notes");
    const std::string real = outside.file("real.pkg");
    {
        TPackFileQX pack;
        ASSERT_TRUE(pack.CreateNew(W(real)));
        ASSERT_TRUE(pack.Root->File_Add(src("a"), u"a", 2));
        ASSERT_TRUE(pack.Root->File_Add(src("b"), u"b", 2));
        ASSERT_TRUE(pack.Save());
    }
    const std::string link = dir.file("q.pkg");
    // The test is skipped where symbolic links cannot be made, since the checks below depend on
    // one.
    if (!testsys::symlinkTo(real, link)) GTEST_SKIP() << "this system makes no symbolic links here";
    // 0640 is owner read-write and group read. The check after compaction expects exactly these
    // bits.
    testsys::setMode(real, 0640);
    // Both a symbolic link and a hard link to victim are planted under the name 00000000.tmp, one
    // in each folder. Writing through either would change victim.
    ASSERT_TRUE(testsys::symlinkTo(victim, dir.file("00000000.tmp")));
    ASSERT_TRUE(testsys::hardLink(victim, outside.file("00000000.tmp")));

    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(W(link)));
    ASSERT_TRUE(pack.Root->Entry_Delete(u"a"));
    ASSERT_TRUE(pack.Save());
    ASSERT_TRUE(pack.SaveCompact());
    EXPECT_EQ(readAll(pack, u"b"), "b");
    EXPECT_EQ(pack.Root->Count, 1u);
    // victim keeps its content: the compaction wrote through neither planted link.
    EXPECT_EQ(TempDir::read(victim), "my notes");
    // The package path is still a symbolic link after compaction rather than a regular file put in
    // its place.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    pack.Close();
    TPackFileQX direct;
    ASSERT_TRUE(direct.Open(W(real)));
    // Opening the target directly shows the compacted content, so the replacement happened at the
    // link's target.
    EXPECT_EQ(direct.Root->Count, 1u) << "the link's target is the compacted package";
    // No work file may remain in either folder, the link's or the target's.
    for (const TempDir* d : {&dir, &outside})
        for (const auto& e : std::filesystem::directory_iterator(d->path()))
            EXPECT_NE(e.path().filename().string().rfind(".tolvarin-", 0), 0u) << e.path();
}
