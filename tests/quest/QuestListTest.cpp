#include "GameFolder.h"

#include "base/QX_Mem.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/QuestList.h"

#include <gtest/gtest.h>

TEST(QuestList, SortedIgnoringAsciiCaseAndBrokenPackagesLeftOut) {
    GameFolder game;
    SaveQuest(u"b.pkg", u"Бета");
    SaveQuest(u"A.PKG", u"Альфа");
    SaveQuest(u"c.pkg", u"Гамма");
    game.write("PQuest/broken.pkg", "not a package");
    // A name the code page cannot hold is never listed: the game could not be given it.
    game.write("PQuest/\xE6\x97\xA5.pkg", TempDir::read(game.quests() + "/b.pkg"));
    game.write("PQuest/notes.txt", "");
    os::createFolder(game.quests() + "/dir.pkg");
    game.write("Tolvarin.txt", "10000=c.PKG\r\n");

    TQuestList quests;
    LoadQuestList(quests);
    ASSERT_EQ(quests.size(), 3u);
    EXPECT_EQ(quests[0]->PackagePath, u"A.PKG");
    EXPECT_EQ(quests[1]->PackagePath, u"b.pkg");
    EXPECT_EQ(quests[2]->PackagePath, u"c.pkg");
    EXPECT_EQ(quests[1]->Name, u"Бета");
    EXPECT_FALSE(quests[0]->Connected);
    EXPECT_TRUE(quests[2]->Connected) << "the connection list names it in another letter case";
}

TEST(QuestList, SortKeyComparesBytesOfTheCodePage) {
    EXPECT_LT(QuestSortKey(u"A.pkg"), QuestSortKey(u"b.pkg"));
    EXPECT_LT(QuestSortKey(u"z.pkg"), QuestSortKey(u"Я.pkg")) << "0xDF is above every ASCII byte";
    EXPECT_LT(QuestSortKey(u"ab"), QuestSortKey(u"abc"));
    EXPECT_EQ(QuestSortKey(u"Я"), QuestSortKey(u"Я")) << "only ASCII letters fold";
    EXPECT_NE(QuestSortKey(u"Я"), QuestSortKey(u"я"));
}

TEST(QuestList, DeletingDisconnectsFirstAndStopsWhenThatFails) {
    GameFolder game;
    SaveQuest(u"a.pkg", u"A");
    SaveQuest(u"b.pkg", u"B");
    game.write("Tolvarin.txt", "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n");
    TQuestList quests;
    LoadQuestList(quests);
    quests.push_back(std::make_unique<TQuest>());  // a new quest: no file yet
    ASSERT_EQ(quests.size(), 3u);

    DeleteQuest(quests, 2);
    DeleteQuest(quests, 7);
    ASSERT_EQ(quests.size(), 2u);

    DeleteQuest(quests, 0);
    ASSERT_EQ(quests.size(), 1u);
    EXPECT_EQ(quests[0]->PackagePath, u"b.pkg");
    EXPECT_FALSE(os::fileExists(game.quests() + "/a.pkg"));
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10001=b.pkg\r\n");

    // The connection files cannot be written: the quest stays listed and on disk.
    ASSERT_TRUE(os::deleteFile(game.game("Tolvarin.hst")));
    ASSERT_TRUE(os::createFolder(game.game("Tolvarin.hst")));
    EXPECT_THROW(DeleteQuest(quests, 0), ErrorQX);
    ASSERT_EQ(quests.size(), 1u);
    EXPECT_TRUE(os::fileExists(game.quests() + "/b.pkg"));
}

// Names the connection list or the game would change are not listed, though the package loads:
// a brace would make the list's line a block header or end it, a line end would add lines, a
// backslash is a folder to the game, edge blanks are stripped.
TEST(QuestList, NamesTheListCannotCarryAreLeftOut) {
    GameFolder game;
    SaveQuest(u"good.pkg", u"Good");
    const std::string bytes = TempDir::read(game.quests() + "/good.pkg");
    const char* names[] = {"a{b.pkg",
                           "a}b.pkg",
                           "x\r\nNext=5\r\n12345=ghost.pkg",
                           "..\\..\\outside\\far.pkg",
                           " edge.pkg",
                           "tab\t.pkg",
                           "a:b.pkg",
                           "q?.pkg",
                           "bad\xFF.pkg"};
    for (const char* name : names)
        game.write(std::string("PQuest/") + name, bytes);
    TQuestList quests;
    LoadQuestList(quests);
    ASSERT_EQ(quests.size(), 1u);
    EXPECT_EQ(quests[0]->PackagePath, u"good.pkg");
}
