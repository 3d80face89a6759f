#include "quest/UnreadablePackages.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/GameGuard.h"

#include <set>

std::vector<TUnreadablePackage> FindUnreadablePackages(const TQuestList& listed) {
    std::set<WStr> held;
    for (const auto& q : listed)
        if (!q->PackagePath.empty()) held.insert(q->PackagePath);
    std::vector<TUnreadablePackage> found;
    for (const std::string& name : os::listFiles(".", "*.pkg")) {
        TUnreadablePackage p;
        p.PackagePath = os::fromUtf8(name);
        if (held.count(p.PackagePath)) continue;
        // The listing's own step, and its reason.
        QuestListFailure failure{};
        if (LoadListedPackage(name, &failure)) continue;  // one added since the list was made
        p.Reason = failure.error;
        p.Code = failure.code;
        p.NameOutsideCodePage = failure.error == QuestLoadError::Name;
        try {
            p.ConnectionNumber = ConnectionListNumber(p.PackagePath);
        } catch (...) {
            // an unreadable connection list is the reason already given
        }
        found.push_back(std::move(p));
    }
    return found;
}

void DisconnectPackage(WView packagePath) {
    // A list edited by hand may name the package more than once: every entry goes in one rewrite.
    DisconnectEveryEntry(packagePath);
}

bool RemovePackage(WView packagePath, const FileRemover& remove) {
    {
        TGameFolderLock lock;  // the look at the list and the change it calls for, together
        if (IsListedInConnectionList(packagePath)) DisconnectPackage(packagePath);
    }
    return remove(os::toUtf8(packagePath));
}
