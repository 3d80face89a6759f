// pkg list, pkg cat, pkg extract, pkg create and text cat.
#include "CliFixture.h"

#include "base/QX_Mem.h"
#include "pack/QX_HsFile.h"
#include "platform/FsPath.h"
#include "support/System.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// A package made entry by entry with the package code: a plain entry, packed ones in folders, an
// empty folder and a Cyrillic name.
void makeMixedPackage(const std::string& file, const TempDir& sources) {
    // The package is created at `file`, filled entry by entry, and then saved.
    TPackFileQX pack;
    pack.CreateNew(os::fromUtf8(file));
    // The listing test shows that kind 0 gives a plain "file" entry and kind 2 a "packed" one.
    ASSERT_TRUE(pack.Root->File_Add(os::fromUtf8(sources.write("p", "plain bytes")), u"plain.txt", 0));
    // One call with a backslash path makes both "data" and "data\Картинки", as the two dir lines
    // in the listing show.
    ASSERT_TRUE(pack.Root->Folder_Add(u"data\\Картинки"));
    ASSERT_TRUE(pack.Root->Folder_Add(u"empty"));
    THsFolderQX* pics = pack.Root->Folder_FindPath(u"data\\Картинки");
    ASSERT_TRUE(pics->File_Add(os::fromUtf8(sources.write("a", std::string(70000, 'a'))), u"Звезда.jpg", 2));
    ASSERT_TRUE(pics->File_Add(os::fromUtf8(sources.write("b", "")), u"b.bin", 2));
    ASSERT_TRUE(pack.Save());
    ASSERT_TRUE(pack.SaveCompact());
}

// A package whose one file entry carries a name the package code would never write (names with
// separators, "..", drives), as a hostile package may.
void makePackageNamed(const std::string& file, const std::string& nameBytes, const std::string& folder = "") {
    // Writes raw bytes into both the name and the upper-case name fields. The fields are
    // zero-filled first so that a shorter name keeps no tail of the old one.
    const auto rename = [](THsEntryQX* e, const std::string& name) {
        std::memset(e->Name, 0, sizeof e->Name);
        std::memset(e->NameUp, 0, sizeof e->NameUp);
        std::memcpy(e->Name, name.data(), name.size());
        std::memcpy(e->NameUp, name.data(), name.size());
    };
    // The inner block closes the first package before the same file is opened again below.
    TempDir sources;
    {
        TPackFileQX pack;
        pack.CreateNew(os::fromUtf8(file));
        THsFolderQX* f = pack.Root.get();
        if (!folder.empty()) {
            ASSERT_TRUE(f->Folder_Add(u"sub"));
            f = f->Folder_FindPath(u"sub");
        }
        // The placeholder is a name `File_Add` accepts. It is overwritten in memory before `Save`,
        // so the saved table holds the raw bytes.
        ASSERT_TRUE(f->File_Add(os::fromUtf8(sources.write("x", "evil")), u"placeholder", 2));
        rename(f->Entry_Find(u"placeholder"), nameBytes);
        ASSERT_TRUE(pack.Save());
    }
    // The folder is renamed in a second pass over the saved file. `Modified` is set by hand, since
    // the direct byte change goes around the package code, so that `Save` writes the table again.
    if (!folder.empty()) {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(file));
        rename(pack.Root->Entry_Find(u"sub"), folder);
        pack.Root->Modified = true;
        ASSERT_TRUE(pack.Save());
    }
}

// Relative paths of everything under the folder, each folder with a trailing "/", sorted. A folder
// that does not exist gives an empty list, so a folder that was never made compares as {}.
std::vector<std::string> folderFiles(const std::string& folder) {
    std::vector<std::string> files;
    if (!fs::exists(testsys::literalPath(folder))) return files;
    for (const auto& e : fs::recursive_directory_iterator(testsys::literalPath(folder)))
        files.push_back(os::fromFsPath(fs::relative(e.path(), testsys::literalPath(folder))) + (e.is_directory() ? "/" : ""));
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Each folder is followed at once by its contents, in the order they were added; plain.txt is 11
// bytes, the length of "plain bytes".
TEST_F(CliTest, PkgListShowsEveryLiveEntryDepthFirst) {
    makeMixedPackage(work.file("m.pkg"), TempDir());
    const CliResult r = cli({"pkg", "list", work.file("m.pkg")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "file\t11\tplain.txt\n"
                     "dir\t-\tdata\n"
                     "dir\t-\tdata\\Картинки\n"
                     "packed\t70000\tdata\\Картинки\\Звезда.jpg\n"
                     "packed\t0\tdata\\Картинки\\b.bin\n"
                     "dir\t-\tempty\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, PkgCatWritesTheEntryBytes) {
    makeMixedPackage(work.file("m.pkg"), TempDir());
    // Both forms use "/" and "\" as separators. This one changes the case of Cyrillic letters too
    // and fails, while the next changes ASCII letters only and succeeds.
    CliResult r = cli({"pkg", "cat", work.file("m.pkg"), "DATA/картинки\\ЗВЕЗДА.JPG"});
    EXPECT_EQ(r.status, 1) << "letter case is ignored for ASCII letters only";
    r = cli({"pkg", "cat", work.file("m.pkg"), "DATA/Картинки\\Звезда.JPG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(70000, 'a'));
    r = cli({"pkg", "cat", work.file("m.pkg"), "plain.txt"});
    EXPECT_EQ(r.out, "plain bytes");

    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"pkg", "cat", work.file("m.pkg"), "nope.txt"},
         "tolvarin-cli: no entry nope.txt in " + work.file("m.pkg") + "\n"},
        {{"pkg", "cat", work.file("m.pkg"), "data"},
         "tolvarin-cli: data is a folder in " + work.file("m.pkg") + "\n"},
        {{"pkg", "cat", work.file("missing.pkg"), "x"},
         "tolvarin-cli: Error openning package file [READ]:" + work.file("missing.pkg") +
             " GLE=2: no such file or folder\n"},
        {{"pkg", "cat", work.write("bad.pkg", "not a package"), "x"},
         "tolvarin-cli: Error reading file system of the package file:" + work.file("bad.pkg") +
             ": folder table at 544501614: cut short by the end of the file\n"},  // "not " as the root's offset
    };
    for (const Case& c : cases) {
        r = cli(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliTest, PkgCatRefusesDamagedData) {
    makeMixedPackage(work.file("m.pkg"), TempDir());
    uint32_t offset = 0;
    {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(work.file("m.pkg")));
        offset = pack.Root->Entry_FindPath(u"data\\Картинки\\Звезда.jpg")->Offset;
    }
    // Past the total and the first block's length: the zlib stream of the first block.
    std::string bytes = TempDir::read(work.file("m.pkg"));
    // XOR with 0x55 changes four bits of the fourth byte of the first block's stream.
    bytes[offset + 8 + 3] ^= 0x55;
    // The whole file is written back with only that byte changed.
    std::ofstream(testsys::literalPath(work.file("m.pkg")), std::ios::binary) << bytes;
    const CliResult r = cli({"pkg", "cat", work.file("m.pkg"), "data\\Картинки\\Звезда.jpg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: cannot read entry data\\Картинки\\Звезда.jpg of " + work.file("m.pkg") +
                         ": damaged data (block 1 does not inflate)\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, PkgExtractWritesTheTreeAndReplacesFiles) {
    makeMixedPackage(work.file("m.pkg"), TempDir());
    const std::string out = work.file("out");
    fs::create_directories(testsys::literalPath(out + "/data/Картинки"));
    std::ofstream(testsys::literalPath(out + "/data/Картинки/b.bin")) << "old content";
    std::ofstream(testsys::literalPath(out + "/keep.txt")) << "not ours";
    // Files named like work files in a folder the extraction did not make are not its own: they stay.
    std::ofstream(testsys::literalPath(out + "/.tolvarin-Left01")) << "half";
    std::ofstream(testsys::literalPath(out + "/data/Картинки/.tolvarin-Left02")) << "half";
    const CliResult r = cli({"pkg", "extract", work.file("m.pkg"), out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folderFiles(out),
              (std::vector<std::string>{".tolvarin-Left01", "data/", "data/Картинки/",
                                        "data/Картинки/.tolvarin-Left02", "data/Картинки/b.bin",
                                        "data/Картинки/Звезда.jpg", "empty/", "keep.txt", "plain.txt"}));
    EXPECT_EQ(TempDir::read(out + "/.tolvarin-Left01"), "half");
    EXPECT_EQ(TempDir::read(out + "/data/Картинки/Звезда.jpg"), std::string(70000, 'a'));
    EXPECT_EQ(TempDir::read(out + "/data/Картинки/b.bin"), "");
    EXPECT_EQ(TempDir::read(out + "/plain.txt"), "plain bytes");
}

// Entries go out a block at a time: damage in a later block stops the output there, with the
// message and exit status of any damaged entry.
TEST_F(CliTest, PkgCatStopsAtTheFirstDamagedBlock) {
    // More than 200000 bytes of text, so the entry spans several blocks; the check below shows the
    // first block holds 65536 bytes of output.
    std::string big;
    for (int i = 0; big.size() < 200000; ++i)
        big += "line " + std::to_string(i) + "\r\n";
    MakePackage(work.file("b.pkg"), {{u"big.txt", big}});
    const uint32_t offset = [&] {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(work.file("b.pkg")));
        return pack.Root->Entry_Find(u"big.txt")->Offset;
    }();
    std::string bytes = TempDir::read(work.file("b.pkg"));
    // The first block's length, stored little-endian right after the entry's 4-byte total.
    const uint32_t first = GetDwordLE(bytes.data() + offset + 4);
    // `offset + 8 + first` reaches the second block's length field; `+ 4` skips that field and `+
    // 20` lands in the stream.
    bytes[offset + 8 + first + 4 + 20] ^= 0x55;  // inside the second block's stream
    std::ofstream(work.file("b.pkg"), std::ios::binary) << bytes;
    const CliResult r = cli({"pkg", "cat", work.file("b.pkg"), "big.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: cannot read entry big.txt of " + work.file("b.pkg") +
                         ": damaged data (block 2 does not inflate)\n");
    // `EXPECT_TRUE` on `==`, not `EXPECT_EQ`, so a failure prints only the output size instead of
    // 64 KiB of text. Only the intact first block may reach the output.
    EXPECT_TRUE(r.out == big.substr(0, 65536)) << r.out.size();
}

// A damaged entry or a file that cannot be put in place stops the extraction at that file: the
// files before it are written, its old file is left as it was, and no work file stays behind.
TEST_F(CliTest, PkgExtractStopsAtAFileItCannotWrite) {
    const std::string file = work.file("e.pkg");
    // a.txt comes before b.txt and c.txt after it, so the checks can tell "written before the
    // failure" from "never reached".
    MakePackage(file, {{u"a.txt", "first"}, {u"b.txt", std::string(70000, 'b')}, {u"c.txt", "third"}});
    const uint32_t offset = [&] {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(file));
        return pack.Root->Entry_Find(u"b.txt")->Offset;
    }();
    const std::string good = TempDir::read(file);
    std::string damaged = good;
    // The same byte change as in `PkgCatRefusesDamagedData`: four bits in the fourth byte of
    // b.txt's first block.
    damaged[offset + 8 + 3] ^= 0x55;
    const std::string out = work.file("out");
    struct Case {
        const char* what;
        std::string package;
        std::function<void()> prepare;
        std::string err;
    } cases[] = {
        {"damaged entry", damaged, [&] { std::ofstream(out + "/b.txt") << "old b"; },
         "tolvarin-cli: cannot read entry b.txt of " + file + ": damaged data (block 1 does not inflate)\n"},
        {"damaged entry, no old file", damaged, [] {},
         "tolvarin-cli: cannot read entry b.txt of " + file + ": damaged data (block 1 does not inflate)\n"},
        {"a folder in the way", good, [&] { fs::create_directories(out + "/b.txt/inside"); },
         "tolvarin-cli: TFileQX.CreateNew. FileName=" + out + "/b.txt: is a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty out folder.
        fs::remove_all(out);
        fs::create_directories(out);
        c.prepare();
        // The snapshot is taken after `prepare`, so it already holds the old b.txt or the folder
        // in the way.
        const std::vector<std::string> before = folderFiles(out);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.package;
        const CliResult r = cli({"pkg", "extract", file, out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(TempDir::read(out + "/a.txt"), "first");
        EXPECT_FALSE(fs::exists(out + "/c.txt"));
        std::vector<std::string> after = before;
        // a.txt is put at the front because it sorts before "b.txt" and "b.txt/"; that keeps
        // `after` in the same sorted order `folderFiles` returns.
        after.insert(after.begin(), "a.txt");
        EXPECT_EQ(folderFiles(out), after);
        // Only the first case leaves a regular b.txt. In the folder case b.txt is a folder, and in
        // the second case there is none.
        if (fs::is_regular_file(out + "/b.txt")) {
            EXPECT_EQ(TempDir::read(out + "/b.txt"), "old b");
        }
    }
}

TEST_F(CliTest, PkgExtractWritesNothingWhenANameIsUnsafe) {
    // Names that leave the folder, name the folder itself, or hold a separator that no package
    // path reaches.
    struct Case {
        std::string name, folder;
    } cases[] = {
        {"..", ""},     {"../evil", ""},   {"..\\evil", ""}, {"/tmp/evil", ""}, {"\\evil", ""},
        {"C:evil", ""}, {"c:\\evil", ""},  {".", ""},        {"", ""},          {"a\\b.txt", ""},
        {"evil", ".."}, {"evil", "../.."}, {"evil", "C:"},
    };
    // h.pkg is written again for each case and removed at its end.
    for (const Case& c : cases) {
        const std::string file = work.file("h.pkg");
        makePackageNamed(file, c.name, c.folder);
        // "deep" does not exist beforehand. If it exists after the run, the tool made folders
        // before it checked the names.
        const std::string out = work.file("deep/out");
        const CliResult r = cli({"pkg", "extract", file, out});
        // When the folder entry carries the bad name, the message names the folder rather than the
        // file.
        const std::string path = c.folder.empty() ? c.name : c.folder;
        EXPECT_EQ(r.status, 1) << c.folder << "|" << c.name;
        EXPECT_EQ(r.err, "tolvarin-cli: unsafe entry name: " + path + "; nothing extracted\n");
        EXPECT_FALSE(fs::exists(testsys::literalPath(work.file("deep")))) << c.folder << "|" << c.name;
        // "evil" under folder "../.." from work/deep/out would resolve to work/evil, which this
        // checks.
        EXPECT_FALSE(fs::exists(testsys::literalPath(work.file("evil"))));
        fs::remove(testsys::literalPath(file));
    }
}

TEST_F(CliTest, PkgCreatePacksTheTreeAndExtractsBackTheSame) {
    const std::string tree = work.file("tree");
    fs::create_directories(testsys::literalPath(tree + "/Папка/deep"));
    fs::create_directories(testsys::literalPath(tree + "/empty"));
    std::ofstream(testsys::literalPath(tree + "/Папка/Файл.txt")) << "текст";
    std::ofstream(testsys::literalPath(tree + "/Папка/deep/big.bin")) << std::string(200000, 'z');
    std::ofstream(testsys::literalPath(tree + "/zero")) << "";
    // An old package inside the tree: it is replaced, and not packed into itself.
    const std::string file = tree + "/new.pkg";
    std::ofstream(testsys::literalPath(file)) << "an old package to replace";

    CliResult r = cli({"pkg", "create", file, tree});
    EXPECT_EQ(r.status, 0) << r.err;
    // The 200000-byte file comes out of the package unchanged.
    EXPECT_EQ(PackEntry(file, u"Папка\\deep\\big.bin"), std::string(200000, 'z'));
    // The package is moved out of the tree so the later tree listing holds no new.pkg and can
    // equal the extracted copy.
    fs::rename(testsys::literalPath(file), testsys::literalPath(work.file("new.pkg")));
    r = cli({"pkg", "list", work.file("new.pkg")});
    // Names are listed in byte order, with ASCII before Cyrillic. "текст" is 5 Cyrillic letters,
    // stored as 10 bytes.
    EXPECT_EQ(r.out, "dir\t-\tempty\n"
                     "packed\t0\tzero\n"
                     "dir\t-\tПапка\n"
                     "dir\t-\tПапка\\deep\n"
                     "packed\t200000\tПапка\\deep\\big.bin\n"
                     "packed\t10\tПапка\\Файл.txt\n");
    r = cli({"pkg", "extract", work.file("new.pkg"), work.file("back")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The round trip keeps the empty folder and the zero-length file.
    EXPECT_EQ(folderFiles(work.file("back")), folderFiles(tree));
    EXPECT_EQ(TempDir::read(work.file("back/Папка/Файл.txt")), "текст");
    // The full listing of the work folder shows that no stray file was left by create, list or
    // extract.
    EXPECT_EQ(
        folderFiles(work.path()),
        (std::vector<std::string>{"back/", "back/empty/", "back/zero", "back/Папка/", "back/Папка/deep/",
                                  "back/Папка/deep/big.bin", "back/Папка/Файл.txt", "new.pkg", "tree/",
                                  "tree/empty/", "tree/zero", "tree/Папка/", "tree/Папка/deep/",
                                  "tree/Папка/deep/big.bin", "tree/Папка/Файл.txt"}))
        << "no temporary file is left";
}

TEST_F(CliTest, ReadingCommandsShareThePackageWithOtherReaders) {
    const std::string file = work.file("shared.pkg");
    MakePackage(file, {{u"a.txt", "a"}});
    // The reader keeps the package open for reading throughout the tool's run, and `pkg list` must
    // still open it.
    os::File reader;
    ASSERT_TRUE(reader.open(file, os::Access::Read));
    const CliResult r = cli({"pkg", "list", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "packed\t1\ta.txt\n");
}

TEST_F(CliTest, PkgCreateLeavesTheUsersFilesBesideThePackageAlone) {
    const std::string tree = work.file("tree");
    fs::create_directories(testsys::literalPath(tree));
    std::ofstream(testsys::literalPath(tree + "/a.txt")) << "a";
    // The file beside the output package must keep its bytes after `pkg create`.
    work.write("00000000.tmp", "precious");
    const CliResult r = cli({"pkg", "create", work.file("out.pkg"), tree});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TempDir::read(work.file("00000000.tmp")), "precious");
    EXPECT_EQ(PackEntry(work.file("out.pkg"), u"a.txt"), "a");
}

TEST_F(CliTest, PkgCreateFailsWithoutTouchingThePackage) {
    const std::string file = work.write("keep.pkg", "old");
    // A name with "\\", and two names that differ only in letter case, stand in a folder on POSIX
    // only: Windows' file systems allow neither.
    struct Case {
        std::string what, name, err;
        bool posixOnly;
    } cases[] = {
        {"name too long", std::string(63, 'n'), "Too long file name: " + std::string(63, 'n') + " > 63 chars",
         false},
        {"outside the code page", "日本.txt", "the name cannot be stored in a package (code page CP1251): ", false},
        {"backslash", "a\\b", "the name cannot be stored in a package (code page CP1251): ", true},
        {"letter case", "A.TXT", "names differ only in letter case, which a package does not tell apart: ", true},
    };
    // Each case is a fresh tree holding a.txt and one bad name; "A.TXT" clashes with a.txt only in
    // letter case.
    for (const Case& c : cases) {
#ifdef _WIN32
        if (c.posixOnly) continue;
#endif
        TempDir tree;
        std::ofstream(testsys::literalPath(tree.file("a.txt"))) << "a";
        std::ofstream(testsys::literalPath(tree.file(c.name))) << "x";
        const CliResult r = cli({"pkg", "create", file, tree.path()});
        EXPECT_EQ(r.status, 1) << c.what;
        // A prefix check, since the message goes on with the name it refers to.
        EXPECT_EQ(r.err.rfind("tolvarin-cli: " + c.err, 0), 0u) << c.what << ": " << r.err;
        EXPECT_EQ(TempDir::read(file), "old") << c.what;
        // The old package keeps its bytes and no temporary file is left in the work folder.
        EXPECT_EQ(folderFiles(work.path()), std::vector<std::string>{"keep.pkg"}) << c.what;
    }
    // A source folder that does not exist is refused the same way.
    const CliResult r = cli({"pkg", "create", file, work.file("none")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: not a folder: " + work.file("none") + "\n");
}

TEST_F(CliTest, TextCatWritesTheWriterForm) {
    // 8-bit input with comments, a sorted and an unsorted block and an include header that must not
    // be followed.
    work.write("inc.txt", "Secret=1\r\n");
    // Converted to the code page so the input is 8-bit. The include header names inc.txt by its
    // full path.
    const std::string text = os::toCodePage(u"// заголовок\r\n"
                                            u"  Имя = Значение // примечание\r\n"
                                            u"\r\n"
                                            u"Block ~{\r\n"
                                            u"b=2\r\n"
                                            u"a=1\r\n"
                                            u"}\r\n"
                                            u"Inc = " +
                                            os::fromUtf8(work.file("inc.txt")) +
                                            u" {\r\n"
                                            u"}\r\n");
    const std::string file = work.write("t.txt", text);
    // Leading blanks are dropped and "Имя = " becomes "Имя= ". Block lines are indented by four
    // spaces. The include header is written with "^{" and stays empty, so the Secret line of
    // inc.txt never appears.
    const std::u16string expected = u"// заголовок\r\n"
                                    u"Имя= Значение // примечание\r\n"
                                    u"\r\n"
                                    u"Block ~{\r\n"
                                    u"    b=2\r\n"
                                    u"    a=1\r\n"
                                    u"}\r\n"
                                    u"Inc = " +
                                    os::fromUtf8(work.file("inc.txt")) +
                                    u" ^{\r\n"
                                    u"}\r\n";
    CliResult r = cli({"text", "cat", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, os::toCodePage(expected));

    // UTF-16 out, and UTF-16 in.
    std::string utf16("\xFF\xFE", 2);
    for (char16_t c : expected)
        utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    r = cli({"text", "cat", "--utf16", file});
    EXPECT_EQ(r.out, utf16);
    // UTF-16 input with that mark gives the same 8-bit output as the 8-bit input.
    r = cli({"text", "cat", work.write("w.txt", utf16)});
    EXPECT_EQ(r.out, os::toCodePage(expected));

    r = cli({"text", "cat", work.file("missing.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: cannot read " + work.file("missing.txt") + ": no such file or folder\n");
    // A lone "{" line cannot be parsed, and the parser's own message is passed on.
    r = cli({"text", "cat", work.write("bad.txt", "{\r\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: TBlockParQX.LoadFromBuf_r. tstr={\n");
}
