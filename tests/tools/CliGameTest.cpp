// list, connect and disconnect.
#include "CliFixture.h"

#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/Connection.h"
#include "quest/GameGuard.h"

#include "support/Process.h"
#include "support/System.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TEST_F(CliTest, ListShowsTheQuestsAsTheWindowDoes) {
    SaveQuest(game, u"b.pkg", u"Бета");
    SaveQuest(game, u"A.pkg", u"Альфа");
    SaveQuest(game, u"c.PKG", u"Гамма");
    game.write("PQuest/broken.pkg", "not a quest");
    game.write("PQuest/notes.txt", "not a package");
    game.write("Tolvarin.txt", "Next=10001\r\n10000=b.pkg\r\n");
    const CliResult r = cli({"list", game.path()});
    EXPECT_EQ(r.status, 1) << "a package that does not load is no success";
    EXPECT_EQ(r.out, "1\tАльфа\tA.pkg\tno\n2\tБета\tb.pkg\tyes\n3\tГамма\tc.PKG\tno\n");
    EXPECT_EQ(r.err, "tolvarin-cli: broken.pkg: unreadable package\n");

    EXPECT_EQ(cli({"list", work.path()}).out, "") << "a folder without quest folder lists nothing";
    const CliResult missing = cli({"list", work.file("none")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tolvarin-cli: not a folder: " + work.file("none") + "\n");
}

TEST_F(CliTest, ConnectAndDisconnectChangeTheListAsTheWindowDoes) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    SaveQuest(game, u"nologic.pkg", u"N", false);
    game.write("PQuest/broken.pkg", "garbage");
    game.write("PQuest/other.dat", "x");
    fs::copy_file(os::fsPath(game.quests() + "/a.pkg"), os::fsPath(game.quests() + "/\u03A9mega.pkg"));

    CliResult r = cli({"connect", game.path(), "a.pkg", "B.PKG", "nologic.pkg", "broken.pkg", "gone.pkg",
                       "other.dat", "../a.pkg", "\u03A9mega.pkg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out,
        "connected\t10000\ta.pkg\n"
        "connected\t10001\tB.PKG\n"
        "skipped\tnologic.pkg\tПодключить нельзя: у квеста нет логики (*.qm). Загрузите её в редакторе.\n"
        "skipped\tbroken.pkg\tПодключить нельзя: пакет квеста не читается (unreadable package: folder table at 1651663207: cut short by the end of the file).\n"
        "skipped\tgone.pkg\tПодключить нельзя: у квеста нет файла пакета, он ещё не сохранён.\n"
        "skipped\tother.dat\tnot a .pkg file\n"
        "skipped\t../a.pkg\tnot a file name in the quest folder\n"
        "skipped\t\u03A9mega.pkg\tПодключить нельзя: имя файла не годится для списка подключения или для "
        "игры (name not in the code page CP1251).\n");
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n")
        << "the name as the quest folder holds it";
    EXPECT_EQ(game.read("Tolvarin.hst"), "10000=a.pkg\r\n10001=b.pkg\r\n");

    // Connecting again keeps the number and says so; a package whose file is gone can still be
    // disconnected.
    r = cli({"connect", game.path(), "a.pkg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "connected\t10000\ta.pkg\n");
    EXPECT_EQ(r.err, "tolvarin-cli: a.pkg: Подключать нечего: всё выбранное уже подключено.\n");
    fs::remove(game.quests() + "/a.pkg");
    r = cli({"disconnect", game.path(), "a.pkg", "never.pkg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "disconnected\ta.pkg\ndisconnected\tnever.pkg\n");
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10001=b.pkg\r\n");
    r = cli({"list", game.path()});
    EXPECT_EQ(r.out, "1\tB\tb.pkg\tyes\n2\tN\tnologic.pkg\tno\n");

    // Disconnected and connected again: the old number comes back.
    EXPECT_EQ(cli({"disconnect", game.path(), "b.pkg"}).status, 0);
    EXPECT_EQ(cli({"connect", game.path(), "b.pkg"}).out, "connected\t10001\tb.pkg\n");
}

// A name the connection list cannot carry would break it ("{" makes the line a block header, "}"
// ends the reading, a line end adds lines): such packages are neither listed nor connected.
TEST_F(CliTest, NamesTheListCannotCarryAreNeitherListedNorConnected) {
    SaveQuest(game, u"a.pkg", u"A");
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"a{b.pkg", "name holds { or }, which the connection list cannot carry"},
        {"a}b.pkg", "name holds { or }, which the connection list cannot carry"},
        {"x\r\n12345=ghost.pkg", "name holds a control character"},
        {" blank.pkg", "name starts or ends with a blank"},
    };
    std::vector<std::string> args{"connect", game.path()};
    std::string expected;
    for (const Case& c : cases) {
#ifdef _WIN32
        // Windows allows no control character in a name: no such file can be there.
        if (std::string(c.name).find('\r') != std::string::npos) continue;
#endif
        fs::copy_file(os::fsPath(game.quests() + "/a.pkg"), os::fsPath(game.quests() + "/" + c.name));
        args.push_back(c.name);
        expected += std::string("skipped\t") + c.name +
                    "\tПодключить нельзя: имя файла не годится для списка подключения или для игры (" +
                    c.reason + ").\n";
    }
    args.push_back("a.pkg");
    CliResult r = cli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expected + "connected\t10000\ta.pkg\n");
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
    r = cli({"list", game.path()});
    EXPECT_EQ(r.out, "1\tA\ta.pkg\tyes\n");
}

TEST_F(CliTest, ConnectIsRefusedOutsideAGameFolderAndWhileTheProgramRuns) {
    SaveQuest(game, u"a.pkg", u"A");
    for (const char* command : {"connect", "disconnect"}) {
        CliResult r = cli({command, work.path(), "a.pkg"});
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.err, "tolvarin-cli: The program should is in a folder of game Zarvane\n");
        EXPECT_EQ(r.out, "");

        // The program's run guard, taken here as a running program would hold it.
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        const std::string old = saved ? saved : "";
        testsys::setEnv("XDG_RUNTIME_DIR", runtime.path());
        {
            os::RunGuard guard;
            ASSERT_EQ(guard.acquire(kRunGuardName, os::GuardRole::Program), os::GuardResult::Acquired);
            r = cli({command, game.path(), "a.pkg"});
        }
        if (saved)
            testsys::setEnv("XDG_RUNTIME_DIR", old);
        else
            testsys::unsetEnv("XDG_RUNTIME_DIR");
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.err, "tolvarin-cli: Finish game Zarvane and program Tolvarin: программа Tolvarin уже запущена\n");
        EXPECT_FALSE(fs::exists(game.game("Tolvarin.txt"))) << "nothing was written";
    }
    EXPECT_EQ(cli({"connect", game.path(), "a.pkg"}).status, 0) << "the guard is free again";
}

// A quest folder that cannot be entered (a link to an unplugged disk, a file in its place) is
// refused with its name and the cause; the tool never works in the folder it was started from,
// where packages of the same names lie, and the connection list stays as it was.
TEST_F(CliTest, EveryGameCommandRefusesAQuestFolderItCannotEnter) {
    SaveQuest(game, u"Orion.pkg", u"Orion");
    fs::copy_file(os::fsPath(pkg("Orion.pkg")), os::fsPath(work.file("Orion.pkg")));
    fs::copy_file(os::fsPath(pkg("Orion.pkg")), os::fsPath(work.file("MyDownloaded.pkg")));
    const std::string list = "Next=10001\r\n10000=Orion.pkg\r\n";
    game.write("Tolvarin.txt", list);
    const std::vector<std::vector<std::string>> commands{
        {"connect", game.path(), "MyDownloaded.pkg"},
        {"disconnect", game.path(), "Orion.pkg"},
        {"list", game.path()},
        {"quest", "show", "Orion.pkg", "--game", game.path()},
        {"quest", "verify", "MyDownloaded.pkg", "--game", game.path()},
    };
    const struct {
        const char* name;
        std::function<bool()> make;  // false when this system cannot make it
        const char* cause;
    } cases[] = {
        {"a link to a missing folder",
         [&] { return testsys::symlinkTo(work.file("unplugged/PQuest"), game.quests()); },
         "no such file or folder"},
        {"a file", [&] { return std::ofstream(game.quests()).good(); }, "a part of the path is not a folder"},
    };
    from = work.path();
    for (const auto& c : cases) {
        fs::remove_all(os::fsPath(game.quests()));
        if (!c.make()) continue;
        for (const std::vector<std::string>& command : commands) {
            const CliResult r = cli(command);
            EXPECT_EQ(r.status, 2) << c.name << ": " << command[0];
            EXPECT_EQ(r.err,
                      "tolvarin-cli: Нельзя использовать папку квестов " + game.quests() + ": " + c.cause + "\n")
                << c.name << ": " << command[0];
            EXPECT_EQ(r.out, "") << c.name << ": " << command[0];
            EXPECT_EQ(game.read("Tolvarin.txt"), list) << c.name << ": " << command[0];
            EXPECT_FALSE(fs::exists(game.game("Tolvarin.hst"))) << c.name << ": " << command[0];
        }
    }
}

// Each listed quest keeps its package open: under a soft limit of 1,024 open files the tool lifts
// the limit and lists all 5,000 quests; where the hard limit is 1,024 too, it lists what it can
// hold, names each package it could not open, says how many quests were left out and why, and
// exits with status 1. Windows sets no limit of open files: the tool lists all 5,000 there.
TEST_F(CliTest, ListUnderAnOpenFileLimitListsAllOrSaysHowManyWereLeftOut) {
    constexpr int kQuests = 5000;
    SaveQuest(game, u"model.pkg", u"Model");
    for (int i = 0; i < kQuests; ++i)
        fs::copy_file(game.quests() + "/model.pkg", game.quests() + "/q" + std::to_string(i) + ".pkg");
    fs::remove(game.quests() + "/model.pkg");
#ifdef _WIN32
    const CliResult c = cli({"list", game.path()});
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(Lines(c.out).size(), static_cast<size_t>(kQuests));
#else
    // In a child process, as the limits cannot all be lifted again.
    const auto listUnder = [&](bool hardToo, const std::function<bool(const CliResult&)>& check) {
        return RunForked([&] {
            rlimit r{};
            getrlimit(RLIMIT_NOFILE, &r);
            r.rlim_cur = 1024;
            if (hardToo) r.rlim_max = 1024;
            if (setrlimit(RLIMIT_NOFILE, &r) != 0) return 2;
            return check(cli({"list", game.path()})) ? 0 : 1;
        });
    };
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_max == RLIM_INFINITY || r.rlim_max > kQuests + 100) {
        EXPECT_EQ(listUnder(false,
                            [](const CliResult& c) {
                                return c.status == 0 && c.err.empty() && Lines(c.out).size() == kQuests;
                            }),
                  0);
    }
    EXPECT_EQ(listUnder(true,
                        [](const CliResult& c) {
                            const size_t listed = Lines(c.out).size();
                            const std::string summary = "tolvarin-cli: " + std::to_string(kQuests - listed) +
                                                        " quests were not listed: ";
                            return c.status == 1 && listed > 900 && listed < 1024 &&
                                   c.err.find("unreadable package: too many open files") != std::string::npos &&
                                   c.err.find(summary) != std::string::npos &&
                                   c.err.find("(ulimit -n)") != std::string::npos;
                        }),
              0);
#endif
}
