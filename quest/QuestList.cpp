#include "quest/QuestList.h"

#include "quest/Connection.h"

#include "base/OnCores.h"
#include "platform/CodePage.h"
#include "platform/Limits.h"
#include "platform/Path.h"
#include "quest/PackageName.h"

#include <algorithm>
#include <cerrno>
#include <exception>

std::string QuestSortKey(WView packagePath) {
    std::string key = os::toCodePage(packagePath);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::unique_ptr<TQuest> LoadListedPackage(const TGameFolder& game, const std::string& name,
                                          QuestListFailure* failure, const TQuestLoadSources* sources) {
    // A name the connection list or the game would change is not listed (PackageName.h).
    const WStr path = os::fromUtf8(name);
    if (PackageNameFaultOf(name) != PackageNameFault::None) {
        if (failure) *failure = {path, QuestLoadError::Name, 0};
        return nullptr;
    }
    auto quest = std::make_unique<TQuest>(game);
    if (sources)
        quest->LoadFromPack(path, *sources);
    else
        quest->LoadFromPack(path);
    if (!quest->PackagePath.empty()) return quest;
    if (failure) *failure = {path, quest->LoadError, quest->LoadCode};
    return nullptr;
}

TListingSources::TListingSources(const TGameFolder& game) : gamePictures_(game) {
    try {
        listed_ = ReadConnectionListKeys(game);
    } catch (...) {
        error_ = std::current_exception();
    }
    sources_.IsConnected = [this](WView packagePath) {
        if (error_) std::rethrow_exception(error_);
        return listed_.Contains(packagePath);
    };
    sources_.KeepPictureBytes = false;
    sources_.GamePictureSizes = &gamePictures_;
}

void LoadQuestList(const TGameFolder& game, TQuestList& quests, std::vector<QuestListFailure>* failures) {
    quests.clear();
    const TListingSources sources(game);
    const std::vector<std::string> names = os::listFiles(game.Quests(), "*.pkg");
    // Each package loads on its own, so the work is shared among the cores; the outcomes are kept
    // by position and gathered in name order afterwards.
    std::vector<std::unique_ptr<TQuest>> loaded(names.size());
    std::vector<QuestListFailure> failed(names.size());
    RunOnCores(names.size(), [&](size_t i) {
        loaded[i] = LoadListedPackage(game, names[i], &failed[i], &sources.Sources());
    });

    std::vector<std::pair<std::string, std::unique_ptr<TQuest>>> keyed;
    keyed.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (loaded[i])
            keyed.emplace_back(QuestSortKey(loaded[i]->PackagePath), std::move(loaded[i]));
        else if (failures)
            failures->push_back(std::move(failed[i]));
    }
    // Ascending keys (std::string compares as unsigned char); packages whose keys are equal, whose
    // names differ only in letter case, keep the order of their names.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    quests.reserve(keyed.size());
    for (auto& item : keyed)
        quests.push_back(std::move(item.second));
}

int32_t CountOpenFileLimitFailures(const std::vector<QuestListFailure>& failures) {
    int32_t n = 0;
    for (const QuestListFailure& f : failures)
        n += f.error == QuestLoadError::Package && (f.code == EMFILE || f.code == ENFILE);
    return n;
}

std::string NotListedForOpenFileLimitText(int32_t count) {
    const long limit = os::openFileLimit();
    return std::to_string(count) + (count == 1 ? " quest was" : " quests were") +
           " not listed: the system lets the program hold only " +
           (limit > 0 ? std::to_string(limit) + " files" : std::string("so many files")) +
           " open at once, and each listed quest keeps its package open. Raise the limit of open files "
           "(ulimit -n) and start again.";
}

void DeleteQuest(TQuestList& quests, size_t index) {
    if (index >= quests.size()) return;
    TQuest& quest = *quests[index];
    const TGameFolder game = quest.Game;
    // The connection list never keeps an entry for a package that is gone.
    if (quest.Connected) ConnectQuest(quest, false);
    const WStr path = quest.PackagePath;
    quests.erase(quests.begin() + static_cast<std::ptrdiff_t>(index));  // closes its package
    if (!path.empty()) os::deleteFile(game.Package(path));
}

bool TrashQuest(TQuestList& quests, size_t index, const FileRemover& remove, int* cause) {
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
    if (remove(quest.Game.Package(path))) {
        quests.erase(quests.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    if (cause) *cause = os::lastError();  // before the reload sets its own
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
        if (!q->PackagePath.empty()) q->Connected = IsListedInConnectionList(q->Game, q->PackagePath);
}
