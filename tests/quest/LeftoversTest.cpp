// The clean-up of what killed runs left: it removes only work folders it can prove Tolvarin made
// and nobody holds; the user's files that merely look like work names of this or earlier versions
// stay byte for byte and are named once on standard error.
#include "GameFolder.h"

#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/Leftovers.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The file inside a work folder that proves it Tolvarin's.
const char kMarker[] = ".tolvarin-work";

// The temporary folder of the test's own while it lives.
class TempFolderOverride {
public:
    explicit TempFolderOverride(const std::string& path) {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            testsys::setEnv(name, path);
        }
    }
    ~TempFolderOverride() {
        for (size_t i = 0; i < saved_.size(); ++i)
            saved_[i] ? testsys::setEnv(kNames[i], *saved_[i]) : testsys::unsetEnv(kNames[i]);
    }

private:
    static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP"};
    std::vector<std::optional<std::string>> saved_;
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(os::fsPath(path), ec));
}

}  // namespace

// The reproductions of the user's files the clean-up deleted (each a regular file with the user's
// bytes, in the folder where it was met), and the copies of work folders that carry no proof of
// their own. A start, a connect (the game folder) and a save, create or extract (a package's
// folder) clean these folders.
TEST(Leftovers, TheUsersLookAlikesStayAndAreNamedOnce) {
    GameFolder game;
    TempDir other, temp, outside;
    TempFolderOverride tmp(temp.path());
    const std::string quests = game.quests();
    struct Planted {
        std::string folder;
        const char* path;
        const char* bytes;
        bool named;  // one line on standard error names it
    };
    const std::vector<Planted> planted{
        {game.path(), "Tolvarin.txt.backup", "my copy of the list", true},
        {game.path(), "TOLVARIN.HST.before", "my copy of the history", true},
        {game.path(), ".tolvarin-Ab12Cd", "a file of a work name", true},
        {other.path(), ".tolvarin-backup/deep/notes.txt", "precious", true},
        {other.path(), ".tolvarin-config", "settings", true},
        {temp.path(), "tlvreport", "a report", true},
        {temp.path(), "tlvquest-photos/1.jpg", "a photo", true},
        {quests, "00000000.tmp", "my text", true},
        {quests, "Orion.pkg.saving", "my package", true},
        {quests, "Orion.pkg.saving.bak", "not of any pattern", false},
    };
    const int64_t old = static_cast<int64_t>(std::time(nullptr)) - 2 * 3600;
    for (const Planted& p : planted) {
        const std::string path = p.folder + "/" + p.path;
        fs::create_directories(os::fsPath(path).parent_path());
        std::ofstream(os::fsPath(path), std::ios::binary) << p.bytes;
        // Older than any age an earlier version waited for.
        ASSERT_TRUE(testsys::setModifiedTime(path, old));
        ASSERT_TRUE(testsys::setModifiedTime(p.folder + "/" + fs::path(p.path).begin()->string(), old));
    }

    // A work folder copied elsewhere: its marker names the folder it was made as.
    const std::string original = testsys::leaveWorkFolder(other.path(), {{"Orion.pkg", "half"}});
    ASSERT_FALSE(original.empty());
    const std::string copy = quests + "/.tolvarin-Copy01";
    fs::copy(os::fsPath(original), os::fsPath(copy), fs::copy_options::recursive);
    const std::string copiedAway = game.path() + "/" + fs::path(original).filename().string();
    fs::copy(os::fsPath(original), os::fsPath(copiedAway), fs::copy_options::recursive);
    // A work folder whose marker is a link to the marker it had.
    const std::string linked = testsys::leaveWorkFolder(quests, {{"Vega.pkg", "half"}});
    ASSERT_FALSE(linked.empty());
    std::error_code moved;
    fs::rename(os::fsPath(linked + "/" + kMarker), os::fsPath(outside.file("marker")), moved);
    EXPECT_FALSE(moved) << "a work folder holds its marker";
    const bool links = testsys::symlinkTo(outside.file("marker"), linked + "/" + kMarker);
    // Killed writers' folders, proven: they go. A live writer's: it stays.
    const std::string killed = testsys::leaveWorkFolder(quests, {{"Nova.pkg", "half"}});
    const std::string killedInGame = testsys::leaveWorkFolder(game.path());
    const std::string killedInTemp = testsys::leaveWorkFolder(temp.path(), {{"a.jpg", "half"}});
    ASSERT_FALSE(killed.empty() || killedInGame.empty() || killedInTemp.empty());
    os::WorkFolder live;
    ASSERT_TRUE(live.create(quests));
    std::ofstream(os::fsPath(live.path() + "/Live.pkg"), std::ios::binary) << "writing";

    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        CleanUpLeftovers(game);
        CleanUpGameFolder(game);
        CleanUpPackageFolder(other.path());
        CleanUpPackageFolder(quests);
    }
    const std::string log = testing::internal::GetCapturedStderr();

    for (const Planted& p : planted) {
        const std::string path = p.folder + "/" + p.path;
        EXPECT_EQ(TempDir::read(path), p.bytes) << path;
        const std::string top = p.folder + "/" + fs::path(p.path).begin()->string();
        EXPECT_EQ(count(log, top + "\n"), p.named ? 1u : 0u) << top << " in\n" << log;
    }
    EXPECT_EQ(TempDir::read(copy + "/Orion.pkg"), "half");
    EXPECT_EQ(TempDir::read(copiedAway + "/Orion.pkg"), "half");
    EXPECT_EQ(count(log, copy + "\n"), 1u) << log;
    EXPECT_EQ(count(log, copiedAway + "\n"), 1u) << log;
    if (links) {
        EXPECT_EQ(TempDir::read(linked + "/Vega.pkg"), "half") << "a marker that is a link proves nothing";
        EXPECT_EQ(count(log, linked + "\n"), 1u) << log;
    }
    EXPECT_EQ(TempDir::read(outside.file("marker")).empty(), false);

    EXPECT_FALSE(exists(original)) << "the folder the copies were made of was a killed writer's";
    EXPECT_FALSE(exists(killed));
    EXPECT_FALSE(exists(killedInGame));
    EXPECT_FALSE(exists(killedInTemp));
    EXPECT_EQ(TempDir::read(live.path() + "/Live.pkg"), "writing");
    for (const std::string& gone : {original, killed, killedInGame, killedInTemp, live.path()})
        EXPECT_EQ(count(log, gone), 0u) << gone << " in\n" << log;
}

// Inside a proven leftover the clean-up removes files and links (as names, never what they lead to)
// and the work folders of nested writers that it proves in turn; a folder it cannot prove stays,
// and so does the leftover that holds it.
TEST(Leftovers, InsideALeftoverOnlyWhatIsProvenGoes) {
    GameFolder game;
    TempDir outside;
    const std::string kept = outside.write("kept.txt", "the user's");
    const std::string nested = testsys::leaveWorkFolder(game.quests(), {{"a.txt", "half"}});
    ASSERT_FALSE(nested.empty());
    const std::string inner = testsys::leaveWorkFolder(nested, {{"b.txt", "half"}});
    ASSERT_FALSE(inner.empty());
    testsys::symlinkTo(kept, nested + "/link");
    testsys::symlinkTo(outside.path(), nested + "/folderLink");
    CleanUpPackageFolder(game.quests());
    EXPECT_FALSE(exists(nested));
    EXPECT_EQ(TempDir::read(kept), "the user's");

    const std::string holding = testsys::leaveWorkFolder(game.quests(), {{"a.txt", "half"}});
    ASSERT_FALSE(holding.empty());
    fs::create_directories(os::fsPath(holding + "/plain/deep"));
    std::ofstream(os::fsPath(holding + "/plain/deep/c.txt")) << "not proven";
    testing::internal::CaptureStderr();
    CleanUpPackageFolder(game.quests());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(TempDir::read(holding + "/plain/deep/c.txt"), "not proven");
    EXPECT_FALSE(exists(holding + "/a.txt"));
    EXPECT_TRUE(exists(holding + "/" + kMarker)) << "still provably a leftover, for a later clean-up";
}
