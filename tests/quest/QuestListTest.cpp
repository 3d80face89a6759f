#include "GameFolder.h"
#include "HostileQuest.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "platform/Limits.h"
#include "quest/QuestList.h"
#include "support/Process.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

TEST(QuestList, SortedIgnoringAsciiCaseAndBrokenPackagesLeftOut) {
    GameFolder game;
    SaveQuest(game, u"b.pkg", u"Бета");
    SaveQuest(game, u"A.PKG", u"Альфа");
    SaveQuest(game, u"c.pkg", u"Гамма");
    game.write("PQuest/broken.pkg", "not a package");
    // A name the code page cannot hold is never listed: the game could not be given it.
    game.write("PQuest/\xE6\x97\xA5.pkg", TempDir::read(game.quests() + "/b.pkg"));
    game.write("PQuest/notes.txt", "");
    os::createFolder(game.quests() + "/dir.pkg");
    game.write("Tolvarin.txt", "10000=c.PKG\r\n");

    TQuestList quests;
    LoadQuestList(game, quests);
    ASSERT_EQ(quests.size(), 3u);
    EXPECT_EQ(quests[0]->PackagePath, u"A.PKG");
    EXPECT_EQ(quests[1]->PackagePath, u"b.pkg");
    EXPECT_EQ(quests[2]->PackagePath, u"c.pkg");
    EXPECT_EQ(quests[1]->Name, u"Бета");
    EXPECT_FALSE(quests[0]->Connected);
    EXPECT_TRUE(quests[2]->Connected) << "the connection list names it in another letter case";
}

// Two game folders side by side, from a current folder that holds packages of its own: each
// listing reads its own quest folder and its own connection list, and a change made through one
// quest stays in its folder.
TEST(QuestList, EachGameFolderListsItsOwnQuestsWhereverTheProcessIs) {
    GameFolder first, second;
    SaveQuest(first, u"a.pkg", u"A");
    SaveQuest(second, u"b.pkg", u"B");
    SaveQuest(second, u"c.pkg", u"C");
    second.write("Tolvarin.txt", "Next=10001\r\n10000=c.pkg\r\n");
    TempDir elsewhere;
    ASSERT_TRUE(os::createFolder(elsewhere.file("PQuest")));
    SaveQuest(TGameFolder(elsewhere.path()), u"stray.pkg", u"Stray");
    const std::string start = os::currentFolder();
    ASSERT_TRUE(os::setCurrentFolder(elsewhere.path() + "/PQuest"));
    TQuestList one, two;
    LoadQuestList(first, one);
    LoadQuestList(second, two);
    os::setCurrentFolder(start);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->PackagePath, u"a.pkg");
    EXPECT_FALSE(one[0]->Connected);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]->PackagePath, u"b.pkg");
    EXPECT_FALSE(two[0]->Connected);
    EXPECT_TRUE(two[1]->Connected);

    ConnectQuest(*one[0], true);
    EXPECT_EQ(first.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
    EXPECT_EQ(second.read("Tolvarin.txt"), "Next=10001\r\n10000=c.pkg\r\n");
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
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    game.write("Tolvarin.txt", "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n");
    TQuestList quests;
    LoadQuestList(game, quests);
    quests.push_back(std::make_unique<TQuest>(game));  // a new quest: no file yet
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
    SaveQuest(game, u"good.pkg", u"Good");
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
    for (const char* name : names) {
#ifdef _WIN32
        // Windows allows no such name: ":", "?", control characters and "\\" never stand in a name.
        if (std::string(name).find_first_of(":?\r\n\t\\") != std::string::npos) continue;
#endif
        game.write(std::string("PQuest/") + name, bytes);
    }
    TQuestList quests;
    LoadQuestList(game, quests);
    ASSERT_EQ(quests.size(), 1u);
    EXPECT_EQ(quests[0]->PackagePath, u"good.pkg");
}

#ifndef _WIN32
namespace {

// Sets the limit of open files (-1: leave the hard limit as it is).
bool limitOpenFiles(rlim_t soft, bool hardToo) {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = soft;
    if (hardToo) r.rlim_max = soft;
    return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

}  // namespace
#endif

// A listed record keeps no picture bytes, yet the same pictures, links and references; it gets the
// bytes back, shared as a full load shares them, before the editor or a save uses them.
TEST(QuestList, ListedQuestsHoldNoPictureBytesUntilTheyAreRestored) {
    GameFolder game;
    {
        TQuest q(game);
        q.PackagePath = u"p.pkg";
        q.Name = u"Картинки";
        Fill(q.Logic, "logic");
        auto shared = std::make_shared<TBufQX>();
        Fill(*shared, "JPEG one");
        q.Picture_Add(shared, u"first\r\n", u"");
        q.Picture_Add(shared, u"", u"");  // the same buffer twice: one entry, one buffer
        auto other = std::make_shared<TBufQX>();
        Fill(*other, "JPEG two");
        q.Picture_Add(other, u"", u"");
        const std::optional<QuestSaveFailure> failure = q.SaveToPack();
        ASSERT_FALSE(failure) << failure->Cause;
    }
    TQuest full(game);
    full.LoadFromPack(u"p.pkg");
    ASSERT_FALSE(full.PackagePath.empty());
    full.Package.reset();

    TQuestList quests;
    LoadQuestList(game, quests);
    ASSERT_EQ(quests.size(), 1u);
    TQuest& listed = *quests[0];
    ASSERT_TRUE(listed.PictureBytesDropped());
    ASSERT_EQ(listed.Picture_Count(), full.Picture_Count());
    for (int32_t i = 0; i < listed.Picture_Count(); ++i) {
        EXPECT_EQ(listed.Pictures[static_cast<size_t>(i)].Bytes->Len, 0) << i;
        EXPECT_EQ(listed.Pictures[i].Links, full.Pictures[i].Links) << i;
        EXPECT_EQ(listed.Pictures[i].Ref, full.Pictures[i].Ref) << i;
    }
    listed.RestorePictureBytes();
    EXPECT_FALSE(listed.PictureBytesDropped());
    for (size_t i = 0; i < full.Pictures.size(); ++i) {
        const TBufQX& a = *listed.Pictures[i].Bytes;
        const TBufQX& b = *full.Pictures[i].Bytes;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Data), static_cast<size_t>(a.Len)),
                  std::string(reinterpret_cast<const char*>(b.Data), static_cast<size_t>(b.Len)))
            << i;
    }
    EXPECT_EQ(listed.Pictures[0].Bytes == listed.Pictures[1].Bytes,
              full.Pictures[0].Bytes == full.Pictures[1].Bytes)
        << "shared as the full load shares them";

    // A save of a listed record writes the pictures, not the empty buffers the listing held.
    quests.clear();
    TQuestList again;
    LoadQuestList(game, again);
    const std::optional<QuestSaveFailure> failure = again[0]->SaveToPack();
    ASSERT_FALSE(failure) << failure->Cause;
    again.clear();
    TQuest reread(game);
    reread.LoadFromPack(u"p.pkg");
    ASSERT_EQ(reread.Picture_Count(), 3);
    EXPECT_EQ(reread.Pictures[2].Bytes->Len, 8);
}

// Each listed quest keeps its package open. Under a soft limit of 1,024 open files the start lifts
// the limit to the hard one and all 5,000 quests are listed; where the hard limit is 1,024 too, the
// quests that could not be held open are counted and the text says how many, never a silent drop.
// Windows sets no limit of open files: there is none to raise, and all 5,000 are listed.
TEST(QuestList, FiveThousandQuestsUnderAnOpenFileLimit) {
    constexpr int kQuests = 5000;
    GameFolder game;
    SaveQuest(game, u"model.pkg", u"Model");
    for (int i = 0; i < kQuests; ++i)
        std::filesystem::copy_file(game.quests() + "/model.pkg", game.quests() + "/q" + std::to_string(i) + ".pkg");
    std::filesystem::remove(game.quests() + "/model.pkg");
#ifdef _WIN32
    EXPECT_EQ(os::openFileLimit(), -1);
    EXPECT_EQ(os::raiseOpenFileLimit(), -1);
    TQuestList quests;
    std::vector<QuestListFailure> failures;
    LoadQuestList(game, quests, &failures);
    EXPECT_EQ(quests.size(), static_cast<size_t>(kQuests));
    EXPECT_TRUE(failures.empty());
#else
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);

    if (r.rlim_max == RLIM_INFINITY || r.rlim_max > kQuests + 100) {
        EXPECT_EQ(RunForked([&] {
                      if (!limitOpenFiles(1024, false)) return 2;
                      if (os::raiseOpenFileLimit() < kQuests) return 3;
                      TQuestList quests;
                      std::vector<QuestListFailure> failures;
                      LoadQuestList(game, quests, &failures);
                      return quests.size() == kQuests && failures.empty() ? 0 : 4;
                  }),
                  0);
    }
    EXPECT_EQ(RunForked([&] {
                  if (!limitOpenFiles(1024, true)) return 2;
                  os::raiseOpenFileLimit();
                  TQuestList quests;
                  std::vector<QuestListFailure> failures;
                  LoadQuestList(game, quests, &failures);
                  const int32_t held = CountOpenFileLimitFailures(failures);
                  if (held < kQuests - 1024 || static_cast<size_t>(held) != failures.size()) return 4;
                  if (quests.size() + static_cast<size_t>(held) != kQuests) return 5;
                  const std::string text = NotListedForOpenFileLimitText(held);
                  return text.rfind(std::to_string(held) + " quests were not listed", 0) == 0 &&
                                 text.find("1024 files") != std::string::npos
                             ? 0
                             : 6;
              }),
              0);
#endif
}

// The listing loads packages on several threads and checks each game picture once for all quests
// (the common package opened once); every quest still gets the outcome a load of its own gives: a
// game picture that does not read counts as none, one that takes a quest over its limit fails that
// quest only. Order and failures are those of the one-by-one loads.
TEST(QuestList, ListingGivesEachQuestTheOutcomeOfItsOwnLoad) {
    GameFolder game;
    std::mt19937 random(7);
    std::string noise(4000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    game.makeCommonPackage({{u"Sky.jpg", std::string(12 << 20, '\0')}, {u"Broken.jpg", noise}});
    // Random bytes are stored as they are: damaging them makes the picture's stream fail its check.
    std::string common = game.read("DATA/common.pkg");
    const size_t at = common.find(noise.substr(1000, 64));
    ASSERT_NE(at, std::string::npos);
    common[at] = static_cast<char>(common[at] ^ 0x40);
    game.write("DATA/common.pkg", common);

    HostileQuest light;
    light.logic = "logic";
    light.images = {"Sky.jpg", "Broken.jpg", "Lost.jpg", "Sky.jpg"};
    HostileQuest heavy = light;  // 56 MiB of its own: the game's 12 MiB take it over the limit
    heavy.images = {"0", "1", "2", "3", "Sky.jpg"};
    for (const char* n : {"0", "1", "2", "3"})
        heavy.zeroPictures[n] = 14 << 20;
    WriteHostileQuest(game.quests() + "/heavy.pkg", heavy);
    for (int i = 0; i < 80; ++i)
        WriteHostileQuest(game.quests() + "/light" + std::to_string(i) + ".pkg", light);
    game.write("PQuest/broken.pkg", "not a package");

    TQuestList listed;
    std::vector<QuestListFailure> failures;
    LoadQuestList(game, listed, &failures);

    std::vector<WStr> loaded;
    std::vector<std::pair<WStr, QuestLoadError>> refused;
    for (const std::string& name : os::listFiles(game.quests(), "*.pkg")) {
        TQuest q(game);
        q.LoadFromPack(os::fromUtf8(name));
        if (q.PackagePath.empty())
            refused.emplace_back(os::fromUtf8(name), q.LoadError);
        else
            loaded.push_back(q.PackagePath);
    }
    std::sort(loaded.begin(), loaded.end(),
              [](const WStr& a, const WStr& b) { return QuestSortKey(a) < QuestSortKey(b); });
    ASSERT_EQ(listed.size(), loaded.size());
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i]->PackagePath, loaded[i]) << i;
    ASSERT_EQ(failures.size(), refused.size());
    for (size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(failures[i].path, refused[i].first);
        EXPECT_EQ(failures[i].error, refused[i].second);
    }
    // The cases themselves: 80 light quests load, the heavy one breaks the limit.
    EXPECT_EQ(listed.size(), 80u);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1].path, u"heavy.pkg");
    EXPECT_EQ(failures[1].error, QuestLoadError::QuestTooLarge);
}
