// Archives as a download holds them, installed as the main window installs them: every package
// entry extracted into a work file of a game folder's quest folder, checked and installed. Nothing
// may appear outside the quest folder, no work folder may stay, every installed file carries the
// last part of an entry's name, and no entry is handed over beyond the limits.
#include "FuzzSupport.h"

#include "platform/CodePage.h"
#include "quest/QuestArchive.h"
#include "quest/QuestInstall.h"
#include "quest/QuestList.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A game folder of the run's own, emptied after each input and removed at exit (its path is never
// destroyed, so that the removal at exit can still read it).
const std::string& gameFolder() {
    static const std::string* path = [] {
        std::string templ = (fs::temp_directory_path() / "tolvarin-fuzz-archive-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        fs::create_directory(templ + "/PQuest");
        auto* kept = new std::string(templ);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(gameFolder(), ec);
        });
        return kept;
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemFile file("archive");
    const std::string& path = file.Set(data, size);
    const TGameFolder game(gameFolder());
    TQuestList quests;
    const FileRemover remove = [](const std::string& p) {
        std::error_code ec;
        return fs::remove(p, ec);
    };
    try {
        const TArchiveRead read = ReadArchive(game, path, [&](const TArchiveEntry& entry, const std::string& work) {
            FUZZ_CHECK(entry.Kind == ArchiveEntryKind::Package, "an entry that is no package handed over");
            FUZZ_CHECK(entry.FileName.find_first_of("/\\") == std::string::npos, "a file name with a folder in it");
            FUZZ_CHECK(work.rfind(game.Quests() + "/", 0) == 0, "a work file outside the quest folder");
            std::error_code ec;
            FUZZ_CHECK(static_cast<int64_t>(fs::file_size(work, ec)) <= kArchivePackageLimit && !ec,
                       "a package beyond the limit handed over");
            const TInstallCheck check = CheckInstallAs(game, work, entry.FileName, quests);
            if (check.Refusal == InstallRefusal::None && (check.Existing.empty() || !check.UpdateOf.empty())) {
                try {
                    InstallIntoList(game, check, quests, remove);
                } catch (const ErrorQX&) {
                }
            }
        });
        FUZZ_CHECK(read.Entries.size() <= static_cast<size_t>(kArchiveEntryLimit), "more entries than the bound");
    } catch (const ErrorQX&) {
    }
    quests.clear();
    // Only the quest folder, holding only packages: nothing written elsewhere, no work folder left.
    for (const auto& e : fs::directory_iterator(game.Path()))
        FUZZ_CHECK(e.path().filename() == "PQuest", "a file outside the quest folder: " + e.path().string());
    for (const auto& e : fs::directory_iterator(game.Quests())) {
        FUZZ_CHECK(e.is_regular_file() && e.path().extension() == ".pkg", "left in the quest folder: " + e.path().string());
        fs::remove(e.path());
    }
    return 0;
}
