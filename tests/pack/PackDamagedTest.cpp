// Damaged packages: every answer is a message, false or -1, never a crash or a read out of bounds.
// These tests also run with AddressSanitizer and UBSan.
#include "pack/QX_HsFile.h"

#include "PackFixture.h"
#include "support/Expect.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <map>

using namespace packtest;

namespace {

// Each package under a new name, the previous one removed: rewriting one file in place makes the
// file system flush it at every close, which slows thousands of cases down to a crawl.
class Scratch {
public:
    // Each call gives the next name from the counter (p0.pkg, p1.pkg, …), so at most one package
    // from this helper is on disk at a time. The returned path is the wide form of the written
    // file.
    WStr write(const std::string& bytes) {
        if (!last_.empty()) std::filesystem::remove(last_);
        last_ = dir_.write("p" + std::to_string(next_++) + ".pkg", bytes);
        return W(last_);
    }

private:
    // Owns the temporary folder. Its files go with it when the Scratch is destroyed.
    TempDir dir_;
    // Empty until the first write, so the first call removes nothing.
    std::string last_;
    int next_ = 0;
};

// Open failures caused by damaged tables start with this text, then the package path, ": " and the
// damage itself.
const std::string kFileSystemError = "Error reading file system of the package file:";

struct Sample {
    std::string bytes;
    std::vector<std::pair<WStr, std::string>> files;  // path and content
    // CorruptedBytesAndNumbers overwrites each of these offsets with extreme values, so it damages
    // fields that the reader interprets, not just random bytes.
    std::vector<size_t> words;                        // positions of the u32 fields
};

// A small compacted package made by the writer: a plain file, nested folders, packed files of
// several blocks, an empty packed file.
Sample sample() {
    // Built once by the lambda and shared by every test that calls sample(). The package bytes are
    // read before the lambda's TempDir is destroyed.
    static const Sample s = [] {
        Sample r;
        TempDir dir;
        // Four sources: a plain file, a 140000-byte file in a nested folder, a file in a single
        // folder, and an empty file.
        r.files = {{u"plain.txt", content(300, 1, true)},
                   {u"dir\\deep\\packed.bin", content(140000, 2, false)},
                   {u"dir\\rand.bin", content(3000, 3, true)},
                   {u"dir\\deep\\empty", ""}};
        const WStr path = W(dir.file("s.pkg"));
        TPackFileQX pack;
        pack.CreateNew(path);
        // Numbers the source copies src0, src1, … so each file written from memory gets its own
        // name.
        int n = 0;
        for (const auto& [p, bytes] : r.files) {
            // For "plain.txt" there is no backslash, so slash is npos. npos + 1 wraps to 0, so the
            // whole path becomes the name and the file goes into the root.
            const size_t slash = p.find_last_of(u'\\');
            THsFolderQX* f = pack.Root.get();
            if (slash != WStr::npos) {
                // Folder_FindPath then looks up the folder that receives the file.
                pack.Root->Folder_Add(p.substr(0, slash));
                f = pack.Root->Folder_FindPath(p.substr(0, slash));
            }
            // The last argument is 1 for plain.txt and 2 for the others, which is the record kind
            // the walk below tests.
            f->File_Add(W(dir.write("src" + std::to_string(n++), bytes)), p.substr(slash + 1),
                        p == u"plain.txt" ? 1 : 2);
        }
        // The package is saved, compacted and closed before its bytes are read from disk, so the
        // sample holds the compacted layout.
        pack.Save();
        pack.SaveCompact();
        pack.Close();
        r.bytes = TempDir::read(os::toUtf8(path));
        // Collect every number field by walking the tables and the packed data.
        std::function<void(size_t)> walk = [&](size_t t) {
            // A table starts with three 32-bit words. The one at t + 4 is the record count the
            // loop below reads.
            r.words.insert(r.words.end(), {t, t + 4, t + 8});
            for (size_t i = 0; i < u32(r.bytes, t + 4); ++i) {
                // Records are 158 bytes after a 12-byte table header. For example, the first
                // record of the table at 4 starts at 16, and a one-record table ends at 4 + 12 +
                // 158 = 174.
                const size_t at = t + 12 + 158 * i;
                // Offset 134 holds the kind and offset 150 holds where the record's table or data
                // starts.
                for (size_t f : {0, 4, 134, 138, 142, 146, 150, 154})
                    r.words.push_back(at + f);
                const uint32_t kind = u32(r.bytes, at + 134), offset = u32(r.bytes, at + 150);
                // Kind 3 is a folder, so its offset leads to another table and the walk recurses
                // into it.
                if (kind == 3) {
                    walk(offset);
                } else {
                    r.words.push_back(offset);
                    // Packed data starts with its total length. Each block follows as a length
                    // word and that many stream bytes, so the loop steps 4 + length from one
                    // length word to the next.
                    if (kind == 2)
                        for (size_t b = offset + 4; b < offset + u32(r.bytes, offset);
                             b += 4 + u32(r.bytes, b))
                            r.words.push_back(b);
                }
            }
        };
        // Offset 0 holds the root table's offset, so that word is collected too and the walk
        // starts from it.
        r.words.push_back(0);
        walk(u32(r.bytes, 0));
        return r;
    }();
    return s;
}

// Opens a package (read-write, or read-only with the whole file held in memory) and reads
// everything it lists, whole and in odd pieces through two slots. Returns the contents of the
// reads that succeeded.
std::map<WStr, std::string> readAll(const WStr& path, bool held, TPackFileQX& pack) {
    std::map<WStr, std::string> good;
    try {
        // 1 << 20 is 1 MiB. It is the amount passed as the third argument when opening the held
        // copy.
        if (held)
            pack.Open(path, os::Access::Read, int64_t{1} << 20);
        else
            pack.Open(path);
    } catch (const ErrorQX& e) {
        // A failed open must give one of the two load messages and must leave Root null.
        const std::string m = e.message();
        EXPECT_TRUE(m.starts_with(kFileSystemError + os::toUtf8(path) + ": ") ||
                    m == "Error reading package file:" + os::toUtf8(path))
            << m;
        EXPECT_EQ(pack.Root, nullptr);
        return good;
    }
    std::vector<WStr> paths;
    // Entries marked Free are skipped. Folders are entered and their names are joined with a
    // backslash, giving paths such as dir\deep\packed.bin, the form File_Open takes.
    std::function<void(THsFolderQX*, const WStr&)> list = [&](THsFolderQX* f, const WStr& prefix) {
        for (uint32_t i = 0; i < f->Count; ++i) {
            const THsEntryQX* e = f->Entry_Get(static_cast<int32_t>(i));
            if (e->Free != 0) continue;
            if (THsFolderQX* sub = f->Link_Get(e))
                list(sub, prefix + e->Name_Get() + u"\\");
            else
                paths.push_back(prefix + e->Name_Get());
        }
    };
    list(pack.Root.get(), u"");
    for (const WStr& p : paths) {
        // Every failure names the entry and the package, then the damage; a damaged name may also
        // not lead back to its entry.
        const std::string cannotRead = os::toUtf8(u"cannot read entry " + p + u" of " + path + u": ");
        const std::string noEntry = os::toUtf8(u"no entry " + p + u" in " + path);
        const auto expectNamed = [&](const ErrorQX& e) {
            EXPECT_TRUE(e.message().starts_with(cannotRead) || e.message() == noEntry) << e.message();
        };
        // Two handles on the same entry: a is read whole and b in pieces. The -1 start values
        // cover the case where an open throws before assigning.
        int32_t a = -1, b = -1;
        try {
            a = pack.File_Open(p);
            b = pack.File_Open(p);
        } catch (const ErrorQX& e) {
            expectNamed(e);
        }
        if (a < 0 || b < 0) {
            // Closes a as well when only b failed, so no handle stays open into the next entry.
            pack.File_CloseAll();
            continue;
        }
        // The cap keeps a damaged size from allocating more than 1 MiB for the whole read.
        const int64_t size = std::min(pack.File_Size(a), 1 << 20);
        std::string whole(static_cast<size_t>(size), '\0'), pieces;
        bool ok = true;
        try {
            pack.File_Read(a, whole.data(), static_cast<int32_t>(size));
        } catch (const ErrorQX& e) {
            expectNamed(e);
            ok = false;
        }
        char piece[7001];
        // Piece lengths run 1, 4, 13, 40, 121, 364, 1093, 3280, 2840, … They always stay between 1
        // and 7001, so they fit the buffer. m clamps the last piece to the bytes still wanted.
        for (int32_t n = 1; static_cast<int64_t>(pieces.size()) < size; n = n * 3 % 7001 + 1) {
            const int32_t m =
                static_cast<int32_t>(std::min<int64_t>(n, size - static_cast<int64_t>(pieces.size())));
            try {
                pack.File_Read(b, piece, m);
            } catch (const ErrorQX& e) {
                expectNamed(e);
                break;
            }
            pieces.append(piece, static_cast<size_t>(m));
        }
        // The piecewise read may have stopped early, so only its prefix is compared with the whole
        // read.
        if (ok) {
            good[p] = whole;
            EXPECT_EQ(whole.substr(0, pieces.size()), pieces);
        }
        pack.File_Close(a);
        pack.File_Close(b);
    }
    return good;
}

// Reads everything as readAll does, and the same must read from the held copy; with edit, then
// edits and saves.
std::map<WStr, std::string> exercise(const WStr& path, bool edit) {
    // The held pack is destroyed at the end of the block, before the same file is opened
    // read-write.
    std::map<WStr, std::string> fromMemory;
    {
        TPackFileQX held;
        fromMemory = readAll(path, true, held);
    }
    TPackFileQX pack;
    const std::map<WStr, std::string> good = readAll(path, false, pack);
    EXPECT_EQ(fromMemory, good);
    // Edits only when the open succeeded; otherwise Root is null.
    if (edit && pack.Root) {
        // Saving a damaged package may fail, but only with a message. (Sparingly: every
        // compaction waits for the disk.)
        try {
            pack.Root->Folder_Add(u"new");
            pack.Root->Entry_Delete(u"dir\\rand.bin");
            // Compaction runs only after a Save that reported success.
            if (pack.Save()) pack.SaveCompact();
        } catch (const ErrorQX&) {
        }
    }
    return good;
}

}  // namespace

TEST(PackDamaged, TruncatedAnywhere) {
    const Sample s = sample();
    Scratch scratch;
    // Every prefix length, from empty up to one byte short of the whole package. Lengths 0, 97,
    // 194, … also edit and save.
    for (size_t len = 0; len < s.bytes.size(); ++len) {
        SCOPED_TRACE(len);
        const WStr path = scratch.write(s.bytes.substr(0, len));
        // What still reads must read right.
        for (const auto& [p, bytes] : exercise(path, len % 97 == 0)) {
            bool known = false;
            for (const auto& [q, want] : s.files)
                if (q == p) {
                    known = true;
                    EXPECT_EQ(bytes, want) << os::toUtf8(p);
                }
            EXPECT_TRUE(known);
        }
    }
}

TEST(PackDamaged, CorruptedBytesAndNumbers) {
    const Sample s = sample();
    Scratch scratch;
    for (size_t at = 0; at < s.bytes.size(); ++at) {
        std::string b = s.bytes;
        // XOR 0xff inverts the whole byte. Offsets 0, 89, 178, … also edit.
        b[at] = static_cast<char>(b[at] ^ 0xff);
        exercise(scratch.write(b), at % 89 == 0);
    }
    for (size_t at : s.words) {
        // The values include the record size 158, the block-length limit 72112 and one past it,
        // and values just below, at and above 2^31.
        for (uint32_t v : {0u, 4u, 158u, 72112u, 72113u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
            std::string b = s.bytes;
            put32(b, at, v);
            exercise(scratch.write(b), v == 4 || v == 0xffffffffu);
        }
    }
}

TEST(PackDamaged, TablesThatCannotBeLoaded) {
    // The root word points at the table at 4. Table i holds one folder record pointing at 4 + 170
    // * (i + 1), and the final table is empty. For example, the first record points at 174.
    auto deepChain = [](size_t levels) {
        std::string p = le32(4);
        for (size_t i = 0; i < levels; ++i)
            p += table({record("d", 3, static_cast<uint32_t>(4 + 170 * (i + 1)), 170, 0)});
        return p + table({});
    };
    // Every table holds two folder entries that both point at the next table.
    std::string shared = le32(4);
    // Each table has two records, so 12 + 2 * 158 = 328 bytes, both pointing at the next table.
    // Walking every path would visit the last table 2^40 times. That is why the damage is reported
    // at 4 + 328 * 40 = 13124, the last, empty table.
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t next = 4 + 328 * (i + 1);
        shared += table({record("a", 3, next, 328, 0), record("b", 3, next, 328, 0)});
    }
    shared += table({});
    std::string huge = le32(4) + table({});
    // Offset 8 is the record count of the root table at 4. 0x10000000 is the 268435456 named in
    // the message.
    put32(huge, 8, 0x10000000);
    // The damage is named with the offset of the table where it was found; none: the package opens.
    struct Case {
        const char* name;
        std::string bytes;
        std::string damage;
    } cases[] = {
        {"count beyond the file", huge,
         "folder table at 4: 268435456 records reach past the end of the file"},
        {"a folder that is its own table", le32(4) + table({record("self", 3, 4, 170, 0)}),
         "folder table at 4: loops back to a folder above it"},
        {"a folder pointing back at the root",
         le32(4) + table({record("a", 3, 174, 170, 0)}) + table({record("b", 3, 4, 170, 0)}),
         "folder table at 4: loops back to a folder above it"},
        {"nested as deep as allowed", deepChain(kHsMaxDepth), ""},
        {"nested one level deeper", deepChain(kHsMaxDepth + 1),
         "folder table at " + std::to_string(4 + 170 * kHsMaxDepth) + ": folders nested deeper than 1024"},
        {"tables shared without end", shared,
         "folder table at " + std::to_string(4 + 328 * 40) +
             ": the tables together are larger than the file"},
        {"a table beyond 2 GiB", le32(0x90000000), "folder table at 2415919104: beyond 2 GiB"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WStr path = W(dir.write("l.pkg", c.bytes));
        TPackFileQX pack;
        // An empty damage text means the package must open.
        if (c.damage.empty()) {
            EXPECT_TRUE(pack.Open(path));
        } else {
            EXPECT_ERROR_QX(pack.Open(path), kFileSystemError + os::toUtf8(path) + ": " + c.damage);
        }
    }
}

TEST(PackDamaged, EntriesThatCannotBeRead) {
    const std::string block = content(65536, 5, false);
    const std::string z = zlibStream(block);
    const std::string tail = zlibStream("0123456789");
    // Each block is a length word, taken from lengths where one is given, followed by its stream.
    // The leading word is 4 plus the block bytes, which is the layout the sample walk reads.
    auto packed = [](const std::vector<std::string>& streams, std::vector<uint32_t> lengths = {}) {
        std::string blocks;
        for (size_t i = 0; i < streams.size(); ++i)
            blocks +=
                le32(i < lengths.size() ? lengths[i] : static_cast<uint32_t>(streams[i].size())) + streams[i];
        return le32(static_cast<uint32_t>(4 + blocks.size())) + blocks;
    };
    std::string garbled = z;
    // Changes a byte in the middle of the stream so that inflating fails.
    garbled[garbled.size() / 2] ^= 0x55;
    // Padding keeps a claimed length of 72113 inside the file, so only the length limit can reject
    // it.
    const std::string padding(80000, '\0');
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t size;
        std::string data;
        const char* damage;
    } cases[] = {
        {"a block length above 72,112", 2, 65546, packed({z + padding, tail}, {72113}),
         "block 1 of 72113 bytes, more than 72112"},
        {"a block length past the file", 2, 65546,
         packed({z, tail}, {static_cast<uint32_t>(z.size()), 72000}), "block 2 cut short"},
        {"a block length of zero", 2, 65546, packed({z, tail}, {0}), "block 1 does not inflate"},
        {"a block that does not inflate", 2, 65546, packed({garbled, tail}), "block 1 does not inflate"},
        {"a block shorter than the size says", 2, 65546 + 10, packed({z, tail}),
         "block 2 inflates to 10 bytes, not 20"},
        {"a first block shorter than 65,536", 2, 65546, packed({tail, tail}),
         "block 1 inflates to 10 bytes, not 65536"},
        {"a missing last block", 2, 65546, packed({z}), "block 2 cut short"},
        {"plain data cut short", 1, 1000, plainData("only this"), "cut short by the end of the file"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One record at the root table. Its data starts at 4 + 12 + 158 = 174, right after the
        // table.
        const std::string p =
            le32(4) + table({record("f", c.kind, 174, static_cast<uint32_t>(c.data.size()), c.size)}) +
            c.data;
        const WStr path = W(dir.write("e.pkg", p));
        // A hold of 0 and a hold of 1 MiB must both give the same message.
        for (const int64_t hold : {int64_t{0}, int64_t{1} << 20}) {
            TPackFileQX pack;
            ASSERT_TRUE(pack.Open(path, os::Access::Read, hold));
            const int32_t n = pack.File_Open(u"f");
            ASSERT_EQ(n, 0);
            std::vector<char> out(c.size);
            SCOPED_TRACE(hold);
            EXPECT_ERROR_QX(pack.File_Read(n, out.data(), static_cast<int32_t>(c.size)),
                            os::toUtf8(u"cannot read entry f of " + path) + ": damaged data (" + c.damage +
                                ")");
        }
    }
}

// A block whose stream holds more than the entry's size says reads as the entry's bytes, whether
// the reader takes the block whole into its own memory or in pieces.
TEST(PackDamaged, BlocksHoldingMoreThanTheEntryReadAsItsBytes) {
    const std::string block = content(65536, 5, false);
    const std::string more = content(300, 6, false);
    const auto packed = [](const std::vector<std::string>& streams) {
        std::string blocks;
        for (const std::string& z : streams)
            blocks += le32(static_cast<uint32_t>(z.size())) + z;
        return le32(static_cast<uint32_t>(4 + blocks.size())) + blocks;
    };
    struct Case {
        const char* name;
        uint32_t size;
        std::string data;
        std::string want;
    } cases[] = {
        {"one block, ten bytes of it", 10, packed({zlibStream(more)}), more.substr(0, 10)},
        {"a full block, then ten bytes of a longer one", 65546, packed({zlibStream(block), zlibStream(more)}),
         block + more.substr(0, 10)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p =
            le32(4) + table({record("f", 2, 174, static_cast<uint32_t>(c.data.size()), c.size)}) + c.data;
        const WStr path = W(dir.write("m.pkg", p));
        for (const int64_t hold : {int64_t{0}, int64_t{1} << 20}) {
            TPackFileQX pack;
            ASSERT_TRUE(pack.Open(path, os::Access::Read, hold));
            const int32_t whole = pack.File_Open(u"f"), pieces = pack.File_Open(u"f");
            // For the ten-byte case, first takes 3 bytes and rest takes 7.
            std::string out(c.size, '\0'), first(3, '\0'), rest(c.size - 3, '\0');
            EXPECT_TRUE(pack.File_Read(whole, out.data(), static_cast<int32_t>(c.size))) << hold;
            EXPECT_EQ(out, c.want) << hold;
            EXPECT_TRUE(pack.File_Read(pieces, first.data(), 3));
            EXPECT_TRUE(pack.File_Read(pieces, rest.data(), static_cast<int32_t>(rest.size())));
            EXPECT_EQ(first + rest, c.want) << hold;
        }
    }
}

TEST(PackDamaged, EntriesThatCannotBeOpened) {
    TempDir dir;
    const std::string p =
        le32(4) +
        table({record("far", 2, 0x90000000, 100, 10), record("huge", 1, 4 + 12 + 158 * 3, 14, 0x80000000),
               record("pending", 1, 0, 14, 10)}) +
        plainData("0123456789");
    const WStr path = W(dir.write("o.pkg", p));
    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(path));
    const std::string of = " of " + os::toUtf8(path) + ": ";
    EXPECT_ERROR_QX(pack.File_Open(u"far"),
                    "cannot read entry far" + of + "damaged entry header (data beyond 2 GiB)");
    // The failed open of "far" leaves slot 0 free.
    EXPECT_EQ(pack.File_FindFree(), 0);  // the failed open does not keep its number
    EXPECT_ERROR_QX(pack.File_Open(u"huge"),
                    "cannot read entry huge" + of + "size limit (2147483648 bytes, 2 GiB or more)");
    EXPECT_ERROR_QX(pack.File_Open(u"pending"), "cannot read entry pending" + of + "no data written yet");
    EXPECT_ERROR_QX(pack.File_Open(u"none"), "no entry none in " + os::toUtf8(path));
}
