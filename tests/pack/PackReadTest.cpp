// Reading packages: lookups, read slots, packed and plain entries, open failures.
#include "pack/QX_HsFile.h"

#include "PackFixture.h"
#include "platform/Path.h"
#include "support/CurrentFolder.h"
#include "support/Expect.h"
#include "support/TempDir.h"

#include <cerrno>

using namespace packtest;

namespace {

// Bytes of the hand-made package, plus the contents its entries must read back as; the tests
// compare every read against these fields.
struct HandMade {
    std::string bytes;
    std::string readme = "Hello, package\r\n";
    std::string picture = content(65537, 7, true);  // two blocks, the second holding one byte
    std::string tree = content(1000, 8, false);
};

// A package laid out the way another writer might: a spare record that carries a live name, a
// folder table placed after the data it lists, Reserved words, stale Link and KindNext words.
HandMade handMade() {
    HandMade h;
    std::string& p = h.bytes;
    // The header word gives the offset of the root folder table, which starts right after it, at
    // 4.
    p = le32(4);
    const size_t root = p.size();
    // Room for the four-record root table, which is written last, once every offset it lists is
    // known.
    p += std::string(12 + 158 * 4, '\0');
    const size_t readme = p.size();
    p += plainData(h.readme);
    const size_t tree = p.size();
    p += packedData(h.tree);
    const size_t picture = p.size();
    p += packedData(h.picture);
    const size_t pqi = p.size();
    // The PQI table lists a spare record first, then a live one with the same upper-cased name. A
    // lookup must skip the Free record to reach index 1, which carries Reserved 77 and a stale
    // Link.
    const std::string pqiTable = table({
        record("X.JPG", 2, static_cast<uint32_t>(readme), 20, 16, 1),  // spare: never found
        record("x.jpg", 2, static_cast<uint32_t>(picture), static_cast<uint32_t>(tree - readme), 65537, 0, 77,
               0xdeadbeef),
    });
    p += pqiTable;
    const size_t data = p.size();
    // The one-record DATA table (12 + 158 = 170 bytes, the PackSize the root gives it) comes after
    // the PQI table it points to. The PQI record carries an arbitrary Size.
    p += table({record("PQI", 3, static_cast<uint32_t>(pqi), static_cast<uint32_t>(pqiTable.size()), 12345)});
    // Root records: a plain entry of kind 1 (a 4-byte length word plus 16 bytes), a spare ghost at
    // offset 0, the DATA folder, and a packed entry whose name holds code-page letters.
    const std::string rootTable = table({
        record("Readme.TXT", 1, static_cast<uint32_t>(readme), 4 + 16, 16),
        record("ghost", 2, 0, 0, 0, 1),
        record("DATA", 3, static_cast<uint32_t>(data), 170, 0),
        record(CP("Ёлка.txt"), 2, static_cast<uint32_t>(tree), static_cast<uint32_t>(picture - tree), 1000),
    });
    // The root table is 12 + 158 * 4 = 644 bytes, exactly the room reserved at offset 4, so
    // replacing it in place keeps every offset taken above valid.
    p.replace(root, rootTable.size(), rootTable);
    return h;
}

}  // namespace

TEST(PackRead, PathsIgnoreTheCaseOfAsciiLettersOnly) {
    TempDir dir;
    HandMade h = handMade();
    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(W(dir.write("h.pkg", h.bytes))));
    for (const char* path : {"DATA/PQI/x.jpg", "data\\pqi\\X.JPG", "DATA\\PQI\\x.jpg", "Data/Pqi\\x.JPG"})
        EXPECT_EQ(readAll(pack, W(path)), h.picture) << path;
    EXPECT_EQ(readAll(pack, W("Ёлка.TXT")), h.tree);
    EXPECT_EQ(readAll(pack, W("ёлка.txt")), "<absent>");  // letters of the code page keep their case
    EXPECT_EQ(readAll(pack, W("ЁЛКА.txt")), "<absent>");
    EXPECT_EQ(readAll(pack, W("ghost")), "<absent>");
    EXPECT_EQ(readAll(pack, W("DATA\\PQI")), "<absent>");      // a folder is not a file to read
    EXPECT_EQ(readAll(pack, W("Readme.TXT\\x")), "<absent>");  // nothing below a file

    // Lookups straight on the folder tree: an empty path gives the root, and a path ending in a
    // file gives no folder. File_ExistsPath accepts one trailing separator but not two.
    THsFolderQX& root = *pack.Root;
    EXPECT_EQ(root.Folder_FindPath(u""), &root);
    THsFolderQX* pqi = root.Folder_FindPath(u"data\\PQI\\");
    ASSERT_NE(pqi, nullptr);
    EXPECT_EQ(pqi->Name, "PQI");
    EXPECT_EQ(root.Folder_FindPath(u"DATA/PQI/x.jpg"), nullptr);
    EXPECT_EQ(root.Folder_FindPath(u"DATA/none"), nullptr);
    EXPECT_TRUE(root.File_ExistsPath(u"data/pqi/x.jpg"));
    EXPECT_FALSE(root.File_ExistsPath(u"data/pqi"));
    EXPECT_TRUE(root.File_ExistsPath(u"data/pqi/X.JPG/"));  // a trailing separator ends the path
    EXPECT_FALSE(root.File_ExistsPath(u"data/pqi/X.JPG//"));
    // Entry_FindPath with a trailing separator finds the same record as Entry_Find on the bare
    // name. Link_Get gives the loaded folder behind a folder record and nullptr for a file.
    EXPECT_EQ(root.Entry_FindPath(u"data\\"), root.Entry_Find(u"Data"));
    EXPECT_EQ(root.Link_Get(root.Entry_Find(u"data")), root.Folder_FindPath(u"DATA"));
    EXPECT_EQ(root.Link_Get(root.Entry_Find(u"readme.txt")), nullptr);
}

// Count includes the spare record, so a caller's listing must skip Free records and folders to get
// the one live file.
TEST(PackRead, LoadedRecordsAsCallersListThem) {
    TempDir dir;
    HandMade h = handMade();
    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(W(dir.write("h.pkg", h.bytes))));
    THsFolderQX* pqi = pack.Root->Folder_FindPath(u"DATA\\PQI");
    ASSERT_NE(pqi, nullptr);
    EXPECT_EQ(pqi->Count, 2u);
    EXPECT_EQ(pqi->Entry_Get(2), nullptr);
    std::vector<WStr> listed;
    for (uint32_t i = 0; i < pqi->Count; ++i) {
        const THsEntryQX* e = pqi->Entry_Get(static_cast<int32_t>(i));
        if (e->Free == 0 && e->Kind != kHsKindFolder) listed.push_back(e->Name_Get());
    }
    EXPECT_EQ(listed, std::vector<WStr>{u"x.jpg"});
    // Entry_Find passes over the spare at index 0. The loader keeps Reserved, zeroes the written
    // Link and sets KindNext to Kind instead of the stale kind + 7.
    const THsEntryQX* x = pqi->Entry_Find(u"X.jpg");
    EXPECT_EQ(x, pqi->Entry_Get(1));
    EXPECT_EQ(x->Reserved, 77u);
    EXPECT_EQ(x->Link, 0u);
    EXPECT_EQ(x->KindNext, x->Kind);
    EXPECT_EQ(pack.Root->Entry_Get(3)->Name_Get(), W("Ёлка.txt"));
    EXPECT_EQ(pack.Root->Entry_Get(3)->Name_Bytes(), CP("Ёлка.txt"));
    // Loading alone marks no folder as modified or to be relocated.
    EXPECT_FALSE(pack.Root->Modified || pack.Root->Relocate || pqi->Modified || pqi->Relocate);
}

// Three slots, two of them on the same packed entry, each keep their own position.
TEST(PackRead, PiecesAndInterleavedSlotsGiveTheSameBytes) {
    TempDir dir;
    HandMade h = handMade();
    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(W(dir.write("h.pkg", h.bytes))));
    const int32_t a = pack.File_Open(u"DATA\\PQI\\x.jpg");
    const int32_t b = pack.File_Open(u"data\\pqi\\x.jpg");
    const int32_t c = pack.File_Open(u"readme.txt");
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    ASSERT_EQ(c, 2);
    EXPECT_EQ(pack.File_Size(a), 65537);
    EXPECT_EQ(pack.File_Size(c), 16);
    std::string ra, rb, rc;
    // 65541 bytes is more than the whole picture, so b's final read can take everything left in
    // one call.
    std::vector<char> piece(65541);
    const size_t size = h.picture.size();
    EXPECT_TRUE(pack.File_Read(a, piece.data(), 0));  // an empty read leaves the position alone
    // Each round, a takes 1000 bytes, b 333 and c 3, and c's reads become empty once the readme is
    // used up. After 66 rounds a holds all 65537 bytes, its last read crossing into the one-byte
    // second block, while b holds 66 * 333 = 21978.
    while (ra.size() < size) {
        const size_t n = std::min<size_t>(1000, size - ra.size());
        ASSERT_TRUE(pack.File_Read(a, piece.data(), static_cast<int32_t>(n)));
        ra.append(piece.data(), n);
        const size_t m = std::min<size_t>(333, size - rb.size());
        ASSERT_TRUE(pack.File_Read(b, piece.data(), static_cast<int32_t>(m)));
        rb.append(piece.data(), m);
        const size_t k = std::min<size_t>(3, h.readme.size() - rc.size());
        ASSERT_TRUE(pack.File_Read(c, piece.data(), static_cast<int32_t>(k)));
        rc.append(piece.data(), k);
    }
    ASSERT_TRUE(pack.File_Read(b, piece.data(), 0));
    // b finishes with one read of the remaining 43559 bytes, which spans the block boundary at
    // 65536.
    while (rb.size() < size) {
        const size_t m = std::min<size_t>(piece.size(), size - rb.size());
        ASSERT_TRUE(pack.File_Read(b, piece.data(), static_cast<int32_t>(m)));
        rb.append(piece.data(), m);
    }
    EXPECT_EQ(ra, h.picture);
    EXPECT_EQ(rb, h.picture);
    EXPECT_EQ(rc, h.readme);
}

// A read past the end of the entry reads up to it and raises, naming the entry and the file.
TEST(PackRead, ReadsStopAtTheEndOfTheEntry) {
    TempDir dir;
    HandMade h = handMade();
    TPackFileQX pack;
    const WStr file = W(dir.write("h.pkg", h.bytes));
    ASSERT_TRUE(pack.Open(file));
    for (const char* path : {"readme.txt", "DATA\\PQI\\x.jpg"}) {
        SCOPED_TRACE(path);
        const std::string entry = "cannot read entry " + std::string(path) + " of " + os::toUtf8(file);
        const int32_t n = pack.File_Open(W(path));
        const int32_t size = pack.File_Size(n);
        // The '#' fill shows where the failing read stopped: the first size bytes hold the entry
        // and the byte after them stays untouched.
        std::vector<char> buf(static_cast<size_t>(size) + 100, '#');
        EXPECT_ERROR_QX(pack.File_Read(n, buf.data(), size + 100),
                        entry + ": read past its end (" + std::to_string(size + 100) + " bytes wanted, " +
                            std::to_string(size) + " left)");
        EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(size)), readAll(pack, W(path)));
        EXPECT_EQ(buf[static_cast<size_t>(size)], '#');
        // The failed read left the position at the end. An empty read still succeeds, one more
        // byte raises with 0 left, and a negative count is refused with its own message.
        EXPECT_TRUE(pack.File_Read(n, buf.data(), 0));
        EXPECT_ERROR_QX(pack.File_Read(n, buf.data(), 1),
                        entry + ": read past its end (1 bytes wanted, 0 left)");
        EXPECT_ERROR_QX(pack.File_Read(n, buf.data(), -1), entry + ": a count of -1 bytes");
        pack.File_Close(n);
    }
}

// Slot numbers run from 0 to 15, and each open takes the lowest free one. A seventeenth open
// raises, and File_FindFree reports -1 while every slot is taken.
TEST(PackRead, SixteenSlotsHandedOutLowestFirst) {
    TempDir dir;
    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(W(dir.write("h.pkg", handMade().bytes))));
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(pack.File_Open(u"readme.txt"), i);
    EXPECT_ERROR_QX(pack.File_Open(u"readme.txt"),
                    "cannot read entry readme.txt of " + dir.file("h.pkg") + ": 16 entries open already");
    EXPECT_EQ(pack.File_FindFree(), -1);
    // After closing 9 and then 4, the next opens take 4 before 9. Closing a slot that is already
    // closed returns false.
    EXPECT_TRUE(pack.File_Close(9));
    EXPECT_TRUE(pack.File_Close(4));
    EXPECT_FALSE(pack.File_Close(4));
    EXPECT_EQ(pack.File_Open(u"readme.txt"), 4);
    EXPECT_EQ(pack.File_Open(u"readme.txt"), 9);
    pack.File_CloseAll();
    EXPECT_EQ(pack.File_FindFree(), 0);

    // For -1 and for closed slots in range, reads and sizes raise the no-entry error naming the
    // package, and Close(-1) just returns false. Numbers above 15 raise a separate range error.
    char c;
    const std::string in = " in " + dir.file("h.pkg");
    EXPECT_ERROR_QX(pack.File_Read(-1, &c, 1), "no entry open as number -1" + in);
    EXPECT_ERROR_QX(pack.File_Read(3, &c, 1), "no entry open as number 3" + in);
    EXPECT_FALSE(pack.File_Close(-1));
    EXPECT_ERROR_QX(pack.File_Size(-1), "no entry open as number -1" + in);
    EXPECT_ERROR_QX(pack.File_Size(15), "no entry open as number 15" + in);
    EXPECT_ERROR_QX(pack.File_Read(16, &c, 1), "Номер файла не может быть более 15: 16");
    EXPECT_ERROR_QX(pack.File_Size(100), "Номер файла не может быть более 15: 100");
    EXPECT_ERROR_QX(pack.File_Close(16), "Номер файла не может быть более 15: 16");
}

// A failed Open raises and leaves nothing open: no Root, no handle, Close returns false and
// File_Open refuses.
TEST(PackRead, OpenFailuresLeaveThePackageClosed) {
    TempDir dir;
    const WStr missing = W(dir.file("missing.pkg"));
    TPackFileQX pack;
    EXPECT_ERROR_QX(pack.Open(missing),
                    os::toUtf8(u"Error openning package file [READ|WRITE]:" + missing + u" GLE=") +
                        std::to_string(ENOENT));
    EXPECT_EQ(pack.Root, nullptr);
    EXPECT_FALSE(pack.Close());

    std::string bad = handMade().bytes;
    // Offset 12 is the third word of the root table at 4, its record size.
    put32(bad, 12, 157);  // the root table's record size
    // The header needs four bytes, so both the empty file and the two-byte file fail there. A root
    // offset of 1000 lies past the end of the file.
    struct Case {
        const char* name;
        std::string bytes;
        std::string cause;
    } cases[] = {
        {"empty.pkg", "", "the header is cut short"},
        {"two.pkg", "\x04\x00", "the header is cut short"},
        {"157.pkg", bad, "folder table at 4: record size 157, not 158"},
        {"offset.pkg", le32(1000), "folder table at 1000: cut short by the end of the file"},
    };
    for (const Case& c : cases) {
        const WStr path = W(dir.write(c.name, c.bytes));
        EXPECT_ERROR_QX(pack.Open(path),
                        os::toUtf8(u"Error reading file system of the package file:" + path) + ": " +
                            c.cause);
        EXPECT_FALSE(pack.Handle.isOpen()) << c.name;
        EXPECT_EQ(pack.Root, nullptr);
        EXPECT_FALSE(pack.Close());
        EXPECT_ERROR_QX(pack.File_Open(u"x"), "Package not opened :x");
    }

    // An open package is held exclusively: a second object gets EBUSY until the first closes, and
    // a second Close returns false.
    const WStr good = W(dir.write("good.pkg", handMade().bytes));
    ASSERT_TRUE(pack.Open(good));
    TPackFileQX second;  // the first holds the package for writing
    EXPECT_ERROR_QX(second.Open(good),
                    os::toUtf8(u"Error openning package file [READ|WRITE]:" + good + u" GLE=") +
                        std::to_string(EBUSY));
    EXPECT_TRUE(pack.Close());
    EXPECT_FALSE(pack.Close());
    EXPECT_TRUE(second.Open(good));
    EXPECT_TRUE(pack.Open(W(dir.write("other.pkg", handMade().bytes))));  // a reused object closes first
}

// File_Exists looks in the package first and then for a plain file in the current folder, and
// these expectations have both ignore ASCII case. A folder on disk does not count, and File_Open
// never falls back to disk.
TEST(PackRead, FileExistsFallsBackToTheCurrentFolder) {
    TempDir dir;
    CurrentFolder here(dir.path());
    dir.write("loose.txt", "x");
    os::createFolder(dir.file("folder"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(W(dir.write("h.pkg", handMade().bytes))));
    EXPECT_TRUE(pack.File_Exists(u"DATA\\pqi\\x.jpg"));
    EXPECT_FALSE(pack.File_Exists(u"DATA\\pqi"));
    EXPECT_TRUE(pack.File_Exists(u"loose.txt"));
    EXPECT_TRUE(pack.File_Exists(u"LOOSE.TXT"));
    EXPECT_ERROR_QX(pack.File_Open(u"loose.txt"), "no entry loose.txt in " + dir.file("h.pkg"));
    EXPECT_FALSE(pack.File_Exists(u"folder"));
    EXPECT_FALSE(pack.File_Exists(u"none.txt"));
}

// Blocks made by zlib at any level, stored blocks included, and a stream with spare bytes after it
// in its block (zlib stops at the end of the stream): all read back. (What the package writes is
// read by zlib in PackWrite.OneBlockPerStartedRunOf65536Bytes.)
TEST(PackRead, BlocksFromZlibAtAnyLevel) {
    // 140000 bytes make three blocks of 65536, 65536 and 8928 bytes, the last random so it barely
    // compresses. Level 0 gives stored blocks.
    const std::string text = content(100000, 3, false) + content(40000, 4, true);
    TempDir dir;
    for (int level : {0, 1, 6, 9}) {
        // Spare bytes go inside each block after its zlib stream and are counted in the block's
        // length word.
        for (const std::string& spare : {std::string(), std::string("\x01\x02\x03", 3)}) {
            SCOPED_TRACE(level);
            std::string blocks;
            for (size_t at = 0; at < text.size(); at += 65536) {
                const std::string z = zlibStream(text.substr(at, 65536), level) + spare;
                blocks += le32(static_cast<uint32_t>(z.size())) + z;
            }
            const std::string data = le32(static_cast<uint32_t>(4 + blocks.size())) + blocks;
            // The entry data starts at 174: the 4-byte header plus a one-record table of 170
            // bytes.
            const std::string p = le32(4) +
                                  table({record("z", 2, 174, static_cast<uint32_t>(data.size()),
                                                static_cast<uint32_t>(text.size()))}) +
                                  data;
            TPackFileQX pack;
            ASSERT_TRUE(pack.Open(W(dir.write("z.pkg", p))));
            EXPECT_TRUE(readAll(pack, u"z") == text) << spare.size();
        }
    }
}
