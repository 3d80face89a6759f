// Installing the packages of archives: every format libarchive reads that a test can make, odd
// and hostile entries, the limits, and a listed quest's new version installed as an update.
#include "ArchiveFixture.h"
#include "GameFolder.h"

#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "quest/Connection.h"
#include "quest/QuestArchive.h"
#include "quest/QuestInstall.h"
#include "quest/QuestList.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

namespace {

// The package bytes of a quest of that name saved in a folder of its own; its Id in id.
std::string QuestBytes(const WStr& name, WStr* id = nullptr) {
    // The package is read back from PQuest/q.pkg, so that folder is made first inside a fresh
    // temporary game folder.
    TempDir dir;
    fs::create_directory(dir.file("PQuest"));
    const TGameFolder game(dir.path());
    SaveQuest(game, u"q.pkg", name);
    // When asked, the Id is taken by loading the package just saved.
    if (id) {
        TQuest q(game);
        q.LoadFromPack(u"q.pkg");
        *id = q.Id;
    }
    return TempDir::read(dir.file("PQuest/q.pkg"));
}

// One for each package entry the read hands to the callback; the refusal is kept even when nothing
// was installed.
struct Outcome {
    std::string entry;
    std::string installed;  // the file name in the quest folder; "" when refused
    InstallRefusal refusal = InstallRefusal::None;
};

// The window's and the tool's loop: each package checked and installed into the list; updates made.
std::vector<Outcome> InstallArchive(const GameFolder& game, const std::string& archive, TQuestList& quests,
                                    TArchiveRead* read = nullptr,
                                    std::vector<std::string>* trashed = nullptr) {
    std::vector<Outcome> outcomes;
    // Every removal during an install goes through this, so the update test can list the files
    // sent away; it returns fs::remove's answer.
    const FileRemover remove = [&](const std::string& path) {
        if (trashed) trashed->push_back(path);
        return fs::remove(path);
    };
    // The callback runs for each package entry, with work being the path where that entry's bytes
    // were put.
    TArchiveRead r = ReadArchive(game, archive, [&](const TArchiveEntry& entry, const std::string& work) {
        Outcome& o = outcomes.emplace_back(Outcome{entry.Name, {}, InstallRefusal::None});
        // Checks the package as if it had the entry's file name, not the name of its work path.
        const TInstallCheck check = CheckInstallAs(game, work, entry.FileName, quests);
        o.refusal = check.Refusal;
        // Installs only an unrefused package whose Existing and UpdateOf are both empty or both
        // set; with one set and not the other, installed stays empty.
        if (check.Refusal == InstallRefusal::None && check.Existing.empty() == check.UpdateOf.empty())
            o.installed = os::toUtf8(InstallIntoList(game, check, quests, remove)->PackagePath);
    });
    // The read is moved out only when the caller asked for it.
    if (read) *read = std::move(r);
    return outcomes;
}

// Name and kind of every entry, packages or not, in the order the read met them.
std::vector<std::pair<std::string, ArchiveEntryKind>> Kinds(const TArchiveRead& read) {
    std::vector<std::pair<std::string, ArchiveEntryKind>> kinds;
    for (const TArchiveEntry& e : read.Entries)
        kinds.emplace_back(e.Name, e.Kind);
    return kinds;
}

}  // namespace

TEST(QuestArchive, EveryFormatGivesItsPackagesAtAnyDepthAndNamesTheRest) {
    const std::string alpha = QuestBytes(u"Альфа"), beta = QuestBytes(u"Бета"), gamma = QuestBytes(u"Гамма"),
                      delta = QuestBytes(u"Дельта");
    // A folder, a nested package, an upper-case extension, a non-package, a symlink named like a
    // package, a name climbing out and an absolute name.
    const std::vector<ArchiveItem> items{
        {"Quests/", "", ArchiveItem::Folder},
        {"Quests/v1/deep/Alpha.pkg", alpha},
        {"Beta.PKG", beta},
        {"readme.txt", "read me"},
        {"link.pkg", "", ArchiveItem::Symlink, "/etc/passwd"},
        {"../../Gamma.pkg", gamma},
        {"/tmp/abs/Delta.pkg", delta},
    };
    using K = ArchiveEntryKind;
    // Each format gets its own game folder and list, so one format's installs cannot turn the next
    // format's packages into refusals.
    for (const std::string format : {"zip", "7z", "tar", "tar.gz", "tar.xz", "tar.bz2"}) {
        SCOPED_TRACE(format);
        GameFolder game;
        TempDir downloads;
        const std::string archive = downloads.file("quests." + format);
        WriteArchive(archive, format, items);
        ASSERT_TRUE(IsArchive(archive));
        TQuestList quests;
        TArchiveRead read;
        const std::vector<Outcome> got = InstallArchive(game, archive, quests, &read);
        // The last part of each name, nothing of its folders: a name that climbs out or an
        // absolute one chooses no folder either.
        std::vector<std::string> installed;
        // One outcome per package entry; the folder, the text and the link give none, so exactly
        // four names are sorted.
        for (const Outcome& o : got)
            installed.push_back(o.installed);
        std::sort(installed.begin(), installed.end());
        EXPECT_EQ(installed, (std::vector<std::string>{"Alpha.pkg", "Beta.PKG", "Delta.pkg", "Gamma.pkg"}));
        EXPECT_EQ(quests.size(), 4u);
        // Each entry by its last name part: a writer keeps its own order and spelling of folders
        // and absolute names (7z puts folders last), the kinds are ours.
        std::map<std::string, K> kinds;
        for (const auto& [name, kind] : Kinds(read)) {
            // Trailing slashes go first so "Quests/" is keyed "Quests"; then "/tmp/abs/Delta.pkg"
            // gives "Delta.pkg", and a name with no slash, such as "Beta.PKG", is kept whole
            // because npos + 1 wraps to 0.
            std::string last = name;
            while (!last.empty() && last.back() == '/')
                last.pop_back();
            kinds[last.substr(last.find_last_of('/') + 1)] = kind;
        }
        EXPECT_EQ(kinds, (std::map<std::string, K>{{"Quests", K::NotFile},
                                                   {"Alpha.pkg", K::Package},
                                                   {"Beta.PKG", K::Package},
                                                   {"readme.txt", K::NotPackage},
                                                   {"link.pkg", K::NotFile},
                                                   {"Gamma.pkg", K::Package},
                                                   {"Delta.pkg", K::Package}}));
        EXPECT_FALSE(read.TooManyEntries);
        EXPECT_EQ(read.Failure, "");
        // The quest folder must hold only the four packages.
        EXPECT_EQ(FolderNames(game.quests()),
                  (std::vector<std::string>{"Alpha.pkg", "Beta.PKG", "Delta.pkg", "Gamma.pkg"}))
            << "no work folder stays";
        // Neither the climbing nor the absolute name was written where it points.
        EXPECT_FALSE(fs::exists(game.path() + "/../Gamma.pkg"));
        EXPECT_FALSE(fs::exists("/tmp/abs"));
    }
}

TEST(QuestArchive, AStoredRarGivesItsPackages) {
    GameFolder game;
    TempDir downloads;
    const std::string archive = downloads.file("quests.rar");
    // The package is named with a backslash separator; only the last part of the name decides the
    // installed file.
    WriteStoredRar(archive, {{"Quests\\Alpha.pkg", QuestBytes(u"Альфа")}, {"readme.txt", "x"}});
    ASSERT_TRUE(IsArchive(archive));
    TQuestList quests;
    TArchiveRead read;
    const std::vector<Outcome> got = InstallArchive(game, archive, quests, &read);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].installed, "Alpha.pkg");
    ASSERT_EQ(read.Entries.size(), 2u);
    // Entries keep the archive's order, so index 1 is readme.txt.
    EXPECT_EQ(read.Entries[1].Kind, ArchiveEntryKind::NotPackage);
}

TEST(QuestArchive, WhatIsNoArchiveIsNotTakenForOne) {
    TempDir dir;
    GameFolder game;
    const std::string alpha = QuestBytes(u"Альфа");
    const std::string zippedPkg = dir.file("renamed.pkg");
    WriteArchive(zippedPkg, "zip", {{"a.pkg", alpha}});
    // Every case must be refused, including a zip renamed to ".pkg", an empty ".zip" and a file
    // that does not exist.
    for (const auto& [path, archive] : std::vector<std::pair<std::string, bool>>{
             {dir.write("notes.txt", "just text\n"), false},
             {dir.write("quest.pkg", alpha), false},
             {zippedPkg, false},  // a name ending in ".pkg" is a package whatever it holds
             {dir.write("empty.zip", ""), false},
             {dir.file("missing.zip"), false},
         }) {
        EXPECT_EQ(IsArchive(path), archive) << path;
    }
    // ReadArchive throws ErrorQX on a file that is no archive, rather than returning an empty
    // read.
    EXPECT_THROW(ReadArchive(game, dir.file("notes.txt"), [](const TArchiveEntry&, const std::string&) {}),
                 ErrorQX);
}

TEST(QuestArchive, HostileArchivesWriteNothing) {
    GameFolder game;
    TempDir downloads;
    TQuestList quests;
    // One MiB past the limit, so a package inflated in full overshoots it.
    const int64_t big = kArchivePackageLimit + (1 << 20);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        ArchiveEntryKind kind;
    };
    const std::string pkg = QuestBytes(u"Альфа");
    // The first bomb declares 1000 bytes and the second declares big itself; both entries must be
    // marked TooLarge.
    const std::vector<Case> cases{
        {"an entry declaring a small size that inflates past the limit",
         [&](const std::string& p) { WriteDeflateBomb(p, "bomb.pkg", big, 1000); },
         ArchiveEntryKind::TooLarge},
        {"an entry declaring more than the limit",
         [&](const std::string& p) { WriteDeflateBomb(p, "big.pkg", big, static_cast<uint32_t>(big)); },
         ArchiveEntryKind::TooLarge},
        {"links to a package and to a folder outside",
         [&](const std::string& p) {
             // A hard link named like a package, a symlink climbing three levels, and a package
             // stored under that link; only up/x.pkg may install, and only as x.pkg in the quest
             // folder.
             WriteArchive(p, "tar",
                          {{"real.txt", pkg},
                           {"hard.pkg", "", ArchiveItem::Hardlink, "real.txt"},
                           {"up", "", ArchiveItem::Symlink, "../../.."},
                           {"up/x.pkg", pkg}});
         },
         ArchiveEntryKind::NotFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = downloads.file("hostile.zip");
        c.make(archive);
        TArchiveRead read;
        const std::vector<Outcome> got = InstallArchive(game, archive, quests, &read);
        ASSERT_FALSE(read.Entries.empty());
        for (const Outcome& o : got)
            EXPECT_EQ(o.installed, "x.pkg") << "only a file named x.pkg, into the quest folder";
        // The case passes if any entry has the expected kind.
        bool seen = false;
        for (const TArchiveEntry& e : read.Entries)
            seen |= e.Kind == c.kind;
        EXPECT_TRUE(seen);
        for (const auto& name : FolderNames(game.quests()))
            EXPECT_EQ(name, "x.pkg");
        // The file, the list and the archive are cleared, so the next case starts from nothing.
        fs::remove(game.quests() + "/x.pkg");
        quests.clear();
        fs::remove(archive);
    }
    // Nothing reached the folders above the game folder through the climbing link.
    EXPECT_FALSE(fs::exists(game.path() + "/../../x.pkg"));
}

TEST(QuestArchive, TooManyEntriesStopTheRead) {
    GameFolder game;
    TempDir downloads;
    std::vector<ArchiveItem> items;
    // kArchiveEntryLimit empty files fill the limit, so the package is the entry one past it.
    for (int i = 0; i < kArchiveEntryLimit; ++i)
        items.push_back({"f" + std::to_string(i), ""});
    items.push_back({"late.pkg", QuestBytes(u"Поздний")});
    const std::string archive = downloads.file("many.tar.gz");
    WriteArchive(archive, "tar.gz", items);
    TQuestList quests;
    TArchiveRead read;
    // The read stops at the limit, before the package: no outcome, Entries exactly at the limit,
    // and an empty quest folder.
    EXPECT_TRUE(InstallArchive(game, archive, quests, &read).empty());
    EXPECT_TRUE(read.TooManyEntries);
    EXPECT_EQ(read.Entries.size(), static_cast<size_t>(kArchiveEntryLimit));
    EXPECT_TRUE(FolderNames(game.quests()).empty());
}

TEST(QuestArchive, AnEncryptedPackageIsRefused) {
    GameFolder game;
    TempDir downloads;
    const std::string archive = downloads.file("secret.zip");
    // The test is skipped when libarchive cannot write an encrypted zip here.
    try {
        WriteArchive(archive, "zip-encrypted", {{"a.pkg", QuestBytes(u"Тайна")}});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "libarchive writes no encrypted zip here: " << e.what();
    }
    TQuestList quests;
    TArchiveRead read;
    EXPECT_TRUE(InstallArchive(game, archive, quests, &read).empty());
    ASSERT_EQ(read.Entries.size(), 1u);
    EXPECT_EQ(read.Entries[0].Kind, ArchiveEntryKind::Encrypted);
    // An encrypted entry still gets a text to show the user.
    EXPECT_FALSE(ArchiveEntryText(read.Entries[0]).empty());
    EXPECT_TRUE(FolderNames(game.quests()).empty());
}

TEST(QuestInstallUpdate, ANewVersionTakesTheOldFileAndKeepsTheConnection) {
    GameFolder game;
    TempDir downloads;
    // Both quests are connected, so the list and history files are written, and their bytes can be
    // compared after the update.
    SaveQuest(game, u"Other.pkg", u"Другой");
    SaveQuest(game, u"Eagle.pkg", u"Орёл");
    TQuestList quests;
    LoadQuestList(game, quests);
    ASSERT_EQ(quests.size(), 2u);
    ConnectQuest(*quests[0], true);
    ConnectQuest(*quests[1], true);
    const std::string list = game.read("Tolvarin.txt"), history = game.read("Tolvarin.hst");
    // v2 is a new version of Eagle.pkg named "Орёл 2", which CheckInstall below recognizes as an
    // update of that file.
    const std::string v2 = NewVersion(game, "Eagle.pkg", u"Орёл 2");

    // As a single file of another name: an update, not a second quest.
    const std::string single = downloads.write("Eagle-2.0.pkg", v2);
    // Though the file is named Eagle-2.0.pkg, the check proposes the old file's name.
    TInstallCheck check = CheckInstall(game, single, quests);
    EXPECT_EQ(check.Refusal, InstallRefusal::None);
    EXPECT_EQ(check.UpdateOf, u"Eagle.pkg");
    EXPECT_EQ(check.UpdateName, u"Орёл");
    EXPECT_EQ(check.QuestName, u"Орёл 2");
    EXPECT_EQ(check.FileName, u"Eagle.pkg");

    // From an archive, installed: the old file goes to the trash, the new one takes its name.
    const std::string archive = downloads.file("eagle.7z");
    // The package sits in a folder inside the 7z; only the last part of its name counts.
    WriteArchive(archive, "7z", {{"Eagle 2/Eagle-2.0.pkg", v2}});
    std::vector<std::string> trashed;
    const std::vector<Outcome> got = InstallArchive(game, archive, quests, nullptr, &trashed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].installed, "Eagle.pkg");
    // The remover is called exactly once, with the path of the old file.
    EXPECT_EQ(trashed, std::vector<std::string>{game.quests() + "/Eagle.pkg"});
    EXPECT_EQ(FolderNames(game.quests()), (std::vector<std::string>{"Eagle.pkg", "Other.pkg"}));
    ASSERT_EQ(quests.size(), 2u) << "the old record is replaced";
    const auto eagle = std::find_if(quests.begin(), quests.end(),
                                    [](const auto& q) { return q->PackagePath == u"Eagle.pkg"; });
    ASSERT_NE(eagle, quests.end());
    EXPECT_EQ((*eagle)->Name, u"Орёл 2");
    EXPECT_TRUE((*eagle)->Connected);
    // The list and history files stay byte for byte the same, because the name and the record's
    // place are unchanged.
    EXPECT_EQ(game.read("Tolvarin.txt"), list) << "the same file name under the same number";
    EXPECT_EQ(game.read("Tolvarin.hst"), history);
    // After the old record is replaced, no two quests share an Id.
    EXPECT_TRUE(DuplicateIds(quests).empty());
}

TEST(QuestInstallUpdate, AFailedUpdateKeepsTheOldQuestListed) {
    GameFolder game;
    TempDir downloads;
    SaveQuest(game, u"Eagle.pkg", u"Орёл");
    TQuestList quests;
    LoadQuestList(game, quests);
    const std::string v2 = downloads.write("new.pkg", NewVersion(game, "Eagle.pkg", u"Орёл 2"));
    const TInstallCheck check = CheckInstall(game, v2, quests);
    ASSERT_EQ(check.UpdateOf, u"Eagle.pkg");
    // This remover always fails with EACCES, standing for a trash that refuses the old file.
    const FileRemover refuse = [](const std::string&) {
        errno = EACCES;
        return false;
    };
    // The install throws InstallTrashError; the checks below expect the old quest listed with its
    // name and package, and only the old file in the folder.
    EXPECT_THROW(InstallIntoList(game, check, quests, refuse), InstallTrashError);
    ASSERT_EQ(quests.size(), 1u);
    EXPECT_EQ(quests[0]->Name, u"Орёл");
    EXPECT_TRUE(quests[0]->Package) << "it holds its package again";
    EXPECT_EQ(FolderNames(game.quests()), std::vector<std::string>{"Eagle.pkg"});
}

TEST(QuestInstallUpdate, DuplicateIdsAreFoundInListOrder) {
    GameFolder game;
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    // The two byte copies of a.pkg carry its Id, while b.pkg has its own.
    fs::copy_file(game.quests() + "/a.pkg", game.quests() + "/a2.pkg");
    fs::copy_file(game.quests() + "/a.pkg", game.quests() + "/a3.pkg");
    TQuestList quests;
    LoadQuestList(game, quests);
    const auto groups = DuplicateIds(quests);
    ASSERT_EQ(groups.size(), 1u);
    std::vector<WStr> files;
    for (const TQuest* q : groups[0])
        files.push_back(q->PackagePath);
    // Only one group is found, since b's Id is unique, and it lists a.pkg and its copies in list
    // order.
    EXPECT_EQ(files, (std::vector<WStr>{u"a.pkg", u"a2.pkg", u"a3.pkg"}));
}
