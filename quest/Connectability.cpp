/*
 * Decides whether one quest or a selection may be connected, and gives the language key of the
 * reason when it may not. The one-quest check tests, in order, whether the quest is already
 * connected, whether its last load failed, its package name (through the shared nameRefusal), and
 * its logic. The selection check runs the one-quest check on each quest and keeps the earliest
 * refusal in kPrecedence, so the answer does not depend on the order of the rows.
 */
#include "quest/Connectability.h"

#include "quest/PackageName.h"
#include "quest/Quest.h"

#include <algorithm>
#include <iterator>

namespace {

// A record whose last load failed: the load clears it and leaves it without a package path.
bool loadFailed(const TQuest& quest) {
    return quest.PackagePath.empty() && quest.LoadError != QuestLoadError::None;
}

// The refusals of quests that are not connected, the one to fix first first.
constexpr ConnectRefusal kPrecedence[] = {ConnectRefusal::NoPackage, ConnectRefusal::Unreadable,
                                          ConnectRefusal::Name, ConnectRefusal::NoLogic};

// The name's refusal, for a name as a record holds it or as the file system gives it.
template <typename Name> ConnectRefusal nameRefusal(const Name& name) {
    // An empty name is a missing package; it is never checked for faults.
    if (name.empty()) return ConnectRefusal::NoPackage;
    return PackageNameFaultOf(name) == PackageNameFault::None ? ConnectRefusal::None : ConnectRefusal::Name;
}

}  // namespace

ConnectRefusal PackageNameRefusal(WView packagePath) {
    return nameRefusal(packagePath);
}

ConnectRefusal PackageNameRefusal(const std::string& fileName) {
    return nameRefusal(fileName);
}

ConnectRefusal ConnectRefusalOf(const TQuest& quest) {
    if (quest.Connected) return ConnectRefusal::Connected;
    if (loadFailed(quest)) return ConnectRefusal::Unreadable;
    if (const ConnectRefusal name = PackageNameRefusal(WView(quest.PackagePath));
        name != ConnectRefusal::None)
        return name;
    if (quest.Logic.Len == 0) return ConnectRefusal::NoLogic;
    return ConnectRefusal::None;
}

ConnectRefusal ConnectRefusalOf(const std::vector<const TQuest*>& quests) {
    if (quests.empty()) return ConnectRefusal::NoQuest;
    // One past the end means nothing is refused yet. It is only read when some quest is
    // unconnected, and every refusal the one-quest check gives besides None and Connected is in
    // kPrecedence.
    size_t first = std::size(kPrecedence);
    bool allConnected = true;
    for (const TQuest* q : quests) {
        const ConnectRefusal r = ConnectRefusalOf(*q);
        // One connectable quest settles it, so the remaining quests are not checked.
        if (r == ConnectRefusal::None) return r;
        if (r == ConnectRefusal::Connected) continue;
        allConnected = false;
        const auto* at = std::find(std::begin(kPrecedence), std::end(kPrecedence), r);
        // For example, NoLogic (index 3) followed by Name (index 2) leaves first at 2, so the
        // answer is Name.
        first = std::min(first, static_cast<size_t>(at - std::begin(kPrecedence)));
    }
    return allConnected ? ConnectRefusal::Connected : kPrecedence[first];
}

const char16_t* ConnectRefusalKey(ConnectRefusal refusal) {
    switch (refusal) {
    case ConnectRefusal::None:
        return u"";
    case ConnectRefusal::NoQuest:
        return u"Tip.NoQuest";
    case ConnectRefusal::NoPackage:
        return u"Connect.NoPackage";
    case ConnectRefusal::Unreadable:
        return u"Connect.Unreadable";
    case ConnectRefusal::Name:
        return u"Connect.Name";
    case ConnectRefusal::NoLogic:
        return u"Connect.NoLogic";
    case ConnectRefusal::Connected:
        return u"Connect.Connected";
    case ConnectRefusal::ReadOnly:
        return u"ListState.ReadOnly";
    }
    // Reached only for a value outside the listed enumerators.
    return u"";
}
