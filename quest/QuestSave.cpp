// Saving a quest into its package: a complete new package made in a work folder beside the old
// one, checked, and put in the old one's place.
#include "quest/Quest.h"

#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "params/QX_BlockPar.h"
#include "platform/Cause.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Random.h"
#include "platform/WorkFiles.h"
#include "quest/Leftovers.h"
#include "quest/QuestEntries.h"

namespace {

const char16_t* const kSeps = u"\\/";

std::string disk(const WStr& path) {
    return os::toUtf8(path);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// How long a save waits for a reader that holds the package it replaces (another program's
// listing takes a moment per package); a holder that stays, such as another record of the same
// package, makes the save fail.
constexpr int kSaveWaitMs = 1000;

uint32_t newSeed() {
    uint32_t r = 0;
    os::randomBytes(&r, sizeof r);
    return r % 2100000000u;
}

}  // namespace

void TQuest::WriteToPack(WView path, const TBufQX& buf, TStringsQX& tempFiles) {
    const int32_t parts = GetCountParQX(path, kSeps);
    if (!Package || parts == 0) return;
    WStr tmp;
    if (!WorkFolder_.empty()) {
        // A save writes its entries into new files of its own work folder, which goes with them.
        os::File file;
        const std::string path = os::createWorkFile(WorkFolder_, file);
        if (path.empty() || (buf.Len > 0 && file.write(buf.Data, buf.Len) != buf.Len))
            RaiseQX("TFileQX.CreateNew. FileName=" + (path.empty() ? WorkFolder_ : path));
        tmp = os::fromUtf8(path);
    } else {
        tmp = MakeTempFileName();
        // Recorded before anything is written, so that a failed write still gets its file removed.
        if (!tmp.empty()) tempFiles.Str_Add(tmp);
        buf.SaveToFile(disk(tmp));
    }
    THsFolderQX* folder = Package->Root.get();
    for (int32_t i = 0; i + 1 < parts; ++i) {
        const WStr part = GetStrParQX(path, i, kSeps);
        THsEntryQX* e = folder->Entry_Find(part);
        if (!e) {
            folder->Folder_Add(part);
            e = folder->Entry_Find(part);
            if (!e) AbortSilentQX();
        }
        if (e->Kind != kHsKindFolder) AbortSilentQX();
        folder = folder->Link_Get(e);
        if (!folder) AbortSilentQX();
    }
    folder->File_Add(tmp, GetStrParQX(path, parts - 1, kSeps), kHsKindPacked);
}

std::optional<QuestSaveFailure> TQuest::SaveToPack() {
    if (PackagePath.empty()) return std::nullopt;
    const WStr target = PackagePath;
    std::string file = Game.Package(target);  // the file a failure names, as Game.Shown names it
    // A record that let its picture bytes go saves them only once it has them back; until then it
    // keeps the package it reads them from.
    try {
        RestorePictureBytes();
    } catch (const ErrorQX& e) {
        return QuestSaveFailure{ShownText(e), Game.Shown(file)};
    } catch (...) {
        return QuestSaveFailure{"the pictures cannot be read again", Game.Shown(file)};
    }
    bool replaced = false;
    try {
        if (Package) Package->Close();
        Package.reset();
        // The game reads file names in the 8-bit code page: a name it cannot hold would be listed
        // under another one ("??.pkg"), so no package is made under it.
        if (!os::fitsCodePage(target))
            throw QuestSaveFailure{"the name does not fit the code page: " + os::toUtf8(target), os::toUtf8(target)};
        // A file already at the target (letter case ignored, as the game ignores it) is the one
        // replaced, and must be this quest's own package, not held by another quest record or
        // another copy of the program. The hold lasts until the new package has taken its place.
        const std::string foreign = ForeignFileAt(target);
        if (!foreign.empty())
            throw QuestSaveFailure{foreign + ": the file exists and is not this quest's package", foreign};
        const std::string existing = os::findCaseInsensitive(file);
        os::File old;
        if (!existing.empty() && !old.openWaiting(existing, os::Access::ReadWrite, kSaveWaitMs))
            throw QuestSaveFailure{Game.Shown(existing) +
                                       (old.error() == os::kLockedError
                                            ? ": the file is held by another program"
                                            : ": the file cannot be opened: " + os::causeText(old.error())),
                                   Game.Shown(existing)};
        const std::string destination = existing.empty() ? file : existing;
        file = destination;
        CleanUpPackageFolder(folderOf(os::replacementTarget(destination)));
        WriteFileReplacing(destination, [this, &destination](const std::string& path) {
            WorkFolder_ = folderOf(path);
            TStringsQX tempFiles;  // they go with the work folder
            Save(os::fromUtf8(path), tempFiles);
            Package.reset();
            // Complete: it must load as a quest, as the list loads it, before it takes the old
            // package's place.
            TQuest check(Game);
            if (!check.LoadFromPack(os::fromUtf8(path)).Ok())
                throw QuestSaveFailure{"the new package does not load as a quest", Game.Shown(destination)};
        });
        replaced = true;
        WorkFolder_.clear();
        Package = std::make_unique<TPackFileQX>();
        Package->Open(os::fromUtf8(Game.Package(target)), os::Access::ReadKeep);
        RememberPackageFile();
        return std::nullopt;
    } catch (...) {
        // The record keeps its path and content for another try; it holds no package now.
        WorkFolder_.clear();
        Package.reset();
        if (replaced) {
            // The new package is in place although it could not be held: it is this quest's own.
            os::FileInfo info;
            if (os::fileInfo(file, info))
                PackageFile_ = info;
            else
                PackageFile_.reset();
        }
        try {
            throw;
        } catch (const QuestSaveFailure& f) {
            return f;
        } catch (const ErrorQX& e) {
            return QuestSaveFailure{ShownText(e), Game.Shown(file)};  // with the system's cause, when it gave one
        } catch (...) {
            return QuestSaveFailure{"the package cannot be written", Game.Shown(file)};
        }
    }
}

void TQuest::Save(const WStr& fileName, TStringsQX& tempFiles) {
    TBufQX buf;
    TBlockParQX tree(true);
    Package = std::make_unique<TPackFileQX>();
    Package->CreateNew(fileName);

    if (ItemOwner.empty()) ItemOwner = u"None";
    if (ItemCost.empty()) ItemCost = u"Small";
    tree.Par_Add(u"Id", Id);
    tree.Par_Add(u"Name", Name);
    if (!ItemName.empty()) tree.Par_Add(u"ItemName", ItemName);
    if (!ItemText.empty()) tree.Par_Add(u"ItemText", ItemText);
    tree.Par_Add(u"ItemOwner", ItemOwner);
    tree.Par_Add(u"ItemCost", ItemCost);
    tree.Par_Add(u"ItemSize", IntToDecQX(ItemSize));

    if (Logic.Len > 0) WriteToPack(QuestFolderPath(Id) + u".qm", Logic, tempFiles);
    if (ItemImage2.Len > 0) {
        WriteToPack(QuestFolderPath(Id) + u"_1.gi", ItemImage1, tempFiles);
        WriteToPack(QuestFolderPath(Id) + u"_2.gi", ItemImage2, tempFiles);
    }

    const int32_t count = Picture_Count();
    if (count > 0) {
        TBlockParQX* links = tree.Block_Add(u"Links");
        for (int32_t i = 0; i < count; ++i) {
            const WStr& text = Pictures[static_cast<size_t>(i)].Links;
            const int32_t pieces = GetCountParQX(text, u"\n");
            for (int32_t k = 0; k < pieces; ++k) {
                const WStr piece = TrimQX(GetStrParQX(text, k, u"\n"));
                if (!piece.empty()) links->Par_Add(IntToDecQX(i), piece);
            }
        }
        TBlockParQX* images = tree.Block_Add(u"Images");
        for (int32_t i = 0; i < count; ++i) {
            const WStr& ref = Pictures[static_cast<size_t>(i)].Ref;
            images->Par_Add(IntToStrQX(i, 6), ref.empty() ? IntToDecQX(i) : ref);
        }
    }

    {
        TBufQX text;
        tree.SaveToBuf(text, false);
        QuestInfoPack(buf, text, Logic.CrcGet(), newSeed());
    }
    WriteToPack(u"questinfo.txt", buf, tempFiles);

    for (int32_t i = 0; i < count; ++i) {
        const TQuestPicture& picture = Pictures[static_cast<size_t>(i)];
        if (picture.Ref.empty())
            WriteToPack(PictureFolderPath(Id) + u"\\" + IntToDecQX(i) + u".jpg", *picture.Bytes, tempFiles);
    }

    Package->SaveAndCompact();
}
