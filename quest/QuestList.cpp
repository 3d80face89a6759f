#include "quest/QuestList.h"

#include "quest/Connection.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/PackageName.h"

std::string QuestSortKey(WView packagePath) {
    std::string key = os::toCodePage(packagePath);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::unique_ptr<TQuest> LoadListedPackage(const std::string& name, QuestListFailure* failure) {
    // A name the connection list or the game would change is not listed (PackageName.h).
    const WStr path = os::fromUtf8(name);
    if (PackageNameFaultOf(name) != PackageNameFault::None) {
        if (failure) *failure = {path, QuestLoadError::Name, 0};
        return nullptr;
    }
    auto quest = std::make_unique<TQuest>();
    quest->LoadFromPack(path);
    if (!quest->PackagePath.empty()) return quest;
    if (failure) *failure = {path, quest->LoadError, quest->LoadCode};
    return nullptr;
}

void LoadQuestList(TQuestList& quests, std::vector<QuestListFailure>* failures) {
    quests.clear();
    for (const std::string& name : os::listFiles(".", "*.pkg")) {
        QuestListFailure failure{};
        if (auto quest = LoadListedPackage(name, &failure))
            quests.push_back(std::move(quest));
        else if (failures)
            failures->push_back(std::move(failure));
    }
    // An exchange sort, as the list has always been sorted: packages whose keys are equal keep the
    // order this sort gives them.
    std::vector<std::string> keys;
    keys.reserve(quests.size());
    for (const auto& q : quests)
        keys.push_back(QuestSortKey(q->PackagePath));
    for (size_t i = 0; i + 1 < quests.size(); ++i) {
        for (size_t j = i + 1; j < quests.size(); ++j) {
            // std::string compares char_traits<char>::lt, which orders as unsigned char.
            if (keys[i].compare(keys[j]) > 0) {
                std::swap(quests[i], quests[j]);
                std::swap(keys[i], keys[j]);
            }
        }
    }
}

void DeleteQuest(TQuestList& quests, size_t index) {
    if (index >= quests.size()) return;
    TQuest& quest = *quests[index];
    // The connection list never keeps an entry for a package that is gone.
    if (quest.Connected) ConnectQuest(quest, false);
    const WStr path = quest.PackagePath;
    quests.erase(quests.begin() + static_cast<std::ptrdiff_t>(index));  // closes its package
    if (!path.empty()) os::deleteFile(os::toUtf8(path));
}

bool TrashQuest(TQuestList& quests, size_t index, const FileRemover& remove) {
    if (index >= quests.size()) return true;
    TQuest& quest = *quests[index];
    const bool wasConnected = quest.Connected;
    if (wasConnected) ConnectQuest(quest, false);  // when this raises, nothing else has changed
    const WStr path = quest.PackagePath;
    if (path.empty()) {
        quests.erase(quests.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    quest.Package.reset();  // the package is closed before its file moves
    if (remove(os::toUtf8(path))) {
        quests.erase(quests.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    quest.Clear();
    quest.LoadFromPack(path);
    if (quest.PackagePath.empty()) {
        quests.erase(quests.begin() + static_cast<std::ptrdiff_t>(index));  // no longer readable
    } else if (wasConnected) {
        ConnectQuest(quest, true);  // its old number, from the history
    }
    return false;
}

size_t InsertQuestSorted(TQuestList& quests, std::unique_ptr<TQuest> quest) {
    const std::string key = QuestSortKey(quest->PackagePath);
    size_t at = 0;
    while (at < quests.size() && QuestSortKey(quests[at]->PackagePath).compare(key) <= 0)
        ++at;
    quests.insert(quests.begin() + static_cast<std::ptrdiff_t>(at), std::move(quest));
    return at;
}

void RefreshConnectedFlags(TQuestList& quests) {
    for (auto& q : quests)
        if (!q->PackagePath.empty()) q->Connected = IsListedInConnectionList(q->PackagePath);
}
