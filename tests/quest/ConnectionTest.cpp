#include "GameFolder.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/Connection.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "params/QX_BlockPar.h"
#include "platform/File.h"
#include "platform/FolderLock.h"
#include "quest/GameGuard.h"
#include "quest/UnreadablePackages.h"
#include "support/Process.h"
#include "support/System.h"

namespace {

struct Connector {
    explicit Connector(const TGameFolder& folder) : game(folder) {}
    const TGameFolder& game;
    std::map<std::string, std::unique_ptr<TQuest>> quests;
    TQuest& operator[](const std::string& file) {
        auto& q = quests[file];
        if (!q) {
            q = std::make_unique<TQuest>(game);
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
        Connector q{game};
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
    TQuest noLogic(game);
    noLogic.PackagePath = u"A.pkg";
    TQuest noPath(game);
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
    Connector q{game};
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
    PruneConnectionList(game);
    EXPECT_EQ(game.read("Tolvarin.txt"), "// keep\r\nNext=10003\r\n10000=a.pkg\r\n\r\n10002=A.pkg\r\n");
    EXPECT_EQ(game.read("Tolvarin.hst"), "10001=gone.pkg\r\n");
    os::deleteFile(game.game("Tolvarin.txt"));
    PruneConnectionList(game);
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt")));
}

TEST(Connection, ListedNumberIsTheFirstNumberedEntry) {
    GameFolder game;
    EXPECT_EQ(ConnectionListNumber(game, u"a.pkg"), u"") << "no list";
    game.write("Tolvarin.txt", "Next=10003\r\nx=a.pkg\r\n10002= A.PKG \r\n10001=a.pkg\r\n// 10000=b.pkg\r\n");
    EXPECT_EQ(ConnectionListNumber(game, u"a.pkg"), u"10002");
    EXPECT_TRUE(IsListedInConnectionList(game, u"a.pkg"));
    EXPECT_EQ(ConnectionListNumber(game, u"b.pkg"), u"");
    EXPECT_FALSE(IsListedInConnectionList(game, u"b.pkg"));
}

TEST(Connection, AListOfAnotherLetterCaseIsReplacedInPlace) {
    GameFolder game;
    game.write("TOLVARIN.TXT", "Next=10000\r\n");
    Connector q{game};
    ConnectQuest(q["A.pkg"], true);
    EXPECT_EQ(game.read("TOLVARIN.TXT"), "Next=10001\r\n10000=A.pkg\r\n");
    EXPECT_EQ(os::listFiles(game.path(), "Tolvarin.*"),
              (std::vector<std::string>{"TOLVARIN.TXT", "Tolvarin.hst"}));
}

// A connection cut short (killed, or the list not written) leaves a marked history entry, alone or
// with the list already written. The next connect or disconnect of the package gives exactly the
// files of an undisturbed run: the one that had not started, or the one that ended.
TEST(Connection, ACutShortConnectionIsSettledByTheNextChange) {
    const std::string list = "Next=10001\r\n10000=Orion.pkg\r\n";
    const std::string hist = "10000=Orion.pkg\r\n";
    const std::string connected = "Next=10002\r\n10000=Orion.pkg\r\n10001=Scout.pkg\r\n";
    const std::string connectedHist = "10000=Orion.pkg\r\n10001=Scout.pkg\r\n";
    struct Case {
        const char* name;
        std::string list, history;  // as the cut left them
        bool connect;
        std::string listAfter, historyAfter;
    } cases[] = {
        {"history written, then connect", list, hist + "10001=Scout.pkg // connecting\r\n", true, connected,
         connectedHist},
        {"history written, then disconnect", list, hist + "10001=Scout.pkg // connecting\r\n", false, list,
         hist},
        {"both written, then connect", connected, hist + "10001=Scout.pkg // connecting\r\n", true, connected,
         connectedHist},
        {"both written, then disconnect", connected, hist + "10001=Scout.pkg // connecting\r\n", false,
         "Next=10002\r\n10000=Orion.pkg\r\n", connectedHist},
        {"another package's cut, then connect", list, hist + "10001=Veil.pkg // connecting\r\n", true,
         connected, connectedHist},
    };
    for (const Case& c : cases) {
        GameFolder game;
        game.write("Tolvarin.txt", c.list);
        game.write("Tolvarin.hst", c.history);
        Connector q{game};
        ConnectQuest(q["Scout.pkg"], c.connect);
        EXPECT_EQ(game.read("Tolvarin.txt"), c.listAfter) << c.name;
        EXPECT_EQ(game.read("Tolvarin.hst"), c.historyAfter) << c.name;
        EXPECT_EQ(q["Scout.pkg"].Connected, c.connect) << c.name;
    }
}

// A write that fails leaves the list as it was when the history could not be written, and a
// settleable cut when the list could not; either way the failure is raised and the record shows
// what the list on disk says.
TEST(Connection, AFailedChangeIsReportedAndTheRecordFollowsTheDisk) {
    GameFolder game;
    game.write("Tolvarin.txt", "Next=10001\r\n10000=Orion.pkg\r\n");
    Connector q{game};
    os::createFolder(game.game("Tolvarin.hst"));
    EXPECT_THROW(ConnectQuest(q["Scout.pkg"], true), ErrorQX);
    EXPECT_FALSE(q["Scout.pkg"].Connected);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=Orion.pkg\r\n");
    q["Orion.pkg"].Connected = true;
    EXPECT_THROW(ConnectQuest(q["Orion.pkg"], false), ErrorQX);
    EXPECT_TRUE(q["Orion.pkg"].Connected) << "still in the list";
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=Orion.pkg\r\n");
    rmdir(game.game("Tolvarin.hst").c_str());

    // The list cannot be replaced: the history has the marked entry, which the next connect settles.
    std::filesystem::rename(game.game("Tolvarin.txt"), game.game("list.bak"));
    os::createFolder(game.game("Tolvarin.txt"));
    EXPECT_THROW(ConnectQuest(q["Scout.pkg"], true), ErrorQX);
    EXPECT_FALSE(q["Scout.pkg"].Connected);
    rmdir(game.game("Tolvarin.txt").c_str());
    std::filesystem::rename(game.game("list.bak"), game.game("Tolvarin.txt"));
    ConnectQuest(q["Scout.pkg"], true);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=Orion.pkg\r\n10001=Scout.pkg\r\n");
    EXPECT_EQ(game.read("Tolvarin.hst"), "10001=Scout.pkg\r\n");
}

// The prune writes only when it removed an entry. Include headers in the connection files are kept
// as header lines and never read, so no other file's content is copied into the list.
TEST(Connection, PruneWritesOnlyWhatChangedAndIncludesStayLines) {
    GameFolder game;
    TempDir outside;
    const std::string creds = outside.write("creds.ini", "password=secret\r\n");
    game.write("PQuest/A.pkg", "");
    const std::string text = "Next=10001\r\n10000=A.pkg\r\nExtra = " + creds + " {\r\n}\r\n";
    game.write("Tolvarin.txt", text);
    testsys::setMode(game.game("Tolvarin.txt"), 0600);
    os::FileInfo before, after;
    ASSERT_TRUE(os::fileInfo(game.game("Tolvarin.txt"), before));
    PruneConnectionList(game);
    ASSERT_TRUE(os::fileInfo(game.game("Tolvarin.txt"), after));
    EXPECT_TRUE(after.sameFile(before)) << "not rewritten";
    EXPECT_EQ(game.read("Tolvarin.txt"), text);

    const std::string header = "Extra = " + creds + " ^{\r\n}\r\n";
    game.write("Tolvarin.txt",
               "Next=10002\r\n10000=A.pkg\r\n10001=gone.pkg\r\nExtra = " + creds + " {\r\n}\r\n");
    PruneConnectionList(game);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=A.pkg\r\n" + header);
    Connector q{game};
    ConnectQuest(q["B.pkg"], true);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10003\r\n10000=A.pkg\r\n" + header + "10002=B.pkg\r\n");
    EXPECT_TRUE(IsListedInConnectionList(game, u"B.pkg"));
    std::filesystem::remove(creds);
    EXPECT_TRUE(IsListedInConnectionList(game, u"A.pkg")) << "the included file is never opened";
}

// A batch leaves both files byte for byte as the same calls one by one leave them, flags included,
// from files with comments, a comment line with blanks before it, UTF-16 text, a cut-short
// connection, old numbers to give back and to refuse, a repeated package and one of another letter
// case; each case runs a few batches in turn.
TEST(Connection, ABatchWritesWhatOneByOneWrites) {
    std::string utf16 = "\xFF\xFE";
    for (char16_t ch : std::u16string(u"// Список\r\n\r\nNext=10002 // счётчик\r\n10000=Квест.pkg\r\n")) {
        utf16.push_back(static_cast<char>(ch & 0xFF));
        utf16.push_back(static_cast<char>(ch >> 8));
    }
    struct Batch {
        bool connect;
        std::vector<const char*> files;
    };
    struct Case {
        const char* name;
        std::string list, history;  // "-": no file
        std::vector<Batch> batches;
    } cases[] = {
        {"empty folder", "-", "-",
         {{true, {"A.pkg", "B.pkg", "C.pkg", "A.pkg", "a.PKG"}}, {false, {"B.pkg", "X.pkg", "B.pkg"}},
          {true, {"B.pkg", "D.pkg"}}}},
        {"comments, old numbers",
         "   // blanks before a comment line\r\n\r\nNext=9000 // counter\r\nx=y\r\n10007=Kept.pkg\r\n",
         "10003=B.pkg\r\n10004=C.pkg\r\n10004=Other.pkg\r\n10007=D.pkg\r\n",
         {{true, {"A.pkg", "B.pkg", "C.pkg", "D.pkg"}}, {false, {"B.pkg", "Kept.pkg", "A.pkg"}},
          {true, {"B.pkg", "A.pkg", "Kept.pkg"}}}},
        {"UTF-16 list", utf16, "-", {{true, {"Квест.pkg", "Звезда.pkg", "B.pkg"}}, {false, {"Квест.pkg"}}}},
        {"a cut-short connection", "Next=10001\r\n10000=Orion.pkg\r\n",
         "10000=Orion.pkg\r\n10001=Scout.pkg // connecting\r\n",
         {{true, {"Veil.pkg", "Scout.pkg"}}, {false, {"Orion.pkg", "Veil.pkg"}}}},
        {"a list of one blank line", "\r\n", "-", {{false, {"X.pkg", "Y.pkg"}}, {true, {"A.pkg", "B.pkg"}}}},
        {"a first name that reads as a UTF-16 mark", cp1251(u"яю=1\r\nNext=10000\r\n"), "-",
         {{true, {"A.pkg", "B.pkg", "C.pkg"}}}},
    };
    for (const Case& c : cases) {
        GameFolder one, batch;
        for (const GameFolder* g : {&one, &batch}) {
            if (c.list != "-") g->write("Tolvarin.txt", c.list);
            if (c.history != "-") g->write("Tolvarin.hst", c.history);
        }
        Connector q1{one}, q2{batch};
        for (const Batch& b : c.batches) {
            for (const char* f : b.files)
                ConnectQuest(q1[f], b.connect);
            {
                std::vector<TQuest*> quests;
                for (const char* f : b.files)
                    quests.push_back(&q2[f]);
                ConnectQuests(quests, b.connect);
            }
            for (const char* f : b.files)
                EXPECT_EQ(q2[f].Connected, q1[f].Connected) << c.name << ": " << f;
            EXPECT_EQ(batch.read("Tolvarin.txt"), one.read("Tolvarin.txt")) << c.name;
            EXPECT_EQ(batch.read("Tolvarin.hst"), one.read("Tolvarin.hst")) << c.name;
        }
    }
}

// A toggle of mixed rows is one batch that ends as toggling them one by one in row order: a number
// a disconnection frees is not taken by a connection before it, and the list is copied once.
TEST(Connection, AToggleBatchWritesWhatTogglesOneByOneWrite) {
    const struct {
        const char* name;
        std::string list, history;
        std::vector<const char*> rows;
    } cases[] = {
        {"a freed number is reused only after it is freed",
         "Next=10003\r\n10000=A.pkg\r\n10002=C.pkg\r\n",
         "10000=A.pkg\r\n10001=B.pkg\r\n10002=C.pkg\r\n", {"B.pkg", "A.pkg", "D.pkg", "C.pkg"}},
        {"a disconnected quest comes back under its number",
         "Next=10002\r\n10000=A.pkg\r\n10001=B.pkg\r\n", "10000=A.pkg\r\n10001=B.pkg\r\n10000=E.pkg\r\n",
         {"A.pkg", "E.pkg", "B.pkg", "F.pkg"}},
        {"all connected", "Next=10002\r\n10000=A.pkg\r\n10001=B.pkg\r\n", "-", {"B.pkg", "A.pkg"}},
    };
    for (const auto& c : cases) {
        GameFolder one, batch;
        for (const GameFolder* g : {&one, &batch}) {
            g->write("Tolvarin.txt", c.list);
            if (c.history != "-") g->write("Tolvarin.hst", c.history);
        }
        Connector q1{one}, q2{batch};
        std::vector<TQuest*> rows;
        for (const char* f : c.rows) {
            q1[f].Connected = IsListedInConnectionList(one, q1[f].PackagePath);
            q2[f].Connected = IsListedInConnectionList(batch, q2[f].PackagePath);
            rows.push_back(&q2[f]);
        }
        for (const char* f : c.rows)
            ConnectQuest(q1[f], !q1[f].Connected);
        ToggleConnections(rows);
        for (const char* f : c.rows)
            EXPECT_EQ(q2[f].Connected, q1[f].Connected) << c.name << ": " << f;
        EXPECT_EQ(batch.read("Tolvarin.txt"), one.read("Tolvarin.txt")) << c.name;
        EXPECT_EQ(batch.read("Tolvarin.hst"), one.read("Tolvarin.hst")) << c.name;
    }
}

// The prune drops an entry only when the quest folder could be read: with the quest folder a link
// to a missing disk, or a file, every entry would look gone.
TEST(Connection, PruneRunsOnlyInAQuestFolderItCanRead) {
    const struct {
        const char* name;
        bool link;  // else a file
    } cases[] = {{"PQuest links to a missing folder", true}, {"PQuest is a file", false}};
    for (const auto& c : cases) {
        GameFolder game;
        TempDir elsewhere;
        game.write("Tolvarin.txt", "Next=10001\r\n10000=Orion.pkg\r\n");
        std::filesystem::remove_all(game.quests());
        if (c.link) {
            if (!testsys::symlinkTo(elsewhere.file("unplugged/PQuest"), game.quests()))
                GTEST_SKIP() << "no links here";
        } else {
            game.write("PQuest", "x");
        }
        EXPECT_FALSE(QuestFolderListable(game)) << c.name;
        PruneConnectionList(game);
        EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=Orion.pkg\r\n") << c.name;
    }
}

// Blocks nested deeper than the reader takes: the message names the file and the limit wherever
// the connection list is read.
TEST(Connection, ANestingTooDeepIsNamedWithTheFileAndTheLimit) {
    GameFolder game;
    std::string deep = "Next=10001\r\n10000=a.pkg\r\n";
    for (int i = 0; i < 300; ++i)
        deep += "B ~{\r\n";
    game.write("Tolvarin.txt", deep);
    Connector q{game};
    const std::string expected = "Cannot read " + game.game("Tolvarin.txt") +
                                 ": blocks are nested deeper than " + std::to_string(TBlockParQX::MaxDepth) +
                                 " levels";
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"connect", [&] { ConnectQuest(q["b.pkg"], true); }},
        {"look-up", [&] { ReadConnectionListKeys(game); }},
        {"prune", [&] { PruneConnectionList(game); }},
    };
    for (const auto& [name, read] : reads) {
        try {
            read();
            ADD_FAILURE() << name << ": no error";
        } catch (const ErrorQX& e) {
            EXPECT_EQ(e.message(), expected) << name;
        }
    }
    EXPECT_EQ(game.read("Tolvarin.txt"), deep);
}

namespace {

// Holds the lock of the folder args[0] as another program would, says so in the file args[2], and
// lets go once the file args[1] exists.
TOLVARIN_CHILD(holdGameFolderLock) {
    os::FolderLock lock;
    if (lock.acquire(args.at(0), 0) != os::FolderLockResult::Acquired) return 1;
    MakeFile(args.at(2));
    return WaitForFile(args.at(1), 600000) ? 0 : 2;
}

}  // namespace

// Every change of the connection files takes the game folder's lock: while another program holds
// it, the change waits, then refuses with the folder's name and changes nothing.
TEST(Connection, AChangeWhileAnotherProgramHoldsTheGameFolderIsRefused) {
    GameFolder game;
    game.write("PQuest/Broken.pkg", "x");
    game.write("Tolvarin.txt", "Next=10002\r\n10000=Broken.pkg\r\n10001=gone.pkg\r\n");
    TempDir rendezvous;
    Process holder;
    ASSERT_TRUE(StartChild(holder, "holdGameFolderLock",
                           {game.path(), rendezvous.file("release"), rendezvous.file("held")}));
    ASSERT_TRUE(WaitForFile(rendezvous.file("held")));
    SetGameFolderLockWait(0);
    Connector q{game};
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"connect", [&] { ConnectQuest(q["a.pkg"], true); }},
        {"disconnect", [&] { ConnectQuest(q["Broken.pkg"], false); }},
        {"remove from the list", [&] { DisconnectPackage(game, u"Broken.pkg"); }},
        {"remove", [&] { RemovePackage(game, u"Broken.pkg", [](const std::string&) { return true; }); }},
        {"prune", [&] { PruneConnectionList(game); }},
    };
    for (const auto& [name, change] : changes) {
        const std::string before = game.read("Tolvarin.txt");
        try {
            change();
            ADD_FAILURE() << name << ": not refused";
        } catch (const ErrorQX& e) {
            EXPECT_EQ(e.message(), "Другая программа изменяет файлы подключения в папке игры " + game.path() +
                                       "; ожидание 0 с не помогло")
                << name;
        }
        EXPECT_EQ(game.read("Tolvarin.txt"), before) << name;
        EXPECT_FALSE(os::fileExists(game.game("Tolvarin.hst"))) << name;
    }
    MakeFile(rendezvous.file("release"));
    EXPECT_EQ(holder.wait(), 0);
    SetGameFolderLockWait(kGameFolderLockWaitMs);
    // Nested holds of this process share one: removing holds it around the disconnect it calls.
    EXPECT_TRUE(RemovePackage(game, u"Broken.pkg", [](const std::string&) { return true; }));
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10001=gone.pkg\r\n");
}
