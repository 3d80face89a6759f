#include "quest/Connection.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "quest/Connectability.h"
#include "quest/ConnectionBackup.h"
#include "quest/GameGuard.h"
#include "quest/LangTable.h"
#include "quest/Leftovers.h"
#include "quest/Quest.h"
#include "quest/QuestList.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Nothing the program takes from the connection files lies in a block, so an include header
// ("Name = file {") is read as the block it opens and no file is read for it: a rewrite then keeps
// the header line as it is, and never copies another file's content into the list.
void loadIfExists(TBlockParQX& tree, const std::string& file, bool keepComments) {
    if (os::fileExists(file)) LoadConnectionFile(tree, file, keepComments);
}

// The comment that marks a history entry whose connection is not complete yet: the history is
// written first, with the mark, then the list, then the history again without it. A mark found
// later comes from a connection cut short (a kill, a failed write of the list): the entry stands
// when the list holds it, and goes when the list does not, so that the next connection is made
// exactly as if the failed one had never started or had ended.
const char16_t* const kPending = u" // connecting";

// Settles every marked history entry against the list.
void settlePending(TBlockParQX& hist, const TBlockParQX& list) {
    for (TBlockParElQX* e = hist.FirstEl; e;) {
        TBlockParElQX* const next = e->NextEl;
        if (e->Kind == TBlockParElQX::KindPar && e->ElComment == kPending) {
            bool listed = false;
            for (int32_t k = 0; k < list.Par_Count() && !listed; ++k)
                listed = IsIntQX(list.Par_GetName(k)) &&
                         StrToIntQX(list.Par_GetName(k)) == StrToIntQX(e->ElName) &&
                         PathKey(list.Par_Get(k)) == PathKey(e->ElValue);
            if (listed)
                e->ElComment.clear();
            else
                hist.El_Delete(e);
        }
        e = next;
    }
}

}  // namespace

void LoadConnectionFile(TBlockParQX& tree, const std::string& file, bool keepComments) {
    try {
        tree.LoadFromFile(file, keepComments, IncludeQX::Forbid);
    } catch (const TBlockParDepthErrorQX&) {
        RaiseQX("Cannot read " + file + ": blocks are nested deeper than " +
                std::to_string(TBlockParQX::MaxDepth) + " levels");
    }
}

WStr PathKey(WView path) {
    return TrimQX(os::fromCodePage(QuestSortKey(path)));
}

void SaveTreeReplacing(const TGameFolder& game, const TBlockParQX& tree, const std::string& fileName,
                       bool keepCopy) {
    TBufQX buf;
    tree.SaveToBuf(buf, true);
    // An existing file of another letter case is the one the game reads: replace that one.
    const std::string existing = os::findCaseInsensitive(fileName);
    // A wrong rewrite can be undone.
    if (keepCopy) BackupConnectionFile(game, existing.empty() ? fileName : existing, &buf);
    WriteFileReplacing(existing.empty() ? fileName : existing,
                       [&buf](const std::string& temp) { buf.SaveToFile(temp); });
}

namespace {

// The two connection files in memory, indexed by what the connection rules look up, so that one
// connection costs the same whatever the files' length. A batch works on one such state: the
// files are read once, every quest is applied in turn as ConnectQuest applies it to fresh copies
// of the files, and the files are written once.
class ConnectionFiles {
public:
    explicit ConnectionFiles(const TGameFolder& game)
        : game(game), listFile(game.ConnectionList()), histFile(game.ConnectionHistory()) {}
    const TGameFolder& game;
    const std::string listFile;
    const std::string histFile;
    TBlockParQX list{false}, hist{false};

    // Reads both files (a missing one is empty) and settles marks of a connection cut short.
    void Read() {
        list.Clear();
        hist.Clear();
        loadIfExists(list, listFile, true);
        loadIfExists(hist, histFile, true);
        settlePending(hist, list);
        added_ = 0;
        Index();
    }

    // The history with every connection of the batch marked, the list, the history without the
    // marks (see kPending).
    void Write() {
        std::vector<TBlockParElQX*> marked;
        for (TBlockParElQX* e = hist.LastEl; e && marked.size() < added_; e = e->PrevEl)
            if (e->Kind == TBlockParElQX::KindPar) marked.push_back(e);
        for (TBlockParElQX* e : marked)
            e->ElComment = kPending;
        SaveTreeReplacing(game, hist, histFile);
        SaveTreeReplacing(game, list, listFile);
        if (!marked.empty()) {
            for (TBlockParElQX* e : marked)
                e->ElComment.clear();
            // Only the marks go: the history as it was before this change is kept already.
            SaveTreeReplacing(game, hist, histFile, false);
        }
        added_ = 0;
    }

    // The trees as the next ConnectQuest reads them back from the files written now. Reading the
    // writer's text gives the tree written but for a comment line's leading blanks (dropped) and a
    // text under three bytes (nothing); once read back, a tree keeps its form through connections,
    // which add and remove parameters only, unless it shrinks to such a text. A text that starts
    // like a UTF-16 mark reads as another tree altogether: then the files are written and read
    // for real, as the one-by-one sequence does, so that the marks of a cut-short batch stay exact.
    void ReadBack() {
        if (startsLikeWide(list) || startsLikeWide(hist)) {
            Write();
            Read();
            readBack_ = true;
            return;
        }
        if (readBack_ && !tiny(list) && !tiny(hist)) return;
        reparse(list);
        reparse(hist);
        Index();
        readBack_ = true;
    }

    // True when the list has a numbered entry for the package path.
    bool Listed(WView packagePath) const {
        const auto it = listed_.find(PathKey(packagePath));
        return it != listed_.end() && !it->second.empty();
    }

    // One connection or disconnection, as ConnectQuest makes it on the files.
    void Apply(WView packagePath, bool connect) {
        int32_t next = 10000;
        if (next_) next = std::max(10000, StrToIntQX(next_->ElValue));
        const WStr key = PathKey(packagePath);

        std::deque<TBlockParElQX*>* listed = nullptr;
        if (auto it = listed_.find(key); it != listed_.end() && !it->second.empty()) listed = &it->second;

        bool reuse = false;
        int32_t histNumber = 0;
        if (auto it = histByKey_.find(key); it != histByKey_.end()) {
            histNumber = it->second.number;
            // The old number is refused when it was given to another package later on, or when
            // the list uses it now.
            reuse = histByNumber_[histNumber] == it->second.pos && numbersInList_[histNumber] == 0;
        }

        if (connect) {
            if (listed) return;
            const int32_t number = reuse ? histNumber : next;
            const WStr nextText = IntToDecQX(reuse ? std::max(histNumber + 1, next) : next + 1);
            if (next_)
                next_->ElValue = nextText;
            else
                next_ = list.Par_Add(u"Next", nextText);
            indexListed(list.Par_Add(IntToDecQX(number), packagePath), key);
            indexHistory(hist.Par_Add(IntToDecQX(number), packagePath), key);
            ++added_;
        } else if (listed) {
            TBlockParElQX* el = listed->front();
            listed->pop_front();
            --numbersInList_[StrToIntQX(el->ElName)];
            list.El_Delete(el);
        }
    }

private:
    struct Last {
        int64_t pos;
        int32_t number;
    };
    std::unordered_map<WStr, std::deque<TBlockParElQX*>> listed_;  // numbered entries by key, in order
    std::unordered_map<int32_t, int32_t> numbersInList_;            // numbered entries by number
    std::unordered_map<WStr, Last> histByKey_;                      // the most recent entry of a key
    std::unordered_map<int32_t, int64_t> histByNumber_;             // the most recent entry of a number
    int64_t histCount_ = 0;
    TBlockParElQX* next_ = nullptr;  // the first "Next"
    size_t added_ = 0;               // history entries added since the files were last written
    bool readBack_ = false;          // the trees are in the form reading the writer's text gives

    void Index() {
        listed_.clear();
        numbersInList_.clear();
        histByKey_.clear();
        histByNumber_.clear();
        histCount_ = 0;
        next_ = nullptr;
        for (TBlockParElQX* e = list.FirstEl; e; e = e->NextEl) {
            if (e->Kind != TBlockParElQX::KindPar) continue;
            if (!next_ && e->ElName == u"Next") next_ = e;
            if (IsIntQX(e->ElName)) indexListed(e, PathKey(e->ElValue));
        }
        for (TBlockParElQX* e = hist.FirstEl; e; e = e->NextEl)
            if (e->Kind == TBlockParElQX::KindPar) indexHistory(e, PathKey(e->ElValue));
    }
    void indexListed(TBlockParElQX* e, const WStr& key) {
        listed_[key].push_back(e);
        ++numbersInList_[StrToIntQX(e->ElName)];
    }
    void indexHistory(TBlockParElQX* e, const WStr& key) {
        const int32_t number = StrToIntQX(e->ElName);
        histByKey_[key] = {histCount_, number};
        histByNumber_[number] = histCount_;
        ++histCount_;
    }

    // True when the writer's 8-bit text of the tree starts with the bytes FF FE, which reading
    // takes for a UTF-16 mark.
    static bool startsLikeWide(const TBlockParQX& tree) {
        const TBlockParElQX* first = tree.FirstEl;
        if (!first) return false;
        const WView head = first->Kind == TBlockParElQX::KindComment ? WView(first->ElComment) : WView(first->ElName);
        const std::string bytes = os::toCodePage(head.substr(0, 2));
        return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE;
    }
    static bool tiny(const TBlockParQX& tree) { return tree.Par_Count() == 0 && tree.ElCount <= 2; }
    static void reparse(TBlockParQX& tree) {
        TBufQX buf;
        tree.SaveToBuf(buf, true);
        tree.Clear();
        buf.PointerSet(0);
        tree.LoadFromBuf(buf, true, IncludeQX::Forbid);
    }
};

// Connects or disconnects each quest in turn, in the direction given with it, on one reading of
// the files and writes them once; disconnecting every entry takes each package out as often as the
// list names it. The quests' flags are set by the caller. The game folder's lock is held from the
// reading to the last write.
void changeConnections(const TGameFolder& game, const std::vector<ConnectionChange>& changes,
                       bool everyEntry = false) {
    TGameFolderLock lock(game);
    RequireWritableConnectionFiles(game);
    CleanUpGameFolder(game);
    ConnectionFiles files(game);
    files.Read();
    bool first = true;
    for (const auto& [quest, connect] : changes) {
        do {
            // Each later change sees the files as the one before wrote them.
            if (!first) files.ReadBack();
            first = false;
            files.Apply(quest->PackagePath, connect);
        } while (everyEntry && files.Listed(quest->PackagePath));
    }
    files.Write();
}

}  // namespace

void ConnectQuest(TQuest& quest, bool connect) {
    ConnectQuests({&quest}, connect);
}

void ConnectQuests(const std::vector<TQuest*>& quests, bool connect) {
    std::vector<ConnectionChange> changes;
    changes.reserve(quests.size());
    for (TQuest* q : quests)
        changes.emplace_back(q, connect);
    ConnectQuests(changes);
}

void ConnectQuests(const std::vector<ConnectionChange>& changes) {
    std::vector<ConnectionChange> made;
    for (const auto& [q, connect] : changes) {
        // A quest shown as connected is listed again when the list lost it meanwhile.
        const ConnectRefusal refusal = connect ? ConnectRefusalOf(*q) : ConnectRefusal::None;
        if (refusal == ConnectRefusal::None || refusal == ConnectRefusal::Connected) made.emplace_back(q, connect);
    }
    if (made.empty()) return;
    const TGameFolder& game = made.front().first->Game;
    try {
        changeConnections(game, made);
    } catch (...) {
        // The rows show what the files say, whatever part of the change was made.
        try {
            const TConnectionListKeys listed = ReadConnectionListKeys(game);
            for (const auto& change : made)
                change.first->Connected = listed.Contains(change.first->PackagePath);
        } catch (...) {
        }
        throw;
    }
    for (const auto& [q, connect] : made)
        q->Connected = connect;
}

void ToggleConnections(const std::vector<TQuest*>& quests) {
    std::vector<ConnectionChange> changes;
    changes.reserve(quests.size());
    for (TQuest* q : quests)
        changes.emplace_back(q, !q->Connected);
    ConnectQuests(changes);
}

void DisconnectEveryEntry(const TGameFolder& game, WView packagePath) {
    TQuest quest(game);
    quest.PackagePath = WStr(packagePath);
    changeConnections(game, {{&quest, false}}, true);
}

namespace {
// The connection files as they lie on disk, the list first.
struct ConnectionFileOnDisk {
    std::string path;        // "" when missing
    const char16_t* refusal;  // the language key of the refusal to change it
};
std::vector<ConnectionFileOnDisk> connectionFilesOnDisk(const TGameFolder& game) {
    return {{os::findCaseInsensitive(game.ConnectionList()), u"Refusal.ConnectionList"},
            {os::findCaseInsensitive(game.ConnectionHistory()), u"Refusal.ConnectionHistory"}};
}

// The first connection file on disk that may not be written.
std::optional<ConnectionFileOnDisk> readOnlyConnectionFile(const TGameFolder& game) {
    for (const ConnectionFileOnDisk& f : connectionFilesOnDisk(game))
        if (!f.path.empty() && os::fileReadOnly(f.path)) return f;
    return std::nullopt;
}
}  // namespace

void RequireWritableConnectionFiles(const TGameFolder& game) {
    // A list or history the user made read-only is left as it is, before anything changes.
    if (const auto f = readOnlyConnectionFile(game)) RaiseQX(LangTextOf(f->refusal, {f->path}));
}

std::string ReadOnlyConnectionFile(const TGameFolder& game) {
    const auto f = readOnlyConnectionFile(game);
    return f ? f->path : std::string();
}

TConnectionListKeys ReadConnectionListKeys(const TGameFolder& game) {
    TConnectionListKeys keys;
    const std::string listFile = game.ConnectionList();
    if (game.Empty() || !os::fileExists(listFile)) return keys;
    TBlockParQX list(false);
    LoadConnectionFile(list, listFile, false);
    for (const TBlockParElQX* e = list.FirstEl; e; e = e->NextEl)
        if (e->Kind == TBlockParElQX::KindPar && IsIntQX(e->ElName))
            keys.Numbers_.emplace(PathKey(e->ElValue), WStr(e->ElName));  // the first one stays
    return keys;
}

WStr TConnectionListKeys::Number(WView packagePath) const {
    const auto it = Numbers_.find(PathKey(packagePath));
    return it == Numbers_.end() ? WStr() : it->second;
}

bool IsListedInConnectionList(const TGameFolder& game, WView packagePath) {
    return ReadConnectionListKeys(game).Contains(packagePath);
}

WStr ConnectionListNumber(const TGameFolder& game, WView packagePath) {
    return ReadConnectionListKeys(game).Number(packagePath);
}

void PruneConnectionList(const TGameFolder& game) {
    // A package counts as gone only when the quest folder could be read: a folder that cannot be
    // listed would make every entry look gone.
    if (!QuestFolderListable(game)) return;
    const std::string listFile = game.ConnectionList();
    if (!os::fileExists(listFile)) return;
    // A list the user made read-only is left as it is.
    if (os::fileReadOnly(os::findCaseInsensitive(listFile))) return;
    TGameFolderLock lock(game);
    TBlockParQX list(true);
    LoadConnectionFile(list, listFile, true);
    bool pruned = false;
    for (int32_t i = list.Par_Count() - 1; i >= 0; --i) {
        if (IsIntQX(list.Par_GetName(i)) && !os::fileExists(game.Package(list.Par_Get(i)))) {
            list.Par_Delete(i);
            pruned = true;
        }
    }
    // A list that lost nothing is left as it is, untouched.
    if (pruned) SaveTreeReplacing(game, list, listFile);
}
