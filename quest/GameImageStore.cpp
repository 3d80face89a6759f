/*
 * Loads and serves the game's pictures from the common package of the store's game folder.
 * LoadImages reads each entry of "DATA\PQI" that is neither free nor a folder into a byte buffer
 * and a thumbnail, sorts the results by name and fills the parallel ImageBufs, ImageThumbs and
 * ImageNames together with the key map that Find, GetImage and Pick then use. UseGame drops that
 * state when the folder changes, and while nothing is loaded GetImage reads single entries
 * straight from the package.
 */
#include "quest/GameImageStore.h"

#include "base/QX_Mem.h"
#include "image/GraphBuf.h"
#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/LangTable.h"

#include <algorithm>

namespace {

// Trims code units 0 to 32 from both ends and lowers only ASCII letters, so " Sky.BMP\r" and
// "sky.bmp" both give the key "sky.bmp"; every other character stays as it is.
WStr lookupKey(WView name) {
    size_t a = 0, b = name.size();
    while (a < b && name[a] <= 32)
        ++a;
    while (b > a && name[b - 1] <= 32)
        --b;
    WStr key(name.substr(a, b - a));
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return key;
}

}  // namespace

std::string GamePicturesProblem(const TGameFolder& game) {
    if (game.Empty()) return {};
    const std::string file = game.CommonPackage();
    // The existence check comes first so that a missing package gets its own message instead of
    // the unreadable one from the catch below.
    if (!os::fileExists(file)) return LangTextOf(u"GamePictures.Missing", {file});
    try {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(file), os::Access::Read);
        if (!pack.Root->Folder_FindPath(u"DATA\\PQI")) return LangTextOf(u"FormGameImage.NoFolder", {file});
    } catch (...) {
        return LangTextOf(u"FormGameImage.Unreadable", {file});
    }
    return {};
}

int32_t ReadPackEntry(TPackFileQX& pack, WView path, TBufQX& buf, int32_t maxSize) {
    buf.Clear();
    const int32_t n = pack.File_Open(path);
    // The guard closes the entry on every exit: the early return for an oversized entry and an
    // exception from File_Size or File_Read alike.
    struct Close {
        TPackFileQX& pack;
        int32_t n;
        ~Close() { pack.File_Close(n); }
    } close{pack, n};
    const int32_t size = pack.File_Size(n);
    if (size > maxSize) return size;  // not read: the caller refuses it
    buf.LenSet(size);
    if (size > 0) pack.File_Read(n, buf.Data, size);
    buf.PointerSet(0);
    return size;
}

TGameImageStore& GameImages() {
    static TGameImageStore store;
    return store;
}

void TGameImageStore::ClearImages() {
    ImageBufs.clear();
    ImageThumbs.clear();
    ImageNames.Clear();
    Keys_.clear();
}

void TGameImageStore::UseGame(const TGameFolder& game) {
    // An equal folder keeps the loaded pictures, so repeating the call for the same folder costs
    // nothing.
    if (game == Game_) return;
    ClearImages();
    Game_ = game;
}

void TGameImageStore::LoadImages(int32_t thumbWidth, int32_t thumbHeight) {
    ClearImages();
    LoadError.clear();
    struct Loaded {
        WStr name;
        std::unique_ptr<TBufQX> bytes;
        std::unique_ptr<TGraphBufGR> thumb;
    };
    try {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(Game_.CommonPackage()), os::Access::Read);
        THsFolderQX* folder = pack.Root->Folder_FindPath(u"DATA\\PQI");
        if (!folder) RaiseQX(LangTextOf(u"FormGameImage.NoFolder", {Game_.CommonPackage()}));
        std::vector<Loaded> loaded;
        for (uint32_t i = 0; i < folder->Count; ++i) {
            const THsEntryQX* e = folder->Entry_Get(static_cast<int32_t>(i));
            if (e->Free != 0 || e->Kind == kHsKindFolder) continue;
            Loaded item{e->Name_Get(), std::make_unique<TBufQX>(), std::make_unique<TGraphBufGR>()};
            try {
                // A failure on any one picture raises the picture's own message, which the outer
                // catch turns into LoadError with the store left empty.
                ReadPackEntry(pack, u"data\\PQI\\" + item.name, *item.bytes);
                item.thumb->LoadThumbnail24(item.bytes->Data, item.bytes->Len, thumbWidth, thumbHeight);
            } catch (...) {
                RaiseQX(LangTextOf(u"FormGameImage.Picture", {os::toUtf8(item.name), Game_.CommonPackage()}));
            }
            loaded.push_back(std::move(item));
        }
        // Ascending names; equal names keep the order of the table.
        std::stable_sort(loaded.begin(), loaded.end(),
                         [](const Loaded& a, const Loaded& b) { return CmpQX(a.name, b.name) < 0; });
        for (Loaded& item : loaded) {
            // Count() is the index this item is about to take, because the vectors grow only after
            // this line; emplace keeps an existing key, so of two names that differ only in case
            // or surrounding blanks, the first in sorted order wins.
            Keys_.emplace(lookupKey(item.name), Count());
            ImageNames.Str_Add(item.name);
            ImageBufs.push_back(std::move(item.bytes));
            ImageThumbs.push_back(std::move(item.thumb));
        }
    } catch (const ErrorQX& e) {
        ClearImages();
        LoadError = ShownText(e);
    } catch (...) {
        ClearImages();
        LoadError = LangTextOf(u"FormGameImage.Unreadable", {Game_.CommonPackage()});  // the silent abort
    }
}

int32_t TGameImageStore::Find(WView name) const {
    const auto it = Keys_.find(lookupKey(name));
    return it == Keys_.end() ? -1 : it->second;
}

void TGameImageStore::GetImage(WView name, TBufQX& buf) const {
    buf.Clear();
    // Once loaded, an unknown name gives an empty buffer without opening the package; before
    // loading, the name goes into the entry path exactly as given.
    if (!ImageBufs.empty()) {
        const int32_t i = Find(name);
        if (i >= 0) {
            const TBufQX& src = *ImageBufs[static_cast<size_t>(i)];
            if (src.Len > 0) buf.BufAdd(src.Data, src.Len);
            buf.PointerSet(0);
        }
        return;
    }
    try {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(Game_.CommonPackage()), os::Access::Read);
        ReadPackEntry(pack, u"data\\PQI\\" + WStr(name), buf);
    } catch (...) {
        // Any failure of the direct read leaves buf empty instead of raising.
        buf.Clear();
    }
}

bool TGameImageStore::Pick(int32_t index, TGamePicture& picture) const {
    if (index < 0 || index >= Count()) return false;
    const TBufQX& source = *ImageBufs[static_cast<size_t>(index)];
    auto bytes = std::make_unique<TBufQX>();
    if (source.Len > 0) bytes->BufAdd(source.Data, source.Len);
    bytes->PointerSet(0);
    picture.Name = ImageNames.El_Get(index)->Text;
    picture.Bytes = std::move(bytes);
    return true;
}
