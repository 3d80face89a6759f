#include "quest/GameImageStore.h"

#include "base/QX_Mem.h"
#include "image/GraphBuf.h"
#include "pack/QX_HsFile.h"
#include "quest/GameDir.h"

namespace {

const char16_t* const kCommonPackage = u"DATA\\common.pkg";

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

void ReadPackEntry(TPackFileQX& pack, WView path, TBufQX& buf) {
    buf.Clear();
    const int32_t n = pack.File_Open(path);
    if (n < 0) AbortSilentQX();
    bool ok = false;
    try {
        const int32_t size = pack.File_Size(n);
        if (size >= 0) {
            buf.LenSet(size);
            ok = size == 0 || pack.File_Read(n, buf.Data, size);
            buf.PointerSet(0);
        }
    } catch (...) {
        pack.File_Close(n);
        throw;
    }
    pack.File_Close(n);
    if (!ok) AbortSilentQX();
}

TGameImageStore& GameImages() {
    static TGameImageStore store;
    return store;
}

void TGameImageStore::ClearImages() {
    ImageBufs.clear();
    ImageBitmaps.clear();
    ImageNames.Clear();
}

void TGameImageStore::LoadImages(int32_t thumbWidth, int32_t thumbHeight) {
    ClearImages();
    try {
        TPackFileQX pack;
        pack.Open(GameDir + u"\\" + kCommonPackage);
        THsFolderQX* folder = pack.Root->Folder_FindPath(u"DATA\\PQI");
        if (!folder) AbortSilentQX();
        for (uint32_t i = 0; i < folder->Count; ++i) {
            const THsEntryQX* e = folder->Entry_Get(static_cast<int32_t>(i));
            if (e->Free != 0 || e->Kind == kHsKindFolder) continue;
            const WStr name = e->Name_Get();
            auto bytes = std::make_unique<TBufQX>();
            ReadPackEntry(pack, u"data\\PQI\\" + name, *bytes);

            auto thumb = std::make_unique<TBitmapEx>();
            {
                TGraphBufGR picture;
                picture.LoadThumbnail24(bytes->Data, bytes->Len, thumbWidth, thumbHeight);
                thumb->LoadAlphaFromGBuf(picture);
            }
            int32_t k = 0;
            for (auto* el = ImageNames.FirstEl; el && CmpQX(el->Text, name) <= 0; el = el->NextEl)
                ++k;
            ImageBufs.insert(ImageBufs.begin() + k, std::move(bytes));
            ImageBitmaps.insert(ImageBitmaps.begin() + k, std::move(thumb));
            ImageNames.Str_Insert(k, name);
        }
    } catch (...) {
        ClearImages();
    }
}

void TGameImageStore::GetImage(WView name, TBufQX& buf) const {
    buf.Clear();
    if (!ImageBufs.empty()) {
        const WStr key = lookupKey(name);
        int32_t i = 0;
        for (auto* el = ImageNames.FirstEl; el; el = el->NextEl, ++i) {
            if (lookupKey(el->Text) == key) {
                const TBufQX& src = *ImageBufs[static_cast<size_t>(i)];
                if (src.Len > 0) buf.BufAdd(src.Data, src.Len);
                buf.PointerSet(0);
                return;
            }
        }
        return;
    }
    try {
        TPackFileQX pack;
        pack.Open(GameDir + u"\\" + kCommonPackage);
        ReadPackEntry(pack, u"data\\PQI\\" + WStr(name), buf);
    } catch (...) {
        buf.Clear();
    }
}
