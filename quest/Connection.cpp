#include "quest/Connection.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/ConnectionBackup.h"
#include "quest/GameDir.h"
#include "quest/Quest.h"
#include "quest/QuestList.h"

#include <algorithm>

namespace {

const char16_t* const kList = u"Tolvarin.txt";
const char16_t* const kHistory = u"Tolvarin.hst";

// The connection files stay in the user's game folder; the include form keeps working there.
void loadIfExists(TBlockParQX& tree, const std::string& file, bool keepComments) {
    if (os::fileExists(file)) tree.LoadFromFile(file, keepComments, IncludeQX::Allow);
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
    BackupConnectionFile(existing.empty() ? fileName : existing, &buf);  // a wrong rewrite can be undone
    WriteFileReplacing(existing.empty() ? fileName : existing,
                       [&buf](const std::string& temp) { buf.SaveToFile(temp); });
}

void ConnectQuest(TQuest& quest, bool connect) {
    if (connect && (quest.PackagePath.empty() || quest.Logic.Len == 0)) return;
    quest.Connected = connect;

    const std::string listFile = GamePath(kList);
    const std::string histFile = GamePath(kHistory);
    TBlockParQX list(false), hist(false);
    loadIfExists(list, listFile, true);
    loadIfExists(hist, histFile, true);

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

    if (connect) {
        if (listIndex < 0) {
            const int32_t number = histIndex >= 0 ? histNumber : next;
            list.Par_SetAdd(u"Next", IntToDecQX(histIndex >= 0 ? std::max(histNumber + 1, next) : next + 1));
            list.Par_Add(IntToDecQX(number), quest.PackagePath);
            hist.Par_Add(IntToDecQX(number), quest.PackagePath);
        }
    } else if (listIndex >= 0) {
        list.Par_Delete(listIndex);
    }

    SaveTreeReplacing(list, listFile);
    SaveTreeReplacing(hist, histFile);
}

bool IsListedInConnectionList(WView packagePath) {
    return !ConnectionListNumber(packagePath).empty();
}

WStr ConnectionListNumber(WView packagePath) {
    const std::string listFile = GamePath(kList);
    if (!os::fileExists(listFile)) return {};
    TBlockParQX list(false);
    list.LoadFromFile(listFile, false, IncludeQX::Allow);
    const WStr key = PathKey(packagePath);
    for (int32_t i = 0; i < list.Par_Count(); ++i)
        if (IsIntQX(list.Par_GetName(i)) && PathKey(list.Par_Get(i)) == key) return list.Par_GetName(i);
    return {};
}

void PruneConnectionList() {
    const std::string listFile = GamePath(kList);
    if (!os::fileExists(listFile)) return;
    TBlockParQX list(true);
    list.LoadFromFile(listFile, true, IncludeQX::Allow);
    for (int32_t i = list.Par_Count() - 1; i >= 0; --i) {
        if (IsIntQX(list.Par_GetName(i)) && !os::fileExists(os::toUtf8(list.Par_Get(i)))) list.Par_Delete(i);
    }
    SaveTreeReplacing(list, listFile);
}
