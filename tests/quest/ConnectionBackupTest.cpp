// Dated copies of the connection files: taken before each rewrite, the newest twenty kept per
// file and game folder, compared with the file as it is, restored; and failures that lose nothing.
#include "GameFolder.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/ConnectionBackup.h"
#include "quest/UnreadablePackages.h"
#include "support/FileSizeLimit.h"
#include "support/System.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

class ConnectionBackups : public ::testing::Test {
protected:
    ConnectionBackups() { testsys::setEnv(testsys::kUserDataVariable, data.path()); }  // GameFolder puts it back

    void connect(const char* file, bool on) {
        TQuest q(game);
        q.PackagePath = os::fromUtf8(file);
        Fill(q.Logic, "logic");
        ConnectQuest(q, on);
    }
    // The copies of one file, newest first, as their bytes.
    std::vector<std::string> copies(const char16_t* file) {
        std::vector<std::string> out;
        for (const TConnectionBackup& b : ListConnectionBackups(game))
            if (b.File == file) out.push_back(TempDir::read(b.Path));
        return out;
    }
    std::vector<std::string> folderFiles() { return os::listFiles(ConnectionBackupFolder(game), "*"); }

    TempDir data;
    GameFolder game;
};

const TConnectionBackup& newest(const std::vector<TConnectionBackup>& list, const char16_t* file) {
    for (const TConnectionBackup& b : list)
        if (b.File == file) return b;
    throw std::runtime_error("no copy");
}

}  // namespace

TEST_F(ConnectionBackups, TheOldFileIsKeptBeforeEachRewriteOnceForEachContent) {
    connect("a.pkg", true);  // nothing to keep yet: neither file existed
    EXPECT_TRUE(ListConnectionBackups(game).empty());
    connect("b.pkg", true);
    connect("a.pkg", false);  // the history does not change: no copy of it
    connect("a.pkg", false);  // nothing changes: no copy
    EXPECT_EQ(copies(u"Tolvarin.txt"), (std::vector<std::string>{
                                           "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n",
                                           "Next=10001\r\n10000=a.pkg\r\n",
                                       }));
    EXPECT_EQ(copies(u"Tolvarin.hst"), (std::vector<std::string>{"10000=a.pkg\r\n"}));
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10001=b.pkg\r\n");

    // The folder is the user's data folder, one per game folder, named after it.
    const std::string folder = ConnectionBackupFolder(game);
    EXPECT_EQ(folder.rfind(data.path() + "/Tolvarin/backups/" +
                               os::toUtf8(FileNameQX(game.folder().WidePath())) + "-",
                           0),
              0u)
        << folder;
    const std::vector<TConnectionBackup> list = ListConnectionBackups(game);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.front().Sequence, 3);
    EXPECT_LE(std::llabs(list.front().Time - static_cast<long long>(std::time(nullptr))), 5);
    EXPECT_EQ(FileNameQX(os::fromUtf8(list.front().Path)).substr(0, 7), u"000003-");

    // The prune at start-up is a rewrite as well.
    game.write("Tolvarin.txt", "Next=10002\r\n10001=b.pkg\r\n10005=gone.pkg\r\n");
    PruneConnectionList(game);
    EXPECT_EQ(copies(u"Tolvarin.txt").front(), "Next=10002\r\n10001=b.pkg\r\n10005=gone.pkg\r\n");
}

TEST_F(ConnectionBackups, TheNewestTwentyOfEachFileStayPerGameFolder) {
    for (int i = 0; i < 25; ++i)
        connect(("q" + std::to_string(i) + ".pkg").c_str(), true);
    const std::vector<std::string> list = copies(u"Tolvarin.txt");
    ASSERT_EQ(list.size(), static_cast<size_t>(kConnectionBackupsKept));
    EXPECT_EQ(copies(u"Tolvarin.hst").size(), static_cast<size_t>(kConnectionBackupsKept));
    EXPECT_NE(list.back().find("q4.pkg"), std::string::npos)
        << "the copy before q5 was connected is the oldest";
    EXPECT_EQ(list.back().find("q5.pkg"), std::string::npos);
    EXPECT_EQ(folderFiles().size(), 40u) << "nothing else lies there";

    const std::string first = ConnectionBackupFolder(game);
    GameFolder other;  // another game folder has copies of its own
    testsys::setEnv(testsys::kUserDataVariable, data.path());
    EXPECT_NE(ConnectionBackupFolder(other), first);
    EXPECT_TRUE(ListConnectionBackups(other).empty());
}

// Besides the newest twenty, the newest copy of each of the last thirty days stays, so that a day
// of many changes does not push out every copy of the days before.
TEST_F(ConnectionBackups, TheNewestOfEachOfTheLastThirtyDaysStaysBesides) {
    // Three copies a day, one to forty days ago; the sequence follows the time.
    const std::string folder = ConnectionBackupFolder(game);
    ASSERT_TRUE(os::createPrivateFolders(folder));
    const int64_t today = static_cast<int64_t>(std::time(nullptr)) / 86400;
    int sequence = 0;
    std::map<std::string, std::pair<int, int>> planted;  // name -> days ago, copy of the day (2 = newest)
    for (int ago = 40; ago >= 1; --ago) {
        for (int k = 0; k < 3; ++k) {
            const std::time_t t = static_cast<std::time_t>((today - ago) * 86400 + 3600 * (k + 1));
            char stamp[32], name[64];
            std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&t));
            std::snprintf(name, sizeof name, "%06d-%s-Tolvarin.txt", ++sequence, stamp);
            std::ofstream(folder + "/" + name, std::ios::binary) << "copy " << sequence;
            planted[name] = {ago, k};
        }
    }
    game.write("Tolvarin.txt", "Next=10000\r\n");
    connect("a.pkg", true);  // today's copy, and the keeping rule

    std::set<std::string> left;
    for (const std::string& name : folderFiles())
        if (planted.count(name)) left.insert(name);
    for (const auto& [name, when] : planted) {
        const auto [ago, k] = when;
        // The newest twenty: today's and the nineteen planted last (days 1 to 6 whole, day 7's newest).
        const bool newest = ago <= 6 || (ago == 7 && k == 2);
        const bool dayKept = k == 2 && ago < kConnectionBackupDays;
        EXPECT_EQ(left.count(name), newest || dayKept ? 1u : 0u)
            << name << ", " << ago << " days ago, copy " << k;
    }
    EXPECT_EQ(copies(u"Tolvarin.txt").front(), "Next=10000\r\n");
}

// Taking a package out of the list that names it 300 times is one rewrite: one copy of the list,
// and the copies taken before stay.
TEST_F(ConnectionBackups, RemovingAPackageFromTheListTakesOneCopy) {
    for (int i = 0; i <= kConnectionBackupsKept; ++i)  // the first connection makes the list: no copy
        connect(("q" + std::to_string(i) + ".pkg").c_str(), true);
    const std::vector<std::string> before = copies(u"Tolvarin.txt");
    const std::string kept = game.read("Tolvarin.txt");
    std::string list = kept;
    for (int i = 0; i < 300; ++i)
        list += std::to_string(20000 + i) + "=Broken.pkg\r\n";
    game.write("Tolvarin.txt", list);
    DisconnectPackage(game, u"Broken.pkg");
    EXPECT_EQ(game.read("Tolvarin.txt"), kept);
    const std::vector<std::string> after = copies(u"Tolvarin.txt");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front(), list);
    EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()),
              std::vector<std::string>(before.begin(), before.end() - 1))
        << "only the oldest copy made room";
}

TEST_F(ConnectionBackups, DifferencesFromTheFileAsItIs) {
    game.write("Tolvarin.txt", "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n");
    connect("a.pkg", false);
    const TConnectionBackup backup = newest(ListConnectionBackups(game), u"Tolvarin.txt");
    struct Case {
        const char* name;
        std::string current;  // "-": no file
        bool exists, readable, same;
        std::vector<WStr> onlyBackup, onlyCurrent;
    } cases[] = {
        {"one entry each way",
         "Next=10003\r\n10001=b.pkg\r\n10002=c.pkg\r\n",
         true,
         true,
         false,
         {u"Next=10002", u"10000=a.pkg"},
         {u"Next=10003", u"10002=c.pkg"}},
        {"equal", "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n", true, true, true, {}, {}},
        {"comments and order only",
         "// mine\r\nNext=10002\r\n10001=b.pkg\r\n10000=a.pkg\r\n",
         true,
         true,
         false,
         {},
         {}},
        {"a repeated entry",
         "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n10001=b.pkg\r\n",
         true,
         true,
         false,
         {},
         {u"10001=b.pkg"}},
        {"unreadable", "{\r\n", true, false, false, {}, {}},
        {"missing", "-", false, true, false, {}, {}},
    };
    for (const Case& c : cases) {
        os::deleteFile(game.game("Tolvarin.txt"));
        if (c.current != "-") game.write("Tolvarin.txt", c.current);
        const TConnectionDifference d = CompareWithCurrent(game, backup);
        EXPECT_EQ(d.CurrentExists, c.exists) << c.name;
        EXPECT_EQ(d.Readable, c.readable) << c.name;
        EXPECT_EQ(d.SameBytes, c.same) << c.name;
        if (!c.readable) continue;
        EXPECT_EQ(d.OnlyInBackup, c.onlyBackup) << c.name;
        EXPECT_EQ(d.OnlyInCurrent, c.onlyCurrent) << c.name;
    }
}

TEST_F(ConnectionBackups, RestoreKeepsTheFileAsItIsFirst) {
    connect("a.pkg", true);
    connect("b.pkg", true);
    connect("c.pkg", true);
    const std::vector<TConnectionBackup> before = ListConnectionBackups(game);
    auto oldest = std::find_if(before.rbegin(), before.rend(),
                               [](const TConnectionBackup& b) { return b.File == u"Tolvarin.txt"; });
    ASSERT_NE(oldest, before.rend());  // the list after the first connect
    RestoreConnectionBackup(game, *oldest);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
    EXPECT_EQ(copies(u"Tolvarin.txt").front(), "Next=10003\r\n10000=a.pkg\r\n10001=b.pkg\r\n10002=c.pkg\r\n")
        << "the file as it was before the restore";
    EXPECT_EQ(game.read("Tolvarin.hst"), "10000=a.pkg\r\n10001=b.pkg\r\n10002=c.pkg\r\n") << "untouched";

    // The oldest of twenty full copies is read before keeping the file retires it.
    for (int i = 0; i < 30; ++i)
        connect(("q" + std::to_string(i) + ".pkg").c_str(), true);
    const TConnectionBackup last = ListConnectionBackups(game).back();
    const std::string bytes = TempDir::read(last.Path);
    RestoreConnectionBackup(game, last);
    EXPECT_EQ(game.read(os::toUtf8(last.File)), bytes);
}

TEST_F(ConnectionBackups, ACopyThatFailsHalfWayStopsTheRewriteAndLeavesNothingBehind) {
    std::string big = "Next=10000\r\n";
    for (int i = 0; i < 200; ++i)
        big += "// a comment line of the user's own, kept as it is\r\n";
    game.write("Tolvarin.txt", big);
    ASSERT_GT(big.size(), 4096u);
    if (FileSizeLimit::available()) {  // Windows has no such limit: there the second half runs alone
        {
            FileSizeLimit limit(4096);
            try {
                connect("a.pkg", true);
                ADD_FAILURE() << "the rewrite went on without its copy";
            } catch (const ErrorQX& e) {
                EXPECT_NE(std::string(e.message()).find(ConnectionBackupFolder(game)), std::string::npos)
                    << e.message();
            }
        }
        EXPECT_EQ(game.read("Tolvarin.txt"), big) << "the list is as it was";
        EXPECT_TRUE(folderFiles().empty()) << "no half copy, no work file";
    }

    // No data folder can be made at all: reported, nothing written.
    TempDir blocked;
    const std::string file = blocked.write("data", "a file where the folder should be");
    testsys::setEnv(testsys::kUserDataVariable, file);
    EXPECT_THROW(connect("a.pkg", true), ErrorQX);
    EXPECT_EQ(game.read("Tolvarin.txt"), big);
}

TEST_F(ConnectionBackups, ARestoreThatFailsHalfWayLeavesTheFile) {
    std::string big = "Next=10001\r\n10000=a.pkg\r\n";
    for (int i = 0; i < 200; ++i)
        big += "// a comment line of the user's own, kept as it is\r\n";
    game.write("Tolvarin.txt", big);
    connect("a.pkg", false);  // keeps the big list
    const std::string small = "Next=10001\r\n";
    game.write("Tolvarin.txt", small);
    const TConnectionBackup copy = newest(ListConnectionBackups(game), u"Tolvarin.txt");
    if (!FileSizeLimit::available()) GTEST_SKIP() << "no limit of a process's file sizes on this system";
    {
        FileSizeLimit limit(4096);
        EXPECT_THROW(RestoreConnectionBackup(game, copy), ErrorQX);
    }
    EXPECT_EQ(game.read("Tolvarin.txt"), small);
    EXPECT_EQ(TempDir::read(copy.Path), big) << "the copy is still there";
    for (const std::string& name : os::listFiles(game.path(), "*"))
        EXPECT_TRUE(name == "Tolvarin.txt" || name == "Tolvarin.hst" || name == "zarvane.exe") << name;
}

// The state of both files before a change is put back only while they are as the change left
// them; what is replaced is kept as a copy, a file that was missing before is removed.
TEST_F(ConnectionBackups, AStateIsPutBackOnlyOverTheStateItExpects) {
    struct Case {
        const char* what;
        std::function<void()> outside;  // another program after the change
        std::string refused;            // the file named, "" when put back
    } cases[] = {
        {"nothing else changed", [] {}, ""},
        {"the list was changed", [this] { game.write("Tolvarin.txt", "Next=10005\r\n"); }, "Tolvarin.txt"},
        {"the history was removed", [this] { std::remove(game.game("Tolvarin.hst").c_str()); },
         "Tolvarin.hst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(game.game("Tolvarin.hst").c_str());
        game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
        const TConnectionFilesState before = ReadConnectionFilesState(game);
        ASSERT_TRUE(before.List.has_value());
        EXPECT_FALSE(before.History.has_value());
        connect("b.pkg", true);
        const TConnectionFilesState after = ReadConnectionFilesState(game);
        c.outside();
        const TConnectionFilesState outside = ReadConnectionFilesState(game);
        EXPECT_EQ(RestoreConnectionFilesState(game, before, after), c.refused);
        if (c.refused.empty()) {
            EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
            EXPECT_FALSE(os::fileExists(game.game("Tolvarin.hst"))) << "missing before, so removed";
            EXPECT_EQ(copies(u"Tolvarin.txt").at(0), *after.List) << "the replaced list is kept";
            EXPECT_EQ(copies(u"Tolvarin.hst").at(0), *after.History) << "so is the removed history";
        } else {
            EXPECT_TRUE(ReadConnectionFilesState(game) == outside) << "the other program's change stays";
        }
    }
}
