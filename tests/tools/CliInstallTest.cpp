// install: packages and archives into a game folder, the update of a listed quest by Id.
#include "CliFixture.h"

#include "../quest/ArchiveFixture.h"
#include "platform/RunGuard.h"
#include "quest/Connection.h"
#include "quest/GameGuard.h"
#include "quest/QuestArchive.h"
#include "quest/QuestList.h"
#include "support/System.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The package bytes of a quest of that name, saved in a folder of its own.
std::string QuestBytes(const WStr& name) {
    // `dir` is removed when the function returns, so the bytes are read into the result before
    // that. PQuest is made first because `SaveQuest` writes into it.
    TempDir dir;
    fs::create_directory(dir.file("PQuest"));
    SaveQuest(TGameFolder(dir.path()), u"q.pkg", name);
    return TempDir::read(dir.file("PQuest/q.pkg"));
}

}  // namespace

// The archive mixes a folder entry, a nested package, a text file, a path that climbs out with
// "../../" and a name holding a newline.
TEST_F(CliTest, InstallTakesPackagesAndTheArchivesThatHoldThem) {
    const std::string archive = work.file("quests.tar.gz");
    WriteArchive(archive, "tar.gz",
                 {{"Quests/", "", ArchiveItem::Folder},
                  {"Quests/v1/Alpha.pkg", QuestBytes(u"Альфа")},
                  {"Quests/readme.txt", "read\tme"},
                  {"../../Beta.pkg", QuestBytes(u"Бета")},
                  {"odd\nname.txt", "x"}});
    const std::string single = work.write("Gamma.pkg", QuestBytes(u"Гамма"));
    const std::string notes = work.write("notes.txt", "text");
    // Relative arguments such as "Gamma.pkg" are resolved against the folder the tool is started
    // in.
    from = work.path();
    const CliResult r = cli({"install", game.path(), "quests.tar.gz", "Gamma.pkg", "notes.txt"});
    // One refused argument makes the status 2, yet the archive and Gamma.pkg are still installed,
    // as the output below shows.
    EXPECT_EQ(r.status, 2) << "notes.txt is refused";
    // Beta.pkg is installed under its last name part only. The newline in "odd\nname.txt" is
    // printed as '?', so each entry stays on one output line.
    EXPECT_EQ(r.out, "installed\tAlpha.pkg\tАльфа\tquests.tar.gz\tQuests/v1/Alpha.pkg\n"
                     "installed\tBeta.pkg\tБета\tquests.tar.gz\t../../Beta.pkg\n"
                     "ignored\tпропущен: папка, ссылка или особый файл\tquests.tar.gz\tQuests/\n"
                     "ignored\tпропущен: не файл .pkg\tquests.tar.gz\tQuests/readme.txt\n"
                     "ignored\tпропущен: не файл .pkg\tquests.tar.gz\todd?name.txt\n"
                     "installed\tGamma.pkg\tГамма\tGamma.pkg\n"
                     "refused\tэто не файл .pkg\tnotes.txt\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FolderNames(game.quests()), (std::vector<std::string>{"Alpha.pkg", "Beta.pkg", "Gamma.pkg"}));
    // Nothing may land above the game folder through "../../Beta.pkg".
    EXPECT_FALSE(fs::exists(game.path() + "/../Beta.pkg"));

    // Again: each is a listed quest's package now, which install never replaces.
    const CliResult again = cli({"install", game.path(), "Gamma.pkg"});
    EXPECT_EQ(again.status, 2);
    // `rfind` at position 0 returning 0 checks only the start of the output, since the line goes
    // on after the quest's name.
    EXPECT_EQ(again.out.rfind("refused\tэто новая версия квеста «Гамма» (Gamma.pkg)", 0), 0u) << again.out;
}

TEST_F(CliTest, InstallUpdateReplacesAListedQuestOfTheSameIdAndKeepsItsNumber) {
    SaveQuest(game, u"Other.pkg", u"Другой");
    SaveQuest(game, u"Eagle.pkg", u"Орёл");
    game.write("zarvane.exe", "");
    ASSERT_EQ(cli({"connect", game.path(), "Other.pkg", "Eagle.pkg"}).status, 0);
    const std::string list = game.read("Tolvarin.txt"), history = game.read("Tolvarin.hst");
    const std::string oldBytes = game.read("PQuest/Eagle.pkg");
    const std::string archive = work.file("eagle.zip");
    // The expectations below show that the archived package, though named Eagle-2.0.pkg, is
    // matched to the listed Eagle.pkg as a new version of that quest.
    WriteArchive(archive, "zip", {{"Eagle 2.0/Eagle-2.0.pkg", NewVersion(game, "Eagle.pkg", u"Орёл 2")}});

    // Without --update, the new version is refused and Eagle.pkg keeps its bytes.
    const CliResult refused = cli({"install", game.path(), archive});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "refused\tэто новая версия квеста «Орёл» (Eagle.pkg); обновление не разрешено\t" +
                               archive + "\tEagle 2.0/Eagle-2.0.pkg\n");
    EXPECT_EQ(game.read("PQuest/Eagle.pkg"), oldBytes);

    // An update replaces a package the game or the window may be reading: refused while either runs.
    {
        // The tool looks for the run guard under XDG_RUNTIME_DIR. It is pointed at this test's
        // runtime folder, then restored or unset afterwards so later tests see the old value.
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        const std::string old = saved ? saved : "";
        testsys::setEnv("XDG_RUNTIME_DIR", runtime.path());
        CliResult busy;
        {
            // The guard is released at the end of this block, before the environment is restored
            // and before the successful update below.
            os::RunGuard guard;
            ASSERT_EQ(guard.acquire(kRunGuardName, os::GuardRole::Program), os::GuardResult::Acquired);
            busy = cli({"install", "--update", game.path(), archive});
        }
        if (saved)
            testsys::setEnv("XDG_RUNTIME_DIR", old);
        else
            testsys::unsetEnv("XDG_RUNTIME_DIR");
        EXPECT_EQ(busy.status, 2);
        EXPECT_EQ(
            busy.err,
            "tolvarin-cli: Finish game Zarvane and program Tolvarin: программа Tolvarin уже запущена\n");
        EXPECT_EQ(game.read("PQuest/Eagle.pkg"), oldBytes);
        EXPECT_EQ(FolderNames(game.quests()), (std::vector<std::string>{"Eagle.pkg", "Other.pkg"}));
    }

    // The same command succeeds once the guard is free.
    const CliResult updated = cli({"install", "--update", game.path(), archive});
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.out, "updated\tEagle.pkg\tОрёл 2\t" + archive + "\tEagle 2.0/Eagle-2.0.pkg\n");
    // The old package is kept beside the new one under the ".replaced" suffix.
    EXPECT_EQ(FolderNames(game.quests()),
              (std::vector<std::string>{"Eagle.pkg", "Eagle.pkg.replaced", "Other.pkg"}));
    EXPECT_EQ(game.read("PQuest/Eagle.pkg.replaced"), oldBytes) << "the old package is kept";
    EXPECT_EQ(game.read("Tolvarin.txt"), list) << "connected under its number, nothing rewritten";
    EXPECT_EQ(game.read("Tolvarin.hst"), history);
    const CliResult listed = cli({"list", game.path()});
    EXPECT_EQ(listed.out, "1\tОрёл 2\tEagle.pkg\tyes\n2\tДругой\tOther.pkg\tyes\n");
}

TEST_F(CliTest, InstallRefusesHostileArchivesWithoutWriting) {
    std::vector<ArchiveItem> many;
    // "<=" makes `kArchiveEntryLimit + 1` entries, one more than the limit allows.
    for (int i = 0; i <= kArchiveEntryLimit; ++i)
        many.push_back({"f" + std::to_string(i), ""});
    const std::string manyArchive = work.file("many.tar");
    WriteArchive(manyArchive, "tar", many);
    const std::string bomb = work.file("bomb.zip");
    // The packed entry expands to 1 MiB more than the package limit.
    WriteDeflateBomb(bomb, "q/bomb.pkg", kArchivePackageLimit + (1 << 20), 1000);
    const std::string links = work.file("links.tar");
    WriteArchive(
        links, "tar",
        {{"up", "", ArchiveItem::Symlink, "../../.."}, {"hard.pkg", "", ArchiveItem::Hardlink, "up"}});

    const CliResult r = cli({"install", game.path(), bomb, links, manyArchive});
    EXPECT_EQ(r.status, 2);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    // ">> 20" turns the byte limit into whole MiB: a limit of 67108864 bytes would be printed as
    // 64.
    EXPECT_EQ(lines[0], "refused\tбольше предела пакета в " + std::to_string(kArchivePackageLimit >> 20) +
                            " МиБ; ничего не записано\t" + bomb + "\tq/bomb.pkg");
    EXPECT_EQ(lines[1], "ignored\tпропущен: папка, ссылка или особый файл\t" + links + "\tup");
    EXPECT_EQ(lines[2], "ignored\tпропущен: папка, ссылка или особый файл\t" + links + "\thard.pkg");
    // The earlier entries of many.tar each add a line, so the stop message is checked as the last
    // line rather than at a fixed index.
    EXPECT_EQ(lines.back(),
              "stopped\tв архиве больше 10000 записей; остальные не просмотрены\t" + manyArchive);
    // None of the three archives may leave anything in the quest folder.
    EXPECT_TRUE(FolderNames(game.quests()).empty());
}
