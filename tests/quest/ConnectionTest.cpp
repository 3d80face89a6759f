#include "GameFolder.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/Connection.h"

#include <gtest/gtest.h>

namespace {

struct Connector {
    std::map<std::string, std::unique_ptr<TQuest>> quests;
    TQuest& operator[](const std::string& file) {
        auto& q = quests[file];
        if (!q) {
            q = std::make_unique<TQuest>();
            q->PackagePath = os::fromUtf8(file);
            Fill(q->Logic, "logic");
        }
        return *q;
    }
};

std::string cp1251(const char16_t* text) {
    return os::toCodePage(text);
}

}  // namespace

TEST(Connection, PathKeyFoldsAsciiOnlyAndTrims) {
    EXPECT_EQ(PathKey(u"  Quest.PKG\t"), u"quest.pkg");
    EXPECT_EQ(PathKey(u"Квест.pkg"), u"Квест.pkg") << "Cyrillic letters keep their case";
    EXPECT_EQ(PathKey(u"a\u4E2D.pkg"), u"a?.pkg");
}

TEST(Connection, Scenarios) {
    struct Step {
        const char* file;
        bool connect;
    };
    struct Case {
        const char* name;
        std::string listBefore;  // "-" for no file
        std::vector<Step> steps;
        bool deleteListBeforeLast;
        std::string list, history;
    } cases[] = {
        {"first connection",
         "-",
         {{"A.pkg", true}},
         false,
         "Next=10001\r\n10000=A.pkg\r\n",
         "10000=A.pkg\r\n"},
        {"reconnect gets the old number",
         "-",
         {{"A.pkg", true}, {"B.pkg", true}, {"A.pkg", false}, {"A.pkg", true}},
         false,
         "Next=10002\r\n10001=B.pkg\r\n10000=A.pkg\r\n",
         "10000=A.pkg\r\n10001=B.pkg\r\n10000=A.pkg\r\n"},
        {"a deleted list restarts the numbers",
         "-",
         {{"A.pkg", true}, {"A.pkg", false}, {"B.pkg", true}, {"A.pkg", true}},
         true,
         "Next=10002\r\n10000=B.pkg\r\n10001=A.pkg\r\n",
         "10000=A.pkg\r\n10000=B.pkg\r\n10001=A.pkg\r\n"},
        {"a low counter",
         "Next=9000\r\n",
         {{"A.pkg", true}},
         false,
         "Next=10001\r\n10000=A.pkg\r\n",
         "10000=A.pkg\r\n"},
        {"already listed, case and blanks ignored",
         "Next=10005\r\n10003= a.PKG \r\n",
         {{"A.pkg", true}},
         false,
         "Next=10005\r\n10003= a.PKG\r\n",
         ""},
        {"disconnect of an unlisted package", "-", {{"A.pkg", false}}, false, "", ""},
        {"only the first entry goes",
         "10000=A.pkg\r\nx=y\r\n10001=a.pkg\r\n",
         {{"A.pkg", false}},
         false,
         "x=y\r\n10001=a.pkg\r\n",
         ""},
    };
    for (const auto& c : cases) {
        GameFolder game;
        if (c.listBefore != "-") game.write("Tolvarin.txt", c.listBefore);
        Connector q;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (c.deleteListBeforeLast && i == 2) os::deleteFile(game.game("Tolvarin.txt"));
            ConnectQuest(q[c.steps[i].file], c.steps[i].connect);
            EXPECT_EQ(q[c.steps[i].file].Connected, c.steps[i].connect) << c.name;
        }
        EXPECT_EQ(game.read("Tolvarin.txt"), c.list) << c.name;
        EXPECT_EQ(game.read("Tolvarin.hst"), c.history) << c.name;
        EXPECT_TRUE(os::fileExists(game.game("Tolvarin.hst"))) << c.name;
        EXPECT_EQ(os::listFiles(game.path(), "Tolvarin.*").size(), 2u)
            << c.name << ": no temporary file left";
    }
}

TEST(Connection, NothingHappensWithoutPackageOrLogic) {
    GameFolder game;
    TQuest noLogic;
    noLogic.PackagePath = u"A.pkg";
    TQuest noPath;
    Fill(noPath.Logic, "x");
    ConnectQuest(noLogic, true);
    ConnectQuest(noPath, true);
    EXPECT_FALSE(noLogic.Connected);
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt")));
}

TEST(Connection, CommentsSurviveAndUtf16BecomesTheCodePage) {
    GameFolder game;
    const std::u16string text = u"// Список квестов\r\n\r\nNext=10000 // счётчик\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t ch : text) {
        utf16.push_back(static_cast<char>(ch & 0xFF));
        utf16.push_back(static_cast<char>(ch >> 8));
    }
    game.write("Tolvarin.txt", utf16);
    Connector q;
    ConnectQuest(q["Квест.pkg"], true);
    EXPECT_EQ(game.read("Tolvarin.txt"),
              cp1251(u"// Список квестов\r\n\r\nNext=10001 // счётчик\r\n10000=Квест.pkg\r\n"));
    EXPECT_EQ(game.read("Tolvarin.hst"), cp1251(u"10000=Квест.pkg\r\n"));
}

TEST(Connection, PruneRemovesEntriesOfMissingPackages) {
    GameFolder game;
    game.write("PQuest/A.pkg", "");
    game.write("Tolvarin.txt",
               "// keep\r\nNext=10003\r\n10000=a.pkg\r\n10001=gone.pkg // old\r\n\r\n10002=A.pkg\r\n");
    game.write("Tolvarin.hst", "10001=gone.pkg\r\n");
    PruneConnectionList();
    EXPECT_EQ(game.read("Tolvarin.txt"), "// keep\r\nNext=10003\r\n10000=a.pkg\r\n\r\n10002=A.pkg\r\n");
    EXPECT_EQ(game.read("Tolvarin.hst"), "10001=gone.pkg\r\n");
    os::deleteFile(game.game("Tolvarin.txt"));
    PruneConnectionList();
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt")));
}

TEST(Connection, ListedNumberIsTheFirstNumberedEntry) {
    GameFolder game;
    EXPECT_EQ(ConnectionListNumber(u"a.pkg"), u"") << "no list";
    game.write("Tolvarin.txt", "Next=10003\r\nx=a.pkg\r\n10002= A.PKG \r\n10001=a.pkg\r\n// 10000=b.pkg\r\n");
    EXPECT_EQ(ConnectionListNumber(u"a.pkg"), u"10002");
    EXPECT_TRUE(IsListedInConnectionList(u"a.pkg"));
    EXPECT_EQ(ConnectionListNumber(u"b.pkg"), u"");
    EXPECT_FALSE(IsListedInConnectionList(u"b.pkg"));
}

TEST(Connection, AListOfAnotherLetterCaseIsReplacedInPlace) {
    GameFolder game;
    game.write("TOLVARIN.TXT", "Next=10000\r\n");
    Connector q;
    ConnectQuest(q["A.pkg"], true);
    EXPECT_EQ(game.read("TOLVARIN.TXT"), "Next=10001\r\n10000=A.pkg\r\n");
    EXPECT_EQ(os::listFiles(game.path(), "Tolvarin.*"),
              (std::vector<std::string>{"TOLVARIN.TXT", "Tolvarin.hst"}));
}
