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

void LoadQuestList(TQuestList& quests, std::vector<QuestListFailure>* failures) {
    quests.clear();
    for (const std::string& name : os::listFiles(".", "*.pkg")) {
        // A name the connection list or the game would change is not listed (PackageName.h).
        const WStr path = os::fromUtf8(name);
        if (PackageNameFaultOf(name) != PackageNameFault::None) {
            if (failures) failures->push_back({path, QuestLoadError::Name, 0});
            continue;
        }
        auto quest = std::make_unique<TQuest>();
        quest->LoadFromPack(path);
        if (!quest->PackagePath.empty())
            quests.push_back(std::move(quest));
        else if (failures)
            failures->push_back({path, quest->LoadError, quest->LoadCode});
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
