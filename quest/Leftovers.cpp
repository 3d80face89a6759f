#include "quest/Leftovers.h"

#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/GameDir.h"

namespace {

// A writer of the temporary folder's old names does not hold its files between writing them and
// using them; an hour is far longer than any save.
constexpr long kUnheldAge = 3600;

}  // namespace

void CleanUpPackageFolder(const std::string& folder) {
    os::removeLeftovers(folder, {"*.pkg.saving", "00000000.tmp"});
}

void CleanUpGameFolder() {
    os::removeLeftovers(GamePath(u""), {"Tolvarin.txt.??????", "Tolvarin.hst.??????"});
}

void CleanUpLeftovers() {
    CleanUpGameFolder();
    CleanUpPackageFolder(GamePath(u"PQuest"));
    os::removeLeftovers(os::tempFolder(), {"tlv??????", "tlvquest-??????/"}, kUnheldAge);
}
