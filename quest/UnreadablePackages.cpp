#include "quest/UnreadablePackages.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/GameGuard.h"

#include <set>

std::vector<TUnreadablePackage> FindUnreadablePackages(const TGameFolder& game, const TQuestList& listed) {
    std::set<WStr> held;
    for (const auto& q : listed)
        if (!q->PackagePath.empty()) held.insert(q->PackagePath);
    std::vector<TUnreadablePackage> found;
    for (const std::string& name : os::listFiles(game.Quests(), "*.pkg")) {
        TUnreadablePackage p;
        p.PackagePath = os::fromUtf8(name);
        if (held.count(p.PackagePath)) continue;
        // The listing's own step, and its reason.
        QuestListFailure failure{};
        if (LoadListedPackage(game, name, &failure)) continue;  // one added since the list was made
        p.Reason = failure.error;
        p.Code = failure.code;
        p.NameOutsideCodePage = failure.error == QuestLoadError::Name;
        try {
            p.ConnectionNumber = ConnectionListNumber(game, p.PackagePath);
        } catch (...) {
            // an unreadable connection list is the reason already given
        }
        found.push_back(std::move(p));
    }
    return found;
}

void DisconnectPackage(const TGameFolder& game, WView packagePath) {
    // A list edited by hand may name the package more than once: every entry goes in one rewrite.
    DisconnectEveryEntry(game, packagePath);
}

bool RemovePackage(const TGameFolder& game, WView packagePath, const FileRemover& remove) {
    {
        TGameFolderLock lock(game);  // the look at the list and the change it calls for, together
        if (IsListedInConnectionList(game, packagePath)) DisconnectPackage(game, packagePath);
    }
    return remove(game.Package(packagePath));
}
