/*
 * Checks the text conversions of the platform layer: every byte of the default code page CP1251
 * round-trips, characters it lacks become "?", UTF-8 conversion replaces bad input with U+FFFD,
 * the code page can be switched, and a new GUID carries version and variant bits.
 */
#include "platform/CodePage.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

TEST(CodePage, EveryWindows1251ByteRoundTrips) {
    ASSERT_EQ(os::codePageName(), "CP1251");
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::u16string wide = os::fromCodePage(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0xC0], u'А');
    EXPECT_EQ(wide[0xFF], u'я');
    EXPECT_EQ(wide[0xA8], u'Ё');
    EXPECT_EQ(wide[0xB9], u'№');
    EXPECT_EQ(wide[0x88], u'€');
    EXPECT_EQ(os::toCodePage(wide), all);
}

TEST(CodePage, CharactersTheCodePageLacksBecomeQuestionMarks) {
    EXPECT_EQ(os::toCodePage(u"a\u00E9b\u4E2D"), "a?b?");
    // A character outside the 16-bit range is two code units, and each becomes its own "?".
    EXPECT_EQ(os::toCodePage(u"\U0001F600"), "??");  // both halves of a surrogate pair
}

TEST(CodePage, Utf8RoundTripsAndRepairsBadInput) {
    const std::u16string text = u"Квест \U0001F600 x";
    EXPECT_EQ(os::fromUtf8(os::toUtf8(text)), text);
    EXPECT_EQ(os::toUtf8(u"Я"), "\xD0\xAF");
    EXPECT_EQ(os::fromUtf8("a\xFF"
                           "b"),
              u"a\uFFFDb");
    EXPECT_EQ(os::fromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong forms are refused
    EXPECT_EQ(os::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePage, AnotherCodePageCanBeChosen) {
    ASSERT_TRUE(os::setCodePage("CP1252"));
    EXPECT_EQ(os::fromCodePage("\xE9"), u"\u00E9");
    // A failed switch keeps the previous code page; CP1251 is set back after, as the other tests
    // expect it.
    EXPECT_FALSE(os::setCodePage("no-such-code-page"));
    EXPECT_EQ(os::codePageName(), "CP1252");
    ASSERT_TRUE(os::setCodePage("CP1251"));
}

TEST(Random, GuidCarriesVersionAndVariantBits) {
    auto a = os::newGuid();
    auto b = os::newGuid();
    EXPECT_NE(a, b);
    // The high four bits of byte 7 hold version 4 and the top two bits of byte 8 hold the variant
    // 10.
    EXPECT_EQ(a[7] & 0xF0, 0x40);
    EXPECT_EQ(a[8] & 0xC0, 0x80);
}
