#include "quest/Quest.h"

#include "base/CrcUnit.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Random.h"
#include "quest/Connection.h"
#include "quest/GameImageStore.h"

#include <stdexcept>

namespace {

const char16_t* const kSeps = u"\\/";

WStr dec(int32_t n) {
    const std::string d = std::to_string(n);
    return WStr(d.begin(), d.end());
}

WStr questFolderPath(const WStr& id) {
    return u"data\\PQuest\\" + id;
}
WStr pictureFolderPath(const WStr& id) {
    return u"data\\PQI\\" + id;
}

std::string disk(const WStr& path) {
    return os::toUtf8(path);
}

// The name the new package is written under before it replaces the old one; it does not match
// "*.pkg", so a listing never picks up a half-written package.
WStr savingName(const WStr& path) {
    return path + u".saving";
}

uint32_t newSeed() {
    uint32_t r = 0;
    os::randomBytes(&r, sizeof r);
    return r % 2100000000u;
}

}  // namespace

WStr GuidToId(const uint8_t (&bytes)[16]) {
    static const char16_t hex[] = u"0123456789abcdef";
    WStr id;
    for (uint8_t b : bytes) {
        id.push_back(hex[b >> 4]);
        id.push_back(hex[b & 15]);
    }
    return id;
}

void QuestInfoPack(TBufQX& buf, const TBufQX& text, uint32_t logicCrc, uint32_t seed) {
    buf.Clear();
    buf.DwordAdd(0);
    buf.DwordAdd(logicCrc);
    buf.DwordAdd(0);
    buf.DwordAdd(seed);
    if (text.Len > 0) buf.BufAdd(text.Data, text.Len);
    buf.DwordSet(8, buf.CrcGet(16, buf.Len));
    buf.Scramble(buf.DwordGet(12), 16, buf.Len);
}

bool QuestInfoUnpack(TBufQX& buf, uint32_t& logicCrc) {
    if (buf.Len < 16) return false;
    logicCrc = static_cast<uint32_t>(buf.DwordGet(4));
    const uint32_t textCrc = static_cast<uint32_t>(buf.DwordGet(8));
    buf.Scramble(buf.DwordGet(12), 16, buf.Len);
    return textCrc == buf.CrcGet(16, buf.Len);
}

TQuest::TQuest() {
    uint8_t bytes[16];
    try {
        const auto guid = os::newGuid();
        std::copy(guid.begin(), guid.end(), bytes);
    } catch (const std::exception&) {
        RaiseQX("NewGUID");
    }
    Id = GuidToId(bytes);
}

TQuest::~TQuest() {
    Clear();
}

void TQuest::Clear() {
    if (Package) Package->Close();
    Package.reset();
    Pictures.clear();
    PictureBitmaps.clear();
    PictureLinks.Clear();
    PictureRefs.Clear();
    Logic.Clear();
    ItemImage1.Clear();
    ItemImage2.Clear();
    Name.clear();
    PackagePath.clear();
    ItemOwner = u"None";
    ItemCost = u"Small";
    Connected = false;
}

void TQuest::Picture_Add(std::unique_ptr<TBufQX> bytes, WView links, WView ref) {
    const int32_t i = Picture_Count();
    Pictures.push_back(std::move(bytes));
    PictureBitmaps.push_back(nullptr);
    PictureLinks.Str_Set(i, links);
    PictureRefs.Str_Set(i, ref);
}

void TQuest::Picture_Delete(int32_t index) {
    if (index < 0 || index >= Picture_Count()) return;
    Pictures.erase(Pictures.begin() + index);
    PictureBitmaps.erase(PictureBitmaps.begin() + index);
    if (index < PictureLinks.El_Count()) PictureLinks.Str_Delete(index);
    if (index < PictureRefs.El_Count()) PictureRefs.Str_Delete(index);
}

void TQuest::ReadFromPack(WView path, TBufQX& buf) {
    buf.Clear();
    if (!Package) return;
    ReadPackEntry(*Package, path, buf);
}

void TQuest::WriteToPack(WView path, const TBufQX& buf, TStringsQX& tempFiles) {
    const int32_t parts = GetCountParQX(path, kSeps);
    if (!Package || parts == 0) return;
    const WStr tmp = MakeTempFileName();
    // Recorded before anything is written, so that a failed write still gets its file removed.
    if (!tmp.empty()) tempFiles.Str_Add(tmp);
    buf.SaveToFile(disk(tmp));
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
    if (!folder->File_Add(tmp, GetStrParQX(path, parts - 1, kSeps), kHsKindPacked)) AbortSilentQX();
}

void TQuest::LoadFromPack(WView path) {
    Clear();
    try {
        Load(path);
    } catch (...) {
        Clear();
    }
}

void TQuest::Load(WView path) {
    TBufQX buf;
    TBlockParQX tree(true);
    LoadError = QuestLoadError::Package;
    Package = std::make_unique<TPackFileQX>();
    Package->Open(path);
    PackagePath = WStr(path);

    LoadError = QuestLoadError::Description;
    ReadFromPack(u"questinfo.txt", buf);
    if (buf.Len < 16) AbortSilentQX();
    LoadError = QuestLoadError::TextCrc;
    uint32_t logicCrc = 0;
    if (!QuestInfoUnpack(buf, logicCrc)) AbortSilentQX();

    LoadError = QuestLoadError::DescriptionText;
    buf.PointerSet(16);
    tree.LoadFromBuf(buf, false, IncludeQX::Forbid);

    LoadError = QuestLoadError::IdName;
    Id = tree.Par_GetByName(u"Id");
    Name = tree.Par_GetByName(u"Name");
    ItemName = tree.Par_GetByNameOrEmpty(u"ItemName");
    ItemText = tree.Par_GetByNameOrEmpty(u"ItemText");
    ItemOwner = tree.Par_GetByNameOrEmpty(u"ItemOwner");
    if (ItemOwner.empty()) ItemOwner = u"None";
    ItemCost = tree.Par_GetByNameOrEmpty(u"ItemCost");
    if (ItemCost.empty()) ItemCost = u"Small";
    ItemSize = StrToIntQX(tree.Par_GetByNameOrEmpty(u"ItemSize"));

    LoadError = QuestLoadError::LogicEntry;
    const WStr logicPath = questFolderPath(Id) + u".qm";
    if (Package->File_Exists(logicPath))
        ReadFromPack(logicPath, Logic);
    else
        Logic.Clear();
    LoadError = QuestLoadError::LogicCrc;
    if (logicCrc != Logic.CrcGet()) AbortSilentQX();

    LoadError = QuestLoadError::ItemImage;
    ItemImage1.Clear();
    ItemImage2.Clear();
    if (Package->File_Exists(questFolderPath(Id) + u"_2.gi")) {
        ReadFromPack(questFolderPath(Id) + u"_1.gi", ItemImage1);
        ReadFromPack(questFolderPath(Id) + u"_2.gi", ItemImage2);
    }

    LoadError = QuestLoadError::Picture;
    if (tree.Block_Count(u"Images") > 0) {
        const TBlockParQX* images = tree.Block_Get(u"Images");
        for (int32_t i = 0; i < images->Par_Count(); ++i) {
            const WStr value = images->Par_Get(i);
            auto picture = std::make_unique<TBufQX>();
            if (IsIntQX(value)) {
                ReadFromPack(pictureFolderPath(Id) + u"\\" + value + u".jpg", *picture);
                Picture_Add(std::move(picture), u"", u"");
            } else {
                GameImages().GetImage(value, *picture);
                Picture_Add(std::move(picture), u"", value);
            }
        }
    } else if (THsFolderQX* folder = Package->Root->Folder_FindPath(pictureFolderPath(Id))) {
        for (uint32_t i = 0; i < folder->Count; ++i) {
            const THsEntryQX* e = folder->Entry_Get(static_cast<int32_t>(i));
            if (e->Free != 0 || e->Kind == kHsKindFolder) continue;
            auto picture = std::make_unique<TBufQX>();
            ReadFromPack(pictureFolderPath(Id) + u"\\" + e->Name_Get(), *picture);
            Picture_Add(std::move(picture), u"", u"");
        }
    }

    if (tree.Block_Count(u"Links") > 0) {
        const TBlockParQX* links = tree.Block_Get(u"Links");
        for (int32_t i = 0; i < links->Par_Count(); ++i) {
            const int32_t n = StrToIntQX(links->Par_GetName(i));
            if (n >= 0 && n < Picture_Count())
                PictureLinks.Str_Set(n, PictureLinks.Str_Get(n) + links->Par_Get(i) + u"\r\n");
        }
    }

    LoadError = QuestLoadError::ConnectionList;
    Connected = IsListedInConnectionList(PackagePath);
    LoadError = QuestLoadError::None;
}

void TQuest::SaveToPack() {
    if (PackagePath.empty()) return;
    if (Package) Package->Close();
    Package.reset();
    TStringsQX tempFiles;
    const WStr target = PackagePath;
    const WStr saving = savingName(target);
    try {
        // The game reads file names in the 8-bit code page: a name it cannot hold would be listed
        // under another one ("??.pkg"), so no package is made under it.
        if (!os::fitsCodePage(target)) AbortSilentQX();
        // A file already at the target (letter case ignored, as the game ignores it) is the one
        // replaced, and must be ours to replace: one held open by another quest or another copy of
        // the program stops the save and stays as it is. The hold lasts until the new package has
        // taken its place.
        const std::string existing = os::findCaseInsensitive(disk(target));
        const std::string destination = existing.empty() ? disk(target) : existing;
        os::File old;
        if (!existing.empty() && !old.open(existing, os::Access::ReadWrite)) AbortSilentQX();
        Save(saving, tempFiles);
        // The new package is complete: it must read back before it takes the old one's place.
        Package->Close();
        {
            TPackFileQX check;
            check.Open(saving);
        }
        if (!os::renameFile(disk(saving), destination)) AbortSilentQX();
        Package->Open(target);
    } catch (...) {
        Package.reset();
        PackagePath.clear();
        os::deleteFile(disk(saving));
    }
    for (auto* el = tempFiles.FirstEl; el; el = el->NextEl)
        os::deleteFile(disk(el->Text));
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
    tree.Par_Add(u"ItemSize", dec(ItemSize));

    if (Logic.Len > 0) WriteToPack(questFolderPath(Id) + u".qm", Logic, tempFiles);
    if (ItemImage2.Len > 0) {
        WriteToPack(questFolderPath(Id) + u"_1.gi", ItemImage1, tempFiles);
        WriteToPack(questFolderPath(Id) + u"_2.gi", ItemImage2, tempFiles);
    }

    const int32_t count = Picture_Count();
    if (count > 0) {
        TBlockParQX* links = tree.Block_Add(u"Links");
        for (int32_t i = 0; i < count; ++i) {
            const WStr text = PictureLinks.Str_Get(i);
            const int32_t pieces = GetCountParQX(text, u"\n");
            for (int32_t k = 0; k < pieces; ++k) {
                const WStr piece = TrimQX(GetStrParQX(text, k, u"\n"));
                if (!piece.empty()) links->Par_Add(dec(i), piece);
            }
        }
        TBlockParQX* images = tree.Block_Add(u"Images");
        for (int32_t i = 0; i < count; ++i) {
            const WStr ref = PictureRefs.Str_Get(i);
            images->Par_Add(IntToStrQX(i, 6), ref.empty() ? dec(i) : ref);
        }
    }

    {
        TBufQX text;
        tree.SaveToBuf(text, false);
        QuestInfoPack(buf, text, Logic.CrcGet(), newSeed());
    }
    WriteToPack(u"questinfo.txt", buf, tempFiles);

    for (int32_t i = 0; i < count; ++i) {
        if (PictureRefs.Str_Get(i).empty())
            WriteToPack(pictureFolderPath(Id) + u"\\" + dec(i) + u".jpg", *Pictures[static_cast<size_t>(i)],
                        tempFiles);
    }

    if (!Package->SaveAndCompact()) AbortSilentQX();
}
