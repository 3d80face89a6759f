// Two programs on one game folder: readers share, writers wait their turn or say who holds what,
// and no command reports success for work it could not do.
#include "../quest/HostileQuest.h"
#include "CliFixture.h"

#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FolderLock.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/GameGuard.h"
#include "quest/QuestList.h"
#include "support/ReadOnlyFile.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "support/Process.h"
#include "support/System.h"
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object (the tool inherits it).
class Env {
public:
    Env(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old) old_ = old;
        testsys::setEnv(name, value);
    }
    ~Env() { had_ ? testsys::setEnv(name_, old_) : testsys::unsetEnv(name_); }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

}  // namespace

TEST_F(CliTest, TwoConnectsAtOnceBothConnect) {
    for (int i = 0; i < 8; ++i)
        SaveQuest(game, u"q" + os::fromUtf8(std::to_string(i)) + u".pkg", u"Q");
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

namespace {

// Starts tolvarin-cli connect of one package of the game, output to the file out, with the
// environment changed as env says.
bool StartConnect(Process& p, const std::string& game, const std::string& package, const std::string& out,
                  const std::map<std::string, std::optional<std::string>>& env) {
    ProcessOptions options;
    options.env = env;
    options.outFile = out;
    options.errFile = out + ".err";
    return p.start({TOLVARIN_CLI, "connect", game, package}, options);
}

}  // namespace

// Twelve connects at once, of distinct packages, half of them in another environment (no
// XDG_RUNTIME_DIR: their run guard lies elsewhere) or run by another user: every entry is kept
// under a number of its own, and each command reports the number the list gives its package.
TEST_F(CliTest, ConnectsOfTwoEnvironmentsOrTwoUsersAtOnceKeepEveryEntry) {
    constexpr int kCommands = 12;
    for (int i = 0; i < kCommands; ++i)
        SaveQuest(game, os::fromUtf8("q" + std::to_string(i) + ".pkg"), u"Q");
    enum class Other { Environment, User };
    for (const Other other : {Other::Environment, Other::User}) {
        const char* const name = other == Other::Environment ? "two environments" : "two users";
        fs::remove(os::fsPath(game.game("Tolvarin.txt")));
        fs::remove(os::fsPath(game.game("Tolvarin.hst")));
        TempDir outputs, home, otherData, otherRuntime;
        std::map<std::string, std::optional<std::string>> first{{"XDG_RUNTIME_DIR", runtime.path()}}, second;
        if (other == Other::Environment) {
            second = {{"XDG_RUNTIME_DIR", std::nullopt}, {"HOME", home.path()}};
        } else {
#ifdef _WIN32
            continue;
#else
            if (geteuid() != 0) GTEST_SKIP() << "two users need root, to run half of the commands as nobody";
            // The other user may read the packages and write the game folder and the connection files;
            // the run guard and the copies of the connection files are its own.
            for (const std::string& folder : {game.path(), outputs.path()})
                ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
            ASSERT_EQ(chmod(game.quests().c_str(), 0755), 0);
            for (int i = 0; i < kCommands; ++i)
                ASSERT_EQ(chmod(pkg("q" + std::to_string(i) + ".pkg").c_str(), 0644), 0);
            for (const char* file : {"Tolvarin.txt", "Tolvarin.hst"}) {
                game.write(file, "// shared\r\n");
                ASSERT_EQ(chmod(game.game(file).c_str(), 0666), 0);
            }
            for (const std::string& own : {otherData.path(), otherRuntime.path()})
                ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
            second = {{"XDG_RUNTIME_DIR", otherRuntime.path()},
                      {"HOME", otherRuntime.path()},
                      {"XDG_DATA_HOME", otherData.path()}};
#endif
        }
        const auto out = [&](int i) { return outputs.file("out" + std::to_string(i)); };
        const auto package = [](int i) { return "q" + std::to_string(i) + ".pkg"; };
        // The first half here; the second half from a forked copy of this process that is the other
        // user, started while the first half runs.
        std::vector<std::unique_ptr<Process>> mine;
        for (int i = 0; i < kCommands; i += 2) {
            mine.push_back(std::make_unique<Process>());
            ASSERT_TRUE(StartConnect(*mine.back(), game.path(), package(i), out(i), first)) << name;
        }
        const auto secondHalf = [&]() {
            std::vector<std::unique_ptr<Process>> theirs;
            for (int i = 1; i < kCommands; i += 2) {
                theirs.push_back(std::make_unique<Process>());
                if (!StartConnect(*theirs.back(), game.path(), package(i), out(i), second)) return 1;
            }
            int failed = 0;
            for (auto& p : theirs)
                failed += p->wait() != 0;
            return failed;
        };
#ifdef _WIN32
        const int theirStatus = secondHalf();
#else
        const int theirStatus = RunForked([&] {
            if (other == Other::User &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                return 90;
            return secondHalf();
        });
#endif
        for (auto& p : mine)
            EXPECT_EQ(p->wait(), 0) << name;
        EXPECT_EQ(theirStatus, 0) << name;

        // Each command reported its package under a number; the list holds exactly those.
        std::map<std::string, std::string> reported;  // number -> package
        for (int i = 0; i < kCommands; ++i) {
            const std::string line = TempDir::read(out(i));
            const std::string head = "connected\t", tail = "\t" + package(i) + "\n";
            ASSERT_TRUE(line.size() > head.size() + tail.size() && line.rfind(head, 0) == 0 &&
                        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                << name << ": " << line << TempDir::read(out(i) + ".err");
            const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
            EXPECT_TRUE(reported.emplace(number, package(i)).second)
                << name << ": " << number << " given twice";
        }
        std::map<std::string, std::string> listed;
        std::string expectedHistory;
        for (const std::string& entry : Lines(game.read("Tolvarin.txt"))) {
            const size_t eq = entry.find('=');
            if (eq != std::string::npos && entry.substr(0, eq) != "Next")
                listed[entry.substr(0, eq)] = entry.substr(eq + 1, entry.size() - eq - 2);  // without "\r"
        }
        EXPECT_EQ(listed, reported) << name;
        EXPECT_EQ(Lines(game.read("Tolvarin.hst")).size(),
                  static_cast<size_t>(kCommands) + (other == Other::User))
            << name << ": " << game.read("Tolvarin.hst");
    }
}

// Another program holds the game folder's lock (here: this test): a connect waits as long as
// --wait says, then says who holds what, and changes nothing.
TEST_F(CliTest, AConnectWhileAnotherProgramChangesTheGameFolderIsRefused) {
    SaveQuest(game, u"a.pkg", u"A");
    os::FolderLock other;
    ASSERT_EQ(other.acquire(game.path(), 0), os::FolderLockResult::Acquired);
    for (const char* command : {"connect", "disconnect"}) {
        const CliResult r = cli({command, game.path(), "a.pkg", "--wait", "0"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err,
                  "tolvarin-cli: Другая программа изменяет файлы подключения в папке игры " + game.path() +
                      "; ожидание 0 с не помогло\n")
            << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt"))) << command;
    }
    other.release();
    const CliResult r = cli({"connect", game.path(), "a.pkg", "--wait", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "connected\t10000\ta.pkg\n");
}

TEST_F(CliTest, ACommandHoldingTheGuardIsWaitedForAndAGiveUpSaysWhy) {
    SaveQuest(game, u"a.pkg", u"A");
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

#ifdef _WIN32
// Windows: the run lock is a named event; the name held by another kind of object cannot be used.
TEST_F(CliTest, ARunLockThatCannotBeUsedIsReportedAsSuch) {
    SaveQuest(game, u"a.pkg", u"A");
    HANDLE other = CreateMutexW(nullptr, FALSE, L"KV_Zarvane_Run");
    ASSERT_NE(other, nullptr);
    CliResult r = cli({"connect", game.path(), "a.pkg"});
    CloseHandle(other);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: Cannot use the run lock KV_Zarvane_Run: already exists\n");
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt")));
}
#else
TEST_F(CliTest, ARunLockThatCannotBeUsedIsReportedAsSuch) {
    SaveQuest(game, u"a.pkg", u"A");
    ASSERT_TRUE(os::createFolder(runtime.file("KV_Zarvane_Run.lock")));
    CliResult r = cli({"connect", game.path(), "a.pkg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: Cannot use the run lock " + runtime.file("KV_Zarvane_Run.lock") +
                         ": is a folder\n");

    // No folder of the user's own: the lock is put nowhere else.
    TempDir shared;
    ASSERT_TRUE(testsys::setMode(shared.path(), 01777));
    Env home("HOME", shared.path());
    r = RunCli({"connect", game.path(), "a.pkg"}, shared.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tolvarin-cli: Нет своей папки для блокировки запуска: укажите в XDG_RUNTIME_DIR или HOME папку, "
              "которую можете изменять только вы\n");
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt")));
}
#endif

TEST_F(CliTest, ReadersShareWithTheWindowAndNameWhatAWriterHolds) {
    auto full = SaveFullQuest(game, pkg("a.pkg"));
    SaveQuest(game, u"b.pkg", u"B");
    // The window's records hold every listed package.
    TQuestList window;
    LoadQuestList(game, window);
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
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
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
                  "tolvarin-cli: Список подключения закрыт для записи: " + game.game("Tolvarin.txt") + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
}

TEST_F(CliTest, ListRefusesBombsWithTheLimitTheyBreak) {
    SaveQuest(game, u"good.pkg", u"Good");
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
