// Two programs on one game folder: readers share, writers wait their turn or say who holds what,
// and no command reports success for work it could not do.
#include "../quest/HostileQuest.h"
#include "CliFixture.h"

#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/GameGuard.h"
#include "quest/QuestList.h"
#include "support/ReadOnlyFile.h"

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

// Sets an environment variable for the life of the object (the tool inherits it).
class Env {
public:
    Env(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~Env() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

}  // namespace

TEST_F(CliTest, TwoConnectsAtOnceBothConnect) {
    for (int i = 0; i < 8; ++i)
        SaveQuest(u"q" + os::fromUtf8(std::to_string(i)) + u".pkg", u"Q");
    for (int round = 0; round < 4; ++round) {
        CliResult a, b;
        const std::string first = "q" + std::to_string(2 * round) + ".pkg";
        const std::string second = "q" + std::to_string(2 * round + 1) + ".pkg";
        std::thread ta([&] { a = cli({"connect", game.path(), first}); });
        std::thread tb([&] { b = cli({"connect", game.path(), second}); });
        ta.join();
        tb.join();
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
    }
    const CliResult r = cli({"list", game.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 8u);
    for (const std::string& line : Lines(r.out))
        EXPECT_EQ(line.substr(line.size() - 3), "yes") << line;
}

TEST_F(CliTest, ACommandHoldingTheGuardIsWaitedForAndAGiveUpSaysWhy) {
    SaveQuest(u"a.pkg", u"A");
    Env runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    auto other = std::make_unique<os::RunGuard>();  // another command of the tool, busy
    ASSERT_EQ(other->acquire(kRunGuardName, os::GuardRole::Tool), os::GuardResult::Acquired);

    CliResult r = cli({"connect", game.path(), "a.pkg", "--wait", "0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tolvarin-cli: another tolvarin-cli command is still changing the game folder; gave up after "
              "0 s\n");
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt")));

    // The other command ends once this one says it waits.
    r = RunCliWatching({"connect", game.path(), "a.pkg"}, runtime.path(), [&](const std::string& line) {
        if (line.find("waiting") != std::string::npos) other.reset();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "connected\t10000\ta.pkg\n");
    EXPECT_EQ(r.err, "tolvarin-cli: waiting for another tolvarin-cli command to finish (at most 30 s)\n");
}

TEST_F(CliTest, ARunLockThatCannotBeUsedIsReportedAsSuch) {
    SaveQuest(u"a.pkg", u"A");
    ASSERT_TRUE(os::createFolder(runtime.file("KV_Zarvane_Run.lock")));
    CliResult r = cli({"connect", game.path(), "a.pkg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: Cannot use the run lock " + runtime.file("KV_Zarvane_Run.lock") +
                         ": is a folder\n");

    // No folder of the user's own: the lock is put nowhere else.
    TempDir shared;
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
    Env home("HOME", shared.path());
    r = RunCli({"connect", game.path(), "a.pkg"}, shared.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tolvarin-cli: No folder of your own for the run lock: set XDG_RUNTIME_DIR or HOME to a folder "
              "that only you can change\n");
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt")));
}

TEST_F(CliTest, ReadersShareWithTheWindowAndNameWhatAWriterHolds) {
    auto full = SaveFullQuest(pkg("a.pkg"));
    SaveQuest(u"b.pkg", u"B");
    // The window's records hold every listed package.
    TQuestList window;
    LoadQuestList(window);
    ASSERT_EQ(window.size(), 2u);
    CliResult r = cli({"list", game.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 2u);
    EXPECT_EQ(cli({"quest", "verify", pkg("a.pkg"), pkg("b.pkg")}).status, 0);
    EXPECT_EQ(cli({"quest", "show", pkg("a.pkg")}).status, 0);
    EXPECT_EQ(cli({"pkg", "list", pkg("a.pkg")}).status, 0);
    // ...and a command that would replace one of them waits, then says who holds it.
    r = cli({"pkg", "create", pkg("b.pkg"), work.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "tolvarin-cli: TFileQX.Open. FileName=" + pkg("b.pkg") + ": locked by another program\n");
    window.clear();

    // A writer of b.pkg (a save, a compaction) keeps the quest from loading: said, not hidden.
    os::File writer;
    ASSERT_TRUE(writer.open(pkg("b.pkg"), os::Access::ReadWrite));
    r = cli({"list", game.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1\tПоиск «Орла»\ta.pkg\tno\n");
    EXPECT_EQ(r.err, "tolvarin-cli: b.pkg: locked by another program\n");
    r = cli({"quest", "verify", pkg("a.pkg"), pkg("b.pkg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ok\t" + pkg("a.pkg") + "\nfail\t" + pkg("b.pkg") + "\tlocked by another program\n");
    r = cli({"pkg", "list", pkg("b.pkg")});
    EXPECT_EQ(r.status, 0) << "a plain reader shares even with a writer: " << r.err;
}

TEST_F(CliTest, AReadOnlyConnectionListListsEveryQuestAndConnectSaysSo) {
    SaveQuest(u"a.pkg", u"A");
    SaveQuest(u"b.pkg", u"B");
    game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
    ReadOnlyFile readOnly(game.game("Tolvarin.txt"));
    if (!readOnly.ok()) GTEST_SKIP() << "this process may write any file";
    CliResult r = cli({"list", game.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\tA\ta.pkg\tyes\n2\tB\tb.pkg\tno\n");
    EXPECT_EQ(cli({"quest", "verify", pkg("a.pkg")}).out, "ok\t" + pkg("a.pkg") + "\n");
    for (const char* command : {"connect", "disconnect"}) {
        r = cli({command, game.path(), command == std::string("connect") ? "b.pkg" : "a.pkg"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err,
                  "tolvarin-cli: The connection list is read-only: " + game.game("Tolvarin.txt") + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
}

TEST_F(CliTest, ListRefusesBombsWithTheLimitTheyBreak) {
    SaveQuest(u"good.pkg", u"Good");
    HostileQuest logic;
    logic.logicZeros = int64_t{512} << 20;
    WriteHostileQuest(pkg("logic.pkg"), logic);
    HostileQuest named;
    named.logic = "logic";
    named.zeroPictures["0"] = int64_t{64} << 20;
    named.images.assign(24, "0");
    WriteHostileQuest(pkg("named.pkg"), named);
    HostileQuest many;
    many.logic = "logic";
    for (int i = 0; i < 8; ++i) {
        many.zeroPictures[std::to_string(i)] = int64_t{15} << 20;
        many.images.push_back(std::to_string(i));
    }
    WriteHostileQuest(pkg("many.pkg"), many);
    const CliResult r = cli({"list", game.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1\tGood\tgood.pkg\tno\n");
    EXPECT_EQ(r.err, "tolvarin-cli: logic.pkg: an entry larger than 16 MiB\n"
                     "tolvarin-cli: many.pkg: entries larger than 64 MiB in all\n"
                     "tolvarin-cli: named.pkg: an entry larger than 16 MiB\n");
}
