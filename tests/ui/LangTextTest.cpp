/*
 * Checks the language resource's first bytes and the table LoadLangTable builds, then that
 * LangText finds a text by a dotted, slashed or backslashed key, gives an empty string for a
 * missing key, block or empty key, and gives nothing once LangTable is cleared.
 */
#include "app/LangText.h"
#include "params/QX_BlockPar.h"

#include <gtest/gtest.h>

namespace {
// Sets the global LangTable from its own root for one test and clears it afterwards, so no later
// test finds it set.
struct Table {
    TBlockParQX root{true};
    Table() { LangTable = LoadLangTable(root); }
    ~Table() { LangTable = nullptr; }
};
}  // namespace

TEST(LangText, ResourceIsUtf16WithTheRusBlock) {
    ASSERT_GT(kLangData_size, 4u);
    // The first two bytes must be the UTF-16 little-endian byte order mark.
    EXPECT_EQ(kLangData[0], 0xFF);
    EXPECT_EQ(kLangData[1], 0xFE);
    Table t;
    ASSERT_NE(LangTable, nullptr);
    EXPECT_TRUE(LangTable->Sorted);
    EXPECT_EQ(LangTable->Par_Count(), 5);
    EXPECT_EQ(LangTable->Block_Count(u"FormMain"), 1);
    EXPECT_EQ(LangTable->Block_Count(u"FormEdit"), 1);
}

TEST(LangText, Lookups) {
    Table t;
    struct Case {
        const char16_t* key;
        const char16_t* text;
    } cases[] = {
        {u"FormMain.ColConnect", u"Подключен"},
        {u"Yes", u"Да"},
        {u"Caption", u"Tolvarin - Подключение дополнительных квестов к Zarvane"},
        {u"FormMain/ButNew", u"Новый"},
        {u"FormMain\\ButNew", u"Новый"},
        {u"FormMain.ButNew", u"Новый"},
        {u"FormMain.ColN", u"№"},
        {u"FormEdit.QuestNotLoad", u"Логика квеста не загружена (*.qm)"},
        {u"FormEdit.ErrorImage343", u"Изображение должно быть размером 343x394."},
        {u"FormMain.NoSuchKey", u""},
        {u"NoBlock.Deeper.Key", u""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LangText(c.key), c.text);
    LangTable = nullptr;
    EXPECT_EQ(LangText(u"Yes"), u"") << "no table, no text";
}
