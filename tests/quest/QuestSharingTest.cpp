// Loading reads and shares: two records, another process or a read-only connection list never
// make a quest vanish; only a writer of the package itself keeps it from loading, and says so.
#include "GameFolder.h"

#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/QuestList.h"
#include "support/Expect.h"
#include "support/ReadOnlyFile.h"

#include "support/Process.h"

#include <gtest/gtest.h>

namespace {

// In the game folder args[0], loads the package args[1]: 1 when it loaded, 0 when not.
TOLVARIN_CHILD(loadQuest) {
    TQuest q{TGameFolder(args.at(0))};
    q.LoadFromPack(os::fromUtf8(args.at(1)));
    return q.PackagePath.empty() ? 0 : 1;
}

// Loads the package of the game folder in a child process: 1 when it loaded.
int loadInChild(const TGameFolder& game, const WStr& path) {
    return RunChild("loadQuest", {game.Path(), os::toUtf8(path)});
}

}  // namespace

TEST(QuestSharing, RecordsAndOtherProcessesReadThePackageTogether) {
    GameFolder game;
    SaveQuest(game, u"a.pkg", u"A");
    TQuest first(game), second(game);
    first.LoadFromPack(u"a.pkg");
    ASSERT_EQ(first.PackagePath, u"a.pkg");
    second.LoadFromPack(u"a.pkg");
    EXPECT_EQ(second.PackagePath, u"a.pkg") << "a second reader of the same package";
    EXPECT_EQ(loadInChild(game, u"a.pkg"), 1) << "another process while two records hold it";
    TQuestList listed;
    LoadQuestList(game, listed);
    EXPECT_EQ(listed.size(), 1u);

    // Another reader holds it (as the command-line tool does) while this one loads.
    TPackFileQX reader;
    reader.Open(os::fromUtf8(game.quests() + "/a.pkg"), os::Access::ReadKeep);
    TQuest third(game);
    third.LoadFromPack(u"a.pkg");
    EXPECT_EQ(third.PackagePath, u"a.pkg");

    // A record keeps its package: nobody writes it meanwhile.
    TPackFileQX writer;
    EXPECT_THROW(writer.Open(os::fromUtf8(game.quests() + "/a.pkg")), ErrorQX);
}

TEST(QuestSharing, AWriterOfThePackageMakesTheLoadFailAsLocked) {
    GameFolder game;
    SaveQuest(game, u"a.pkg", u"A");
    os::File writer;
    ASSERT_TRUE(writer.open(game.quests() + "/a.pkg", os::Access::ReadWrite));
    TQuest q(game);
    q.LoadFromPack(u"a.pkg");
    EXPECT_EQ(q.PackagePath, u"");
    EXPECT_EQ(q.LoadError, QuestLoadError::Package);
    EXPECT_EQ(q.LoadCode, os::kLockedError);
    std::vector<QuestListFailure> failures;
    TQuestList listed;
    LoadQuestList(game, listed, &failures);
    EXPECT_TRUE(listed.empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, u"a.pkg");
    EXPECT_EQ(failures[0].code, os::kLockedError);
    writer.close();
    EXPECT_EQ(loadInChild(game, u"a.pkg"), 1);
}

TEST(QuestSharing, AReadOnlyConnectionListListsEveryQuestAndIsLeftAsItIs) {
    GameFolder game;
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    const std::string list = "Next=10001\r\n10000=a.pkg\r\n10005=gone.pkg\r\n";
    game.write("Tolvarin.txt", list);
    ReadOnlyFile readOnly(game.game("Tolvarin.txt"));
    if (!readOnly.ok()) GTEST_SKIP() << "this process may write any file";

    TQuestList quests;
    LoadQuestList(game, quests);
    ASSERT_EQ(quests.size(), 2u);
    EXPECT_TRUE(quests[0]->Connected);
    EXPECT_FALSE(quests[1]->Connected);

    for (bool connect : {true, false}) {
        TQuest& q = *quests[connect ? 1 : 0];
        const bool before = q.Connected;
        EXPECT_ERROR_QX(ConnectQuest(q, connect),
                        "Список подключения закрыт для записи: " + game.game("Tolvarin.txt"));
        EXPECT_EQ(q.Connected, before);
    }
    PruneConnectionList(game);
    EXPECT_EQ(game.read("Tolvarin.txt"), list);
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.hst"))) << "nothing was written";
}
