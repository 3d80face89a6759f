/*
 * Tests the UTF-16 string helpers: splitting into parameters by separator characters, comment
 * cutting and trimming, lenient number parsing and formatting, code-unit comparison, path
 * splitting, and the doubly linked string list that grows when indexed past its end.
 */
#include "base/QX_Str.h"

#include "support/Expect.h"

TEST(Str, ParameterCounts) {
    // An empty string has no parameters; otherwise each separator adds one, so ",a," has 3.
    EXPECT_EQ(GetCountParQX(u"", u","), 0);
    EXPECT_EQ(GetCountParQX(u"a", u","), 1);
    EXPECT_EQ(GetCountParQX(u",a,", u","), 3);
    // Each character of the separator ends a parameter: "a\r\nb" splits into "a", an empty one and
    // "b".
    EXPECT_EQ(GetCountParQX(u"a\r\nb", u"\r\n"), 3);
}

TEST(Str, ParametersAndTheirFailure) {
    const WStr s = u"a,b,,c";
    const WStr expected[] = {u"a", u"b", u"", u"c"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetStrParQX(s, i, u","), expected[i]) << i;
    // GetStrParQX raises through GetSmeParQX when the parameter does not exist.
    EXPECT_ERROR_QX(GetStrParQX(s, 4, u","), "GetSmeParQX. Str=a,b,,c np=4 raz=,");
    EXPECT_ERROR_QX(GetSmeParQX(u"Я", 1, u"ю"), "GetSmeParQX. Str=Я np=1 raz=ю");
    // Offsets are 1-based: a negative index gives the start, and an empty last parameter starts
    // one past the end.
    EXPECT_EQ(GetSmeParQX(s, -3, u","), 1);
    EXPECT_EQ(GetSmeParQX(u"a,", 1, u","), 3) << "one past the end";
    // With two indexes the text runs from the first parameter through the second, separators
    // included; a second index before the first gives empty text and −1 gives the rest.
    EXPECT_EQ(GetStrParQX(u"a.b.c", 0, 1, u"."), u"a.b");
    EXPECT_EQ(GetStrParQX(u"a.b.c", 1, 2, u"."), u"b.c");
    EXPECT_EQ(GetStrParQX(u"a.b.c", 2, 1, u"."), u"");
    EXPECT_EQ(GetStrParQX(u"abc", 0, -1, u"."), u"abc");
    // A missing parameter gives −1 here instead of raising.
    EXPECT_EQ(GetLenParQX(u"abc", 5, u"."), -1);
}

TEST(Str, CommentsAndTrim) {
    // The comment starts at the whitespace before "//", so cutting drops the trailing spaces too.
    EXPECT_EQ(GetCommentQX(u"key=v   // word"), u"   // word");
    EXPECT_EQ(CutCommentQX(u"key=v   // word"), u"key=v");
    EXPECT_EQ(GetCommentQX(u"key=v"), u"");
    EXPECT_EQ(CutCommentQX(u"key=v "), u"key=v ") << "no comment: unchanged";
    EXPECT_EQ(CutCommentQX(u"// all"), u"");
    // Cutting also strips the control and tab characters before the comment.
    EXPECT_EQ(CutCommentQX(u"a\x01\t//"), u"a");
    EXPECT_EQ(TrimQX(u"\t x\r\n"), u"x");
    // TrimQX leaves \v, unlike tabs, line ends, spaces and \0.
    EXPECT_EQ(TrimQX(u"\vx\v"), u"\vx\v");
    EXPECT_EQ(TrimQX(WStr(u"\0 x \0", 5)), u"x");
}

TEST(Str, Numbers) {
    struct Case {
        const char16_t* s;
        int32_t value;
        bool isInt;
    } cases[] = {
        {u"-12", 12, true},
        {u"12a3", 123, false},
        {u"", 0, false},
        {u"-", 0, true},
        {u"1-2", 12, true},
        {u"4294967297", 1, true},
        {u"2147483648", INT32_MIN, true},
    };
    for (const auto& c : cases) {
        // StrToIntQX ignores every character but digits, signs included, and wraps modulo 2^32:
        // 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives INT32_MIN; IsIntQX wants a
        // non-empty string of digits and '-'.
        EXPECT_EQ(StrToIntQX(c.s), c.value);
        EXPECT_EQ(IsIntQX(c.s), c.isInt);
    }
    // IntToStrQX pads with zeros to exactly n digits, keeps the first n of a longer number
    // (1234567 gives 123456) and gives zeros for −5.
    EXPECT_EQ(IntToStrQX(7, 6), u"000007");
    EXPECT_EQ(IntToStrQX(0, 6), u"000000");
    EXPECT_EQ(IntToStrQX(1234567, 6), u"123456");
    EXPECT_EQ(IntToStrQX(-5, 2), u"00");
    EXPECT_EQ(IntToStrQX(42, 0), u"");
    EXPECT_EQ(IntToDecQX(0), u"0");
    EXPECT_EQ(IntToDecQX(10000), u"10000");
    EXPECT_EQ(IntToDecQX(INT32_MIN), u"-2147483648");
}

TEST(Str, Compare) {
    // Comparison goes by code unit, so "10" sorts before "9", and 'a' (0x61) after 'B' (0x42).
    EXPECT_EQ(CmpQX(u"10", u"9"), -1);
    EXPECT_EQ(CmpQX(u"", u""), 0);
    EXPECT_EQ(CmpQX(u"", u"a"), -1);
    EXPECT_EQ(CmpQX(u"a", u""), 1);
    EXPECT_EQ(CmpQX(u"ab", u"a"), 1);
    EXPECT_EQ(CmpQX(u"a", u"B"), 1) << "letter case matters";
    EXPECT_EQ(CmpQX(u"\uFFFF", u"a"), 1) << "units compare unsigned";
}

TEST(Str, Paths) {
    // Both separators count; with none the path is the whole name, and a trailing separator gives
    // an empty file name.
    EXPECT_EQ(FilePathQX(u"C:\\Games\\Zarvane\\Tolvarin.exe"), u"C:\\Games\\Zarvane");
    EXPECT_EQ(FilePathQX(u"/opt/z/tolvarin"), u"/opt/z");
    EXPECT_EQ(FilePathQX(u"file.pkg"), u"file.pkg");
    EXPECT_EQ(FilePathQX(u""), u"");
    EXPECT_EQ(FileNameQX(u"C:\\Games\\"), u"");
    EXPECT_EQ(FileNameQX(u"a/b\\c.pkg"), u"c.pkg");
    EXPECT_EQ(FileNameQX(u"c.pkg"), u"c.pkg");
}

TEST(Str, ListGrowsOnDemand) {
    TStringsQX l;
    l.Str_Add(u"a");
    l.Str_Add(u"b");
    // Reading past the end appends empty elements up to that index: with two elements, index 5
    // leaves six.
    EXPECT_EQ(l.Str_Get(5), u"");
    EXPECT_EQ(l.El_Count(), 6);
    l.Str_Set(7, u"h");
    EXPECT_EQ(l.El_Count(), 8);
    EXPECT_EQ(l.Str_Get(7), u"h");
    // A negative index raises instead of growing, and El_Get never grows: index 8 of 8 raises.
    EXPECT_ERROR_QX(l.Str_Get(-1), "TStringsQX.El_GetEx. i=-1");
    EXPECT_ERROR_QX(l.El_Get(8), "TStringsQX.El_Get. i=8");
    // An empty list grows the same way: element i is the last of i + 1.
    for (int32_t i : {0, 1, 3}) {
        TStringsQX empty;
        empty.Str_Set(i, u"x");
        EXPECT_EQ(empty.El_Count(), i + 1) << i;
        EXPECT_EQ(empty.LastEl->Text, u"x") << i;
    }
    EXPECT_ERROR_QX(l.Str_Delete(-2), "TStringsQX.El_Get. i=-2");
}

TEST(Str, ListInsertDeleteAndLinks) {
    TStringsQX l;
    l.Str_Add(u"b");
    l.Str_Insert(0, u"a");
    // −1 and El_Count() both append: b, then a b, a b c, a b c d, a b x c d, and deleting index 2
    // removes x.
    l.Str_Insert(-1, u"c");
    l.Str_Insert(l.El_Count(), u"d");
    l.Str_Insert(2, u"x");
    l.Str_Delete(2);
    std::vector<WStr> got;
    for (auto* el = l.FirstEl; el; el = el->NextEl)
        got.push_back(el->Text);
    EXPECT_EQ(got, (std::vector<WStr>{u"a", u"b", u"c", u"d"}));
    std::vector<WStr> back;
    for (auto* el = l.LastEl; el; el = el->PrevEl)
        back.push_back(el->Text);
    EXPECT_EQ(back, (std::vector<WStr>{u"d", u"c", u"b", u"a"}));
    l.El_Delete(l.FirstEl);
    l.El_Delete(l.LastEl);
    EXPECT_EQ(l.FirstEl->Text, u"b");
    EXPECT_EQ(l.LastEl->Text, u"c");
    l.Clear();
    EXPECT_EQ(l.FirstEl, nullptr);
    EXPECT_EQ(l.LastEl, nullptr);
}
