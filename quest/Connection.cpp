#include "quest/Connection.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "quest/GameDir.h"
#include "quest/Leftovers.h"
#include "quest/Quest.h"
#include "quest/QuestList.h"

#include <algorithm>

namespace {

const char16_t* const kList = u"Tolvarin.txt";
const char16_t* const kHistory = u"Tolvarin.hst";

// Nothing the program takes from the connection files lies in a block, so an include header
// ("Name = file {") is read as the block it opens and no file is read for it: a rewrite then keeps
// the header line as it is, and never copies another file's content into the list.
void loadIfExists(TBlockParQX& tree, const std::string& file, bool keepComments) {
    if (os::fileExists(file)) tree.LoadFromFile(file, keepComments, IncludeQX::Forbid);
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

WStr PathKey(WView path) {
    return TrimQX(os::fromCodePage(QuestSortKey(path)));
}

void SaveTreeReplacing(const TBlockParQX& tree, const std::string& fileName) {
    TBufQX buf;
    tree.SaveToBuf(buf, true);
    // An existing file of another letter case is the one the game reads: replace that one.
    const std::string existing = os::findCaseInsensitive(fileName);
    WriteFileReplacing(existing.empty() ? fileName : existing,
                       [&buf](const std::string& temp) { buf.SaveToFile(temp); });
}

namespace {

void changeConnection(TQuest& quest, bool connect) {
    const std::string listFile = GamePath(kList);
    const std::string histFile = GamePath(kHistory);
    RequireWritableConnectionFiles();
    CleanUpGameFolder();
    TBlockParQX list(false), hist(false);
    loadIfExists(list, listFile, true);
    loadIfExists(hist, histFile, true);
    settlePending(hist, list);

    int32_t next = 10000;
    if (list.Par_Count(u"Next") >= 1) next = std::max(10000, StrToIntQX(list.Par_GetByName(u"Next")));

    const WStr key = PathKey(quest.PackagePath);

    int32_t listIndex = -1;
    for (int32_t i = 0; i < list.Par_Count(); ++i) {
        if (IsIntQX(list.Par_GetName(i)) && PathKey(list.Par_Get(i)) == key) {
            listIndex = i;
            break;
        }
    }

    int32_t histIndex = -1, histNumber = 0;
    for (int32_t i = hist.Par_Count() - 1; i >= 0; --i) {
        if (PathKey(hist.Par_Get(i)) == key) {
            histIndex = i;
            histNumber = StrToIntQX(hist.Par_GetName(i));
            break;
        }
    }
    if (histIndex >= 0) {
        // The old number is refused when it was given to another package later on…
        for (int32_t i = histIndex + 1; i < hist.Par_Count(); ++i)
            if (StrToIntQX(hist.Par_GetName(i)) == histNumber) histIndex = -1;
    }
    if (histIndex >= 0) {
        // …or when the list uses it now.
        for (int32_t i = 0; i < list.Par_Count(); ++i)
            if (IsIntQX(list.Par_GetName(i)) && StrToIntQX(list.Par_GetName(i)) == histNumber) histIndex = -1;
    }

    // The history goes first: a connection that stops half-way leaves a marked history entry
    // and the list as it was, or the list done and the mark still there (see kPending).
    TBlockParElQX* added = nullptr;
    if (connect) {
        if (listIndex < 0) {
            const int32_t number = histIndex >= 0 ? histNumber : next;
            list.Par_SetAdd(u"Next", IntToDecQX(histIndex >= 0 ? std::max(histNumber + 1, next) : next + 1));
            list.Par_Add(IntToDecQX(number), quest.PackagePath);
            added = hist.Par_Add(IntToDecQX(number), quest.PackagePath);
            added->ElComment = kPending;
        }
    } else if (listIndex >= 0) {
        list.Par_Delete(listIndex);
    }

    SaveTreeReplacing(hist, histFile);
    SaveTreeReplacing(list, listFile);
    if (added) {
        added->ElComment.clear();
        SaveTreeReplacing(hist, histFile);
    }
}

}  // namespace

void ConnectQuest(TQuest& quest, bool connect) {
    if (connect && (quest.PackagePath.empty() || quest.Logic.Len == 0)) return;
    try {
        changeConnection(quest, connect);
    } catch (...) {
        // The row shows what the files say, whatever part of the change was made.
        try {
            quest.Connected = IsListedInConnectionList(quest.PackagePath);
        } catch (...) {
        }
        throw;
    }
    quest.Connected = connect;
}

void RequireWritableConnectionFiles() {
    // A list or history the user made read-only is left as it is, before anything changes.
    const struct {
        const char16_t* file;
        const char* what;
    } files[] = {{kList, "connection list"}, {kHistory, "connection history"}};
    for (const auto& f : files) {
        const std::string existing = os::findCaseInsensitive(GamePath(f.file));
        if (!existing.empty() && os::fileReadOnly(existing))
            RaiseQX(std::string("The ") + f.what + " is read-only: " + existing);
    }
}

bool IsListedInConnectionList(WView packagePath) {
    return !ConnectionListNumber(packagePath).empty();
}

WStr ConnectionListNumber(WView packagePath) {
    const std::string listFile = GamePath(kList);
    if (!os::fileExists(listFile)) return {};
    TBlockParQX list(false);
    list.LoadFromFile(listFile, false, IncludeQX::Forbid);
    const WStr key = PathKey(packagePath);
    for (int32_t i = 0; i < list.Par_Count(); ++i)
        if (IsIntQX(list.Par_GetName(i)) && PathKey(list.Par_Get(i)) == key) return list.Par_GetName(i);
    return {};
}

void PruneConnectionList() {
    const std::string listFile = GamePath(kList);
    if (!os::fileExists(listFile)) return;
    // A list the user made read-only is left as it is.
    if (os::fileReadOnly(os::findCaseInsensitive(listFile))) return;
    TBlockParQX list(true);
    list.LoadFromFile(listFile, true, IncludeQX::Forbid);
    bool pruned = false;
    for (int32_t i = list.Par_Count() - 1; i >= 0; --i) {
        if (IsIntQX(list.Par_GetName(i)) && !os::fileExists(os::toUtf8(list.Par_Get(i)))) {
            list.Par_Delete(i);
            pruned = true;
        }
    }
    // A list that lost nothing is left as it is, untouched.
    if (pruned) SaveTreeReplacing(list, listFile);
}
