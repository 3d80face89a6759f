#include "quest/QuestInstall.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/Connection.h"
#include "quest/LangTable.h"
#include "quest/PackageName.h"

#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace {

// The same file or folder, by identity on the disk.
bool sameEntry(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// What packing adds to an entry at most beyond its content: the length words of the entry and of
// each 65,536-byte block, a zlib stream's header and checksum and the marks of stored blocks.
constexpr int64_t kEntryOverhead = 8;
constexpr int64_t kBlockOverhead = 32;

}  // namespace

QuestLoadError PackageLimits(const std::string& file, WStr* largeEntry) {
    TPackFileQX pack;
    try {
        pack.Open(os::fromUtf8(file), os::Access::Read);
    } catch (const ErrorQX&) {
        return QuestLoadError::Package;
    }
    if (!pack.Root) return QuestLoadError::Package;
    int64_t content = 0, allowed = kQuestTotalLimit + 4;  // the header's root offset
    std::vector<std::pair<THsFolderQX*, WStr>> folders{{pack.Root.get(), WStr()}};
    while (!folders.empty()) {
        auto [folder, path] = folders.back();
        folders.pop_back();
        allowed += folder->TableSize;
        for (THsEntryQX& e : folder->Entries) {
            if (e.Free != 0) continue;
            const WStr name = path + e.Name_Get();
            if (e.Kind == kHsKindFolder) {
                if (THsFolderQX* sub = folder->Link_Get(&e)) folders.emplace_back(sub, name + u"\\");
                continue;
            }
            if (e.Size > static_cast<uint32_t>(kQuestEntryLimit)) {
                if (largeEntry) *largeEntry = name;
                return QuestLoadError::EntryTooLarge;
            }
            content += e.Size;
            allowed += kEntryOverhead + kBlockOverhead * (e.Size / kHsBlockSize + 1);
        }
    }
    if (content > kQuestTotalLimit) return QuestLoadError::QuestTooLarge;
    const int64_t size = pack.Handle.size();
    if (size < 0) return QuestLoadError::Package;
    return size > allowed ? QuestLoadError::QuestTooLarge : QuestLoadError::None;
}

namespace {

// The checks from the name on; the file's own name (or an archive entry's) is name.
TInstallCheck checkNamed(const TGameFolder& game, const std::string& source, const std::string& name,
                         const TQuestList& listed) {
    TInstallCheck c;
    c.Source = source;
    c.FileName = os::fromUtf8(name);
    if (PackageNameFaultOf(name) != PackageNameFault::None) {
        c.Refusal = InstallRefusal::NameOutsideCodePage;
        return c;
    }
    // The table first: a package of hundreds of megabytes is refused before anything is read.
    const std::string native = os::nativePath(source);
    const QuestLoadError limits = PackageLimits(native, &c.LargeEntry);
    if (limits == QuestLoadError::EntryTooLarge || limits == QuestLoadError::QuestTooLarge) {
        c.Refusal = InstallRefusal::TooLarge;
        c.Reason = limits;
        return c;
    }
    WStr id;
    {
        TQuest quest(game);
        quest.LoadFromPack(os::fromUtf8(native));
        if (quest.LoadError != QuestLoadError::None) {
            c.Refusal = InstallRefusal::Unreadable;
            c.Reason = quest.LoadError;
            return c;
        }
        c.QuestName = quest.Name;
        id = quest.Id;
    }
    // A listed quest of the same Id: this is its new version, which takes the old file's name.
    for (const auto& q : listed) {
        if (q->PackagePath.empty() || q->Id.empty() || q->Id != id) continue;
        c.UpdateOf = q->PackagePath;
        c.UpdateName = q->Name;
        c.FileName = c.UpdateOf;
        c.Existing = c.UpdateOf;
        return c;
    }
    const WStr key = PathKey(c.FileName);
    for (const auto& q : listed) {
        if (!q->PackagePath.empty() && PathKey(q->PackagePath) == key) {
            c.Refusal = InstallRefusal::Listed;
            c.ListedName = q->Name;
            return c;
        }
    }
    const std::string existing = os::findCaseInsensitive(game.Package(c.FileName));
    if (!existing.empty()) {
        c.Existing = os::fromUtf8(existing.substr(existing.find_last_of('/') + 1));
        c.FileName = c.Existing;  // the game sees one name: the file keeps the one it has
    }
    return c;
}

}  // namespace

TInstallCheck CheckInstall(const TGameFolder& game, const std::string& source, const TQuestList& listed) {
    TInstallCheck c;
    c.Source = source;
    const std::string native = os::nativePath(source);
    const size_t slash = native.find_last_of('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    c.FileName = os::fromUtf8(name);
    if (!os::matchPattern(name, "*.pkg") || !std::filesystem::is_regular_file(os::fsPath(native))) {
        c.Refusal = InstallRefusal::NotPackage;
        return c;
    }
    if (sameEntry(folder, game.Quests())) {
        c.Refusal = InstallRefusal::InQuestFolder;
        return c;
    }
    return checkNamed(game, source, name, listed);
}

TInstallCheck CheckInstallAs(const TGameFolder& game, const std::string& source, const std::string& fileName,
                             const TQuestList& listed) {
    if (!os::matchPattern(fileName, "*.pkg")) {
        TInstallCheck c;
        c.Source = source;
        c.FileName = os::fromUtf8(fileName);
        c.Refusal = InstallRefusal::NotPackage;
        return c;
    }
    return checkNamed(game, source, fileName, listed);
}

std::vector<std::vector<const TQuest*>> DuplicateIds(const TQuestList& quests) {
    std::vector<std::vector<const TQuest*>> groups;
    std::map<WStr, size_t> at;  // Id → its group
    std::map<WStr, const TQuest*> first;
    for (const auto& q : quests) {
        if (q->Id.empty()) continue;
        auto [it, isNew] = first.emplace(q->Id, q.get());
        if (isNew) continue;
        auto [g, newGroup] = at.emplace(q->Id, groups.size());
        if (newGroup) groups.push_back({it->second});
        groups[g->second].push_back(q.get());
    }
    return groups;
}

std::unique_ptr<TQuest> InstallPackage(const TGameFolder& game, const TInstallCheck& checked,
                                       const FileRemover& remove) {
    if (checked.Refusal != InstallRefusal::None) RaiseQX("InstallPackage. FileName=" + checked.Source);
    const std::string target = os::toUtf8(checked.FileName);
    // Checked again: the file may have grown since, and it is read whole into memory.
    if (const QuestLoadError limits = PackageLimits(checked.Source); limits != QuestLoadError::None)
        RaiseQX(LangTextOf(u"Refusal.InstallTooLarge", {checked.Source, std::to_string(kQuestTotalLimit >> 20)}));
    TBufQX bytes;
    bytes.LoadFromFile(checked.Source);
    // The copy is made whole in a private work folder of the quest folder and loaded as a quest
    // there, before anything in the quest folder changes.
    os::WorkFolder work;
    if (!work.create(game.Quests())) RaiseQX("TFileQX.CreateNew. FileName=" + target, os::lastError());
    const std::string temp = work.path() + "/" + target;
    bytes.SaveToFile(temp);
    {
        TQuest copy(game);  // the copy must load as the original did
        copy.LoadFromPack(os::fromUtf8(temp));
        if (copy.LoadError != QuestLoadError::None) RaiseQX(LangTextOf(u"Refusal.InstallCopy", {temp}));
    }
    // The file in the way goes only now, when its successor is complete; it goes to the trash,
    // from where it can be put back. A second name of it in the work folder puts it back in its
    // place when the new file cannot take that place (where the disk has no second names, the trash
    // alone keeps it).
    std::string kept;
    if (!checked.Existing.empty()) {
        const std::string existing = game.Package(checked.Existing);
        std::error_code ec;
        std::filesystem::create_hard_link(os::nativePath(existing), os::nativePath(work.path() + "/kept"), ec);
        if (!ec) kept = work.path() + "/kept";
        if (!remove(existing))
            throw InstallTrashError("MoveToTrash. FileName=" + os::toUtf8(checked.Existing), os::lastError());
    }
    // Only where nothing stands: never over a link planted at the name, nor over a file that
    // appeared since the check.
    if (!os::publishNewFile(temp, game.Package(checked.FileName),
                            os::keptMode(temp + ".new"))) {  // a new file's permissions
        const int code = os::lastError();
        if (!kept.empty()) os::placeNewFile(kept, game.Package(checked.Existing));
        RaiseQX("TFileQX.CreateNew. FileName=" + target, code);
    }
    auto quest = std::make_unique<TQuest>(game);
    quest->LoadFromPack(checked.FileName);
    if (quest->PackagePath.empty()) RaiseQX("TQuest.LoadFromPack. FileName=" + target);
    return quest;
}

TQuest* InstallIntoList(const TGameFolder& game, const TInstallCheck& checked, TQuestList& quests,
                        const FileRemover& remove) {
    size_t old = quests.size();
    if (!checked.UpdateOf.empty()) {
        const WStr key = PathKey(checked.UpdateOf);
        for (size_t i = 0; i < quests.size(); ++i)
            if (!quests[i]->PackagePath.empty() && PathKey(quests[i]->PackagePath) == key) old = i;
    }
    std::unique_ptr<TQuest> quest;
    if (old < quests.size()) {
        // The old package is held open while listed: it is let go so that it can go to the trash,
        // and read again when the install fails.
        TQuest& listed = *quests[old];
        listed.Package.reset();
        try {
            quest = InstallPackage(game, checked, remove);
        } catch (...) {
            const WStr path = listed.PackagePath;  // a load starts by clearing the record
            listed.LoadFromPack(path);
            throw;
        }
        quests.erase(quests.begin() + static_cast<std::ptrdiff_t>(old));
    } else {
        quest = InstallPackage(game, checked, remove);
    }
    TQuest* installed = quest.get();
    InsertQuestSorted(quests, std::move(quest));
    return installed;
}
