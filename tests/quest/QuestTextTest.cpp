/*
 * Checks the rules for quest text and package names against tables of inputs and expected results,
 * printing the input when a case fails. It covers which description values a field can hold, which
 * field of a quest is the first that cannot, and which lines of a description text would have
 * their values cut. It also checks which package names are accepted and how a typed file name
 * becomes a package path.
 */
#include "GameFolder.h"

#include "platform/CodePage.h"
#include "quest/PackageName.h"
#include "quest/QuestText.h"

#include <gtest/gtest.h>
#include <string_view>

// A value is refused for a brace, a double slash or a line end, while leading blanks and trailing
// blanks or tabs pass. DescriptionValue then keeps the leading blank and drops the trailing ones,
// turning " Orion \t " into " Orion".
TEST(QuestText, ValuesTheDescriptionCannotHold) {
    using namespace std::literals;
    // The sv literals keep the embedded null of the last case, which a plain char16_t pointer
    // would cut short; that null counts as LineEnd, like the line breaks.
    const struct {
        WView value;
        TextFault fault;
    } cases[] = {
        {u"Orion"sv, TextFault::None},
        {u"Range 5 km, speed 2/3"sv, TextFault::None},
        {u"a = b ^ ~"sv, TextFault::None},
        {u"  leading blanks stay"sv, TextFault::None},
        {u"trailing blanks go  \t"sv, TextFault::None},
        {u"Orion {v2}"sv, TextFault::Brace},
        {u"end}"sv, TextFault::Brace},
        {u"Range 5 km // works only in orbit"sv, TextFault::Comment},
        {u"http://x"sv, TextFault::Comment},
        {u"two\r\nlines"sv, TextFault::LineEnd},
        {u"one\nline"sv, TextFault::LineEnd},
        {u"nul\0inside"sv, TextFault::LineEnd},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescriptionTextFault(c.value), c.fault) << os::toUtf8(c.value);
    EXPECT_EQ(DescriptionValue(u" Orion \t "), u" Orion");
    EXPECT_EQ(TextFaultText(TextFault::Comment),
              "holds //, which the description reads as the start of a comment");
}

// Picture 0's links have blanks around a line but no fault, so the fault reported is the brace in
// picture 1's links, with the picture index 1.
TEST(QuestText, TheFirstFieldThatCannotBeHeld) {
    TQuest q;
    q.Picture_Add(std::make_unique<TBufQX>(), u"first line\r\n  fine  \r\n", u"");
    q.Picture_Add(std::make_unique<TBufQX>(), u"ok\r\nsee {here}\r\n", u"");
    auto f = FindQuestTextFault(u"Name", u"Item", u"Text", q);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Field, QuestField::Links);
    EXPECT_EQ(f->Picture, 1);
    EXPECT_EQ(f->Fault, TextFault::Brace);
    // The comment in the item text is reported even though picture 1 still holds its brace, so the
    // item text is checked before the picture links.
    f = FindQuestTextFault(u"Name", u"Item", u"Range // orbit", q);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Field, QuestField::ItemText);
    EXPECT_EQ(f->Fault, TextFault::Comment);
    // With the brace gone nothing is reported, and the trailing blanks in the name are no fault.
    q.Pictures[1].Links = u"ok\r\n";
    EXPECT_FALSE(FindQuestTextFault(u"Name  ", u"Item", u"Text", q));
}

// FindDescriptionFault scans a whole description text and names the key whose value would be cut.
// A line starting with // passes, as do blocks opened by Links ^{ or X {. Inside a block, the
// entry 3=a}b reports its key 3.
TEST(QuestText, DescriptionLinesWhoseValuesWouldBeCut) {
    const struct {
        const char* text;
        TextFault fault;
        const char16_t* name;
    } cases[] = {
        {"Id=1\r\nName=Orion\r\n// a note\r\nLinks ^{\r\n    0=link\r\n}\r\n", TextFault::None, u""},
        {"Id=1\r\nName=Orion {v2}\r\n", TextFault::Brace, u"Name"},
        {"Id=1\r\nItemText=Range 5 km // orbit\r\n", TextFault::Comment, u"ItemText"},
        {"Links ^{\r\n    3=a}b\r\n}\r\n", TextFault::Brace, u"3"},
        {"X {\r\na=1\r\n}\r\n", TextFault::None, u""},
    };
    for (const auto& c : cases) {
        TBufQX text;
        Fill(text, c.text);
        WStr name;
        EXPECT_EQ(FindDescriptionFault(text, name), c.fault) << c.text;
        // The key is only compared when a fault is expected.
        if (c.fault != TextFault::None) {
            EXPECT_EQ(name, c.name) << c.text;
        }
        EXPECT_EQ(text.Pointer, 0) << "the position stays";
    }
}

// 251 a's plus .pkg (255 characters) pass, and 252 a's plus .pkg (256) give TooLong. Braces,
// control characters including a line break, path separators and characters such as ? and | are
// refused, as is a leading blank.
TEST(PackageName, NamesTheListAndTheGameCanCarry) {
    const struct {
        std::string name;
        PackageNameFault fault;
    } cases[] = {
        {"Orion.pkg", PackageNameFault::None},
        {"Квест 2 (new) = x.pkg", PackageNameFault::None},
        {std::string(251, 'a') + ".pkg", PackageNameFault::None},
        {std::string(252, 'a') + ".pkg", PackageNameFault::TooLong},
        {"a{b.pkg", PackageNameFault::Brace},
        {"a}b.pkg", PackageNameFault::Brace},
        {"x\r\n12345=ghost.pkg", PackageNameFault::Control},
        {"tab\t.pkg", PackageNameFault::Control},
        {"..\\..\\far.pkg", PackageNameFault::Forbidden},
        {"a/b.pkg", PackageNameFault::Forbidden},
        {"what?.pkg", PackageNameFault::Forbidden},
        {"a|b.pkg", PackageNameFault::Forbidden},
        {" lead.pkg", PackageNameFault::EdgeBlank},
        {"\xE6\x97\xA5.pkg", PackageNameFault::CodePage},
        {"bad\xFF.pkg", PackageNameFault::Encoding},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageNameFaultOf(c.name), c.fault) << c.name;
    EXPECT_EQ(PackageNameFaultText(PackageNameFault::CodePage), "name not in the code page CP1251");
}

TEST(PackageName, ThePathOfATypedFileName) {
    const struct {
        const char16_t* typed;
        const char16_t* path;
    } cases[] = {
        {u"Orion", u"Orion.pkg"},
        {u"  Orion", u"Orion.pkg"},
        {u"Orion ", u"Orion .pkg"},  // a blank inside the name stays
        {u"Orion.pkg", u"Orion.pkg"},  // typed with its extension: not added twice
        {u"Second.PKG", u"Second.PKG"},
        {u"Second.Pkg  ", u"Second.Pkg"},
        {u"Orion.pkgx", u"Orion.pkgx.pkg"},
        {u"Orion.pk", u"Orion.pk.pkg"},
        {u"Orion.pkg.txt", u"Orion.pkg.txt.pkg"},
        {u"Орион.pkg", u"Орион.pkg"},
        {u"", u""},
        {u"   ", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypedPackagePath(c.typed), WStr(c.path)) << os::toUtf8(c.typed);
}
