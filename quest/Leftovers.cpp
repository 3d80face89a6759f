#include "quest/Leftovers.h"

#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace {

// The fixed work-file names of earlier versions, by the folder they were used in.
const std::vector<std::string> kGameFolderNames{"Tolvarin.txt.??????", "Tolvarin.hst.??????"};
const std::vector<std::string> kPackageFolderNames{"*.pkg.saving", "00000000.tmp"};
const std::vector<std::string> kTempFolderNames{"tlv??????", "tlvquest-??????"};

// Names path on standard error, once a run.
void leftAlone(const std::string& path) {
    static std::mutex guard;
    static std::set<std::string> named;
    const std::lock_guard<std::mutex> lock(guard);
    if (!named.insert(path).second) return;
    std::fprintf(stderr, "tolvarin: left alone, not provably a leftover of Tolvarin: %s\n", path.c_str());
    std::fflush(stderr);
}

// Removes the proven leftovers in folder and names what stays there of a work name or one of the
// old names.
void cleanUp(const std::string& folder, const std::vector<std::string>& oldNames) {
    std::vector<std::string> unproven;
    os::removeLeftovers(folder, &unproven);
    for (const std::string& path : unproven)
        leftAlone(path);
    const std::string native = os::nativePath(folder.empty() ? std::string(".") : folder);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(os::fsPath(native), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = os::fromFsPath(it->path().filename());
        for (const std::string& pattern : oldNames) {
            if (!os::matchPattern(name, pattern)) continue;
            leftAlone(native == "." ? name : native + (native.back() == '/' ? "" : "/") + name);
            break;
        }
    }
}

}  // namespace

void CleanUpPackageFolder(const std::string& folder) {
    cleanUp(folder, kPackageFolderNames);
}

void CleanUpGameFolder(const TGameFolder& game) {
    cleanUp(game.File(u""), kGameFolderNames);
}

void CleanUpLeftovers(const TGameFolder& game) {
    CleanUpGameFolder(game);
    CleanUpPackageFolder(game.Quests());
    cleanUp(os::tempFolder(), kTempFolderNames);
}
