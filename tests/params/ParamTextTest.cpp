/*
 * Checks how TBlockParQX reads and writes its parameter text: line rules, encoding detection,
 * reads that append, failures, the nesting limit, the written form, byte-exact file round trips
 * and the include header. The helpers put raw bytes into a buffer rewound to 0, read them into a
 * fresh sorted tree and return its Dump, or "!" and the error message, so results and failures
 * compare as plain strings. A successful read is also checked with TreeFault, so every case tests
 * the links, counters and sort index as well.
 */
#include "params/QX_BlockPar.h"

#include "TreeCheck.h"
#include "base/QX_Buf.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "support/Expect.h"
#include "support/TempDir.h"

namespace {

// Clearing lets one buffer be reused, and the rewind matters because LoadFromBuf reads from the
// current position; the buffer is returned so the call can be passed straight to LoadFromBuf.
TBufQX& fill(TBufQX& buf, const std::string& bytes) {
    buf.Clear();
    if (!bytes.empty()) buf.BufAdd(bytes.data(), static_cast<int32_t>(bytes.size()));
    buf.PointerSet(0);
    return buf;
}

// Takes all Len bytes from the start of Data whatever the position, so bytes that stood before a
// write appear in the result.
std::string bytesOf(const TBufQX& buf) {
    return std::string(reinterpret_cast<const char*>(buf.Data), buf.Len);
}

// Reads bytes into a new tree and returns its dump, or "!" and the error message.
std::string read(const std::string& bytes, bool keepComments, IncludeQX includes = IncludeQX::Forbid) {
    TBufQX buf;
    TBlockParQX t(true);
    // Only ErrorQX becomes a string, and the partly read tree is discarded, so what stays after a
    // failure is checked with a tree the test keeps.
    try {
        t.LoadFromBuf(fill(buf, bytes), keepComments, includes);
    } catch (const ErrorQX& e) {
        return "!" + e.message();
    }
    EXPECT_EQ(TreeFault(t), "");
    return Dump(t);
}

// ansi true gives 8-bit text in the code page; false gives UTF-16 that starts with the FF FE mark.
std::string save(const TBlockParQX& t, bool ansi) {
    TBufQX buf;
    t.SaveToBuf(buf, ansi);
    return bytesOf(buf);
}

}  // namespace

// Every case is read as 8-bit text and as UTF-16 text with the same result.
TEST(ParamText, LineRules) {
    // text is UTF-8 source that the loop turns into both encodings, and tree is the expected Dump.
    // For example "\tk\t=\tv\t" splits at the first "=", trims the name on both sides but the
    // value only at its end, giving k and "\tv"; "hello" has no "=" and is dropped, or kept as an
    // empty comment line when comments are kept.
    struct Case {
        std::string text;
        bool keepComments;
        std::string tree;
    } cases[] = {
        {"Rus {\r\n\tCaption=Text\r\n}\r\n", false, "Rus^{Caption=[Text]}"},
        {"Key = Value", false, "Key=[ Value]"},
        {"A=B=C", false, "A=[B=C]"},
        {"\tk\t=\tv\t", false, "k=[\tv]"},
        {"=v\r\nИмя=Квест №1", false, "=[v]Имя=[Квест №1]"},
        {"Key=Value // note", false, "Key=[Value]"},
        {"Key=Value // note", true, "Key=[Value]#[ // note]"},
        {"x=a//b\r\ny=c\t /// d", true, "x=[a]#[//b]y=[c]#[\t /// d]"},
        {"Name { a=1 }", false, "Name^{}"},
        {"Name {\r\na=1\r\n}", false, "Name^{a=[1]}"},
        {"a=1\r\nA { B {\r\nx=1\r\n}\r\n}\r\nz=2", false, "a=[1]A^{B^{x=[1]}}z=[2]"},
        {"A { } b=1\r\nc=2", false, "A^{}c=[2]"},
        {"A ~{\r\n}\r\nB ^ {\r\n}\r\nC{\r\n}\r\nD~ ~{\r\n}\r\n^{\r\n}", false, "A~{}B^{}C^{}D~~{}^{}"},
        {"A=B=C {\r\nx=1\r\n}", false, "A=B=C^{x=[1]}"},
        {"{\r\n", false, "!TBlockParQX.LoadFromBuf_r. tstr={"},
        {"x=1\r\n { // comment", false, "!TBlockParQX.LoadFromBuf_r. tstr={"},
        {"A { {\r\n}", false, "!TBlockParQX.LoadFromBuf_r. tstr={"},
        {"a=1\r\n}\r\nb=2", false, "a=[1]"},
        {"a}=1\r\nb=2", false, ""},
        {"hello\r\nx=1", false, "x=[1]"},
        {"hello\r\nx=1", true, "#[]x=[1]"},
        {"A { x=1", false, "A^{}"},
        {"A { x=1\r\n", false, "A^{}"},
        {"q=1\r\nA { x=1", false, "q=[1]A^{}"},
        {"A { // c\r\nx=1 // d\r\n} // e", true, "A^{x=[1]#[ // d]}"},
        {"   // indented\r\n\r\na=1 //c", true, "#[// indented]#[]a=[1]#[ //c]"},
        {"a=1\r\n\r\nb=2", true, "a=[1]#[]b=[2]"},
        {"a=1\r\n\r\n\r\nb=2", true, "a=[1]#[]#[]b=[2]"},
        {"a=1\nb=2\rc=3\n\rd=4\n\ne=5", false, "a=[1]b=[2]c=[3]d=[4]e=[5]"},
        {std::string("a=1\0b=2\0\0c=3", 13), false, "a=[1]b=[2]c=[3]"},
        {"x=a{b\r\ny=1\r\n}\r\nz=2", false, "x=a^{y=[1]}z=[2]"},
        {"a=b/\x08//c\r\nx\x01 //d", true, "a=[b/]#[\x08//c]#[\x01 //d]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read(Ansi(c.text), c.keepComments), c.tree) << "8-bit";
        EXPECT_EQ(read(Utf16(c.text), c.keepComments), c.tree) << "UTF-16";
    }
}

TEST(ParamText, EncodingDetectionAndShortInput) {
    // Two bytes are fewer than the three a read needs, while "a=1" has three; the mark plus one
    // byte is an incomplete UTF-16 text, so nothing is read either.
    EXPECT_EQ(read("a=", false), "") << "fewer than 3 bytes: nothing is read";
    EXPECT_EQ(read("a=1", false), "a=[1]");
    EXPECT_EQ(read("\xFF\xFE", false), "");
    EXPECT_EQ(read("\xFF\xFE"
                   "a",
                   false),
              "")
        << "the mark and one byte";
    EXPECT_EQ(read(Utf16("a="), false), "a=[]");
    EXPECT_EQ(read("\xE0\xE1=\xFF", false), "аб=[я]") << "8-bit text in the code page";
    EXPECT_EQ(read(Utf16("ключ=\U0001F600"), false), "ключ=[\U0001F600]");

    // A UTF-16 text of odd length: the last byte is not read, and the reading ends before it.
    TBufQX buf;
    TBlockParQX t(true);
    // Utf16("a=1\r\nb=2") is 2 + 8 × 2 = 18 bytes, so with "X" the buffer holds 19 and the
    // position stops at 18.
    t.LoadFromBuf(fill(buf, Utf16("a=1\r\nb=2") + "X"), false);
    EXPECT_EQ(Dump(t), "a=[1]b=[2]");
    EXPECT_EQ(buf.Pointer, buf.Len - 1);

    // Reading starts at the position, and after a top-level "}" the position is past that line.
    TBlockParQX u(true);
    // The mark is looked for at the position, not at byte 0: 16 filler bytes, 2 for the mark and 8
    // characters "a=1\r\n}\r\n" at 2 bytes each leave the position at 34, before "b=2".
    fill(buf, std::string(16, '\x11') + Utf16("a=1\r\n}\r\nb=2"));
    buf.PointerSet(16);
    u.LoadFromBuf(buf, false);
    EXPECT_EQ(Dump(u), "a=[1]");
    EXPECT_EQ(buf.Pointer, 16 + 2 + 2 * 8);
}

TEST(ParamText, ReadingAppendsToTheTree) {
    TBlockParQX t(true);
    t.Par_Add(u"b", u"1");
    t.Par_Add(u"a", u"2");
    TBufQX buf;
    t.LoadFromBuf(fill(buf, "b=3\r\na=4\r\nc=5\r\nG {\r\nz=1\r\ny=2\r\nz=3\r\n}"), false);
    t.LoadFromBuf(fill(buf, "G ~{\r\nz=1\r\ny=2\r\n}"), false);
    EXPECT_EQ(TreeFault(t), "");
    EXPECT_EQ(Dump(t), "b=[1]a=[2]b=[3]a=[4]c=[5]G^{z=[1]y=[2]z=[3]}G~{z=[1]y=[2]}");
    // The tree's own b and a stay first and the read adds after them; "b:1" is the second b,
    // counted from 0.
    EXPECT_EQ(t.Par_Get(u"b:1"), u"3");
    EXPECT_EQ(t.BlockPath_Get(u"G:1")->Sorted, false);
    TBlockParQX* g = t.Block_Get(u"G");
    // The index orders y before z and keeps the two z in file order, so position 2 is the later z,
    // with value 3.
    EXPECT_EQ(g->Par_GetName(0), u"y") << "a sorted block read from text numbers in name order";
    EXPECT_EQ(g->Par_Get(2), u"3");

    // A large block in mixed name order: each group keeps file order in the index.
    std::string text;
    // 7919 leaves 2 modulo 13, so n0 comes at i = 0, 13, 26 and so on; the index must start with
    // n0=0 and then n0=13.
    for (int i = 0; i < 2000; ++i)
        text += "n" + std::to_string(i * 7919 % 13) + "=" + std::to_string(i) + "\r\n";
    TBlockParQX big(true);
    big.LoadFromBuf(fill(buf, text), false);
    EXPECT_EQ(TreeFault(big), "");
    EXPECT_EQ(big.Par_GetName(0), u"n0");
    EXPECT_EQ(big.Par_Get(1), u"13");
}

TEST(ParamText, AFailedReadKeepsWhatWasAddedAndAValidIndex) {
    TBlockParQX t(true);
    TBufQX buf;
    // The nameless " {" line fails the read before "later=1", but b and block S with its two
    // parameters stay, and S's index still finds "a".
    EXPECT_ERROR_QX(t.LoadFromBuf(fill(buf, "b=1\r\nS {\r\nz=1\r\na=2\r\n {\r\nlater=1"), false),
                    "TBlockParQX.LoadFromBuf_r. tstr={");
    EXPECT_EQ(Dump(t), "b=[1]S^{z=[1]a=[2]}");
    EXPECT_EQ(TreeFault(t), "");
    EXPECT_EQ(t.Par_Get(u"S.a"), u"2");
}

TEST(ParamText, NestingDeeperThanTheLimitFails) {
    std::string ok, deep;
    for (int i = 0; i < TBlockParQX::MaxDepth; ++i)
        ok += "a {\r\n";
    deep = ok + "a {\r\n";
    TBlockParQX t(true);
    TBufQX buf;
    t.LoadFromBuf(fill(buf, ok + "x=1"), false);
    WStr path;
    for (int i = 0; i < TBlockParQX::MaxDepth; ++i)
        path += u"a.";
    EXPECT_EQ(t.Par_Get(path + u"x"), u"1");
    EXPECT_EQ(read(deep, false), "!TBlockParQX.LoadFromBuf_r. tstr=a {");
    std::string oneLine;
    // As the last line only the first "{" of the 100000 counts; followed by another line the read
    // fails, and only the first 36 characters, the prefix and "a{a", are compared.
    for (int i = 0; i < 100000; ++i)
        oneLine += "a{";
    EXPECT_EQ(read(oneLine, false), "a^{}") << "content after \"{\" on the last line is not read";
    oneLine += "\r\nz=1";
    EXPECT_EQ(read(oneLine, false).substr(0, 36), "!TBlockParQX.LoadFromBuf_r. tstr=a{a");
}

TEST(ParamText, WriterForm) {
    TBlockParQX t(true);
    t.Par_Add(u"Id", u"7");
    t.Par_Add(u"Name", u"Квест");
    t.Block_Add(u"Images")->Par_Add(IntToStrQX(0, 6), u"a");
    // Sorted blocks are written as "name ^{", their lines indented four spaces per level, each
    // line ending in CR LF.
    const std::string expected = "Id=7\r\nName=Квест\r\nImages ^{\r\n    000000=a\r\n}\r\n";
    EXPECT_EQ(save(t, true), Ansi(expected));
    EXPECT_EQ(save(t, false), Utf16(expected));

    TBlockParQX u(false);
    u.El_Add()->ElComment = u"// top";
    u.Par_Add(u"a", u"1")->ElComment = u" // c";
    TBlockParQX* b = u.Block_Add(u"B");
    b->Sorted = false;
    // LastEl is the element of block B just added, so " // end" is written after B's closing "}".
    u.LastEl->ElComment = u" // end";
    // Comment lines keep their own leading spaces and get no indent; an element with no comment is
    // written as an empty line.
    b->El_Add()->ElComment = u"  // inner";
    b->El_Add();
    b->Block_Add(u"C")->Par_Add(u"x", u" y");
    // Both characters are outside the code page and become "?" in 8-bit text.
    u.Par_Add(u"中", u"\u00E9");
    EXPECT_EQ(
        save(u, true),
        "// top\r\na=1 // c\r\nB ~{\r\n  // inner\r\n\r\n    C ^{\r\n        x= y\r\n    }\r\n} // end\r\n"
        "?=?\r\n");

    TBlockParQX empty(true);
    EXPECT_EQ(save(empty, true), "");
    EXPECT_EQ(save(empty, false), "\xFF\xFE");

    // Writing appends at the position.
    TBufQX buf;
    fill(buf, std::string(16, '\0'));
    buf.PointerSet(16);
    t.SaveToBuf(buf, false);
    EXPECT_EQ(bytesOf(buf), std::string(16, '\0') + Utf16(expected));
}

// The format has no escapes: what a value or name must not hold is written unchanged and read
// differently.
TEST(ParamText, TextOutsideTheFormatDoesNotSurvive) {
    struct Case {
        const char16_t* name;
        const char16_t* value;
        std::string written, readBack;
    } cases[] = {
        {u"k", u"a{b", "k=a{b\r\n", "k=a^{}"},  {u"k", u"a}b", "k=a}b\r\n", ""},
        {u"k", u"a//b", "k=a//b\r\n", "k=[a]"}, {u"k", u"a\r\nb=c", "k=a\r\nb=c\r\n", "k=[a]b=[c]"},
        {u"k", u"v\t ", "k=v\t \r\n", "k=[v]"}, {u" n ", u"v", " n =v\r\n", "n=[v]"},
    };
    for (const Case& c : cases) {
        TBlockParQX t(true);
        t.Par_Add(c.name, c.value);
        EXPECT_EQ(save(t, true), c.written);
        EXPECT_EQ(read(c.written, false), c.readBack);
    }
}

// The connection list as users and the game keep it: blank lines, comment lines and comments after
// parameters come back byte for byte, also when the file was UTF-16.
TEST(ParamText, ConnectionListRoundTripIsByteExact) {
    const std::string list = Ansi("// Подключённые квесты\r\n"
                                  "\r\n"
                                  "Next=10003\r\n"
                                  "10000=first.pkg // первый\r\n"
                                  "10001=Второй.pkg\r\n"
                                  "\r\n"
                                  "\r\n"
                                  "// конец\r\n"
                                  "10002=third.pkg\t// tab before the comment\r\n"
                                  "Note= spaced value\r\n"
                                  "Odd=folder/\x01\x02// control characters before the comment\r\n");
    TempDir dir;
    for (bool sorted : {false, true}) {
        // The second source is the list as UTF-16; saving with ansi true writes 8-bit text, so
        // both must come back equal to the 8-bit list, sorted or not.
        for (const std::string& source : {list, Utf16(os::toUtf8(os::fromCodePage(list)))}) {
            TBlockParQX t(sorted);
            t.LoadFromFile(dir.write("Tolvarin.txt", source), true);
            EXPECT_EQ(t.Par_GetByName(u"10001"), u"Второй.pkg");
            t.SaveToFile(dir.file("Tolvarin.txt"), true);
            EXPECT_EQ(TempDir::read(dir.file("Tolvarin.txt")), list);
        }
    }
    // Read without comments, the same file gives only its parameters.
    TBlockParQX bare(false);
    bare.LoadFromFile(dir.file("Tolvarin.txt"), false);
    EXPECT_EQ(save(bare, true), Ansi("Next=10003\r\n10000=first.pkg\r\n10001=Второй.pkg\r\n"
                                     "10002=third.pkg\r\nNote= spaced value\r\nOdd=folder/\r\n"));
}

TEST(ParamText, FileFailures) {
    TempDir dir;
    TBlockParQX t(true);
    const std::string missing = dir.file("missing.txt");
    EXPECT_ERROR_QX(t.LoadFromFile(missing, true), "TFileQX.Open. FileName=" + missing);
    const std::string noFolder = dir.file("no/such/folder.txt");
    EXPECT_ERROR_QX(t.SaveToFile(noFolder, true), "TFileQX.CreateNew. FileName=" + noFolder);

    // An existing file is emptied first; an empty 8-bit tree gives an empty file.
    const std::string f = dir.write("old.txt", std::string(1000, 'x'));
    t.Par_Add(u"a", u"1");
    // Saving replaces the 1000 bytes instead of writing over their start.
    t.SaveToFile(f, true);
    EXPECT_EQ(TempDir::read(f), "a=1\r\n");
    TBlockParQX(true).SaveToFile(f, true);
    EXPECT_EQ(TempDir::read(f), "");
}

// The include header "Name = file {" reads a file into the block only when includes are allowed.
TEST(ParamText, IncludeForm) {
    TempDir dir;
    const std::string inc = dir.write("inc.txt", Ansi("b=2 // dropped\r\nВ=3\r\n"));
    const std::string text = "X = " + inc + " {\r\na=1\r\n}\r\ny=3";
    // The include file's parameters follow the block's own lines, and its comments are dropped
    // although comments are kept for the main text.
    EXPECT_EQ(read(text, true, IncludeQX::Allow), "X^{a=[1]b=[2]В=[3]}y=[3]")
        << "after the block's own lines, without comments";
    EXPECT_EQ(read(Utf16(text), false, IncludeQX::Allow), "X^{a=[1]b=[2]В=[3]}y=[3]");

    // Forbidden (the default): the whole head names an ordinary block and no file is opened.
    EXPECT_EQ(read(text, true), "X = " + inc + "^{a=[1]}y=[3]");
    EXPECT_EQ(read("X=missing.txt ~{\r\n}", false), "X=missing.txt~{}");
    EXPECT_EQ(read("X=a=b {\r\n}", false, IncludeQX::Allow), "X=a=b^{}") << "two \"=\": a name";
    EXPECT_EQ(read("X= {\r\n}", false, IncludeQX::Allow), "X^{}") << "no file name: nothing to read";

    // Relative names resolve against the current folder; a sort mark stands after the file name;
    // an included UTF-16 file and its own includes are read too.
    dir.write("sub.txt", Utf16("c=4\r\nY=inc.txt {\r\n}"));
    // The current folder is changed for the relative names and set back afterwards.
    const std::string cwd = os::currentFolder();
    ASSERT_TRUE(os::setCurrentFolder(dir.path()));
    EXPECT_EQ(read("X=sub.txt ~{\r\n}", false, IncludeQX::Allow), "X~{c=[4]Y^{b=[2]В=[3]}}");
    EXPECT_EQ(read("X=sub.txt ~{\r\n}", false), "X=sub.txt~{}");
    TBlockParQX fromFile(true);
    fromFile.LoadFromFile(dir.write("main.txt", "M=sub.txt {\r\n}"), false, IncludeQX::Allow);
    EXPECT_EQ(Dump(fromFile), "M^{c=[4]Y^{b=[2]В=[3]}}");
    ASSERT_TRUE(os::setCurrentFolder(cwd));

    // A missing include fails the load; what was read before stays.
    TBlockParQX t(true);
    TBufQX buf;
    const std::string missing = dir.file("none.txt");
    EXPECT_ERROR_QX(
        t.LoadFromBuf(fill(buf, "a=1\r\nX=" + missing + " {\r\nb=2\r\n}\r\nc=3"), false, IncludeQX::Allow),
        "TFileQX.Open. FileName=" + missing);
    // X's own line b=2 is read before the missing file is opened, and c=3 after the failure is
    // never read.
    EXPECT_EQ(Dump(t), "a=[1]X^{b=[2]}");
    EXPECT_EQ(TreeFault(t), "");

    // A file that includes itself ends at the nesting limit instead of recursing without end.
    const std::string self = dir.file("self.txt");
    dir.write("self.txt", "S=" + self + " {\r\n}");
    EXPECT_EQ(read("S=" + self + " {\r\n}", false, IncludeQX::Allow),
              "!TBlockParQX.LoadFromBuf_r. tstr=S=" + self + " {");
}
