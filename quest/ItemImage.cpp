#include "quest/ItemImage.h"

#include "base/QX_Buf.h"
#include "image/GraphBuf.h"
#include "image/QX_ZPGF.h"

#include <exception>
#include <utility>

namespace {

void swapBuffers(TBufQX& a, TBufQX& b) noexcept {
    std::swap(a.Len, b.Len);
    std::swap(a.Capacity, b.Capacity);
    std::swap(a.Pointer, b.Pointer);
    std::swap(a.Data, b.Data);
    std::swap(a.Reserve, b.Reserve);
}

}  // namespace

ItemImageResult MakeItemImages(const std::string& fileName, TBufQX& image2, TBufQX& image1) {
    // The header tells the size: a picture of any other size is refused before its pixels are
    // decoded, however large it says it is.
    int32_t width = 0, height = 0;
    ZPGF_Handle header = ZPGF_ReadStart_File(fileName.c_str(), &width, &height);
    if (!header) return ItemImageResult::Unreadable;
    ZPGF_ReadFree(header);
    if (width != 32 || height != 32) return ItemImageResult::NotSize32;
    TGraphBufGR picture;
    try {
        picture.LoadFromFile32(fileName);
    } catch (const std::exception&) {
        return ItemImageResult::Unreadable;
    }
    if (picture.Width != 32 || picture.Height != 32) return ItemImageResult::NotSize32;
    if (!picture.HasAlpha()) return ItemImageResult::NoAlpha;
    // Built aside, so that a failure leaves no half-written container and no pair of images that
    // do not belong together.
    TBufQX big, small;
    try {
        picture.SaveToGI(big);
        picture.Rescale(25, 25, 5);
        picture.SaveToGI(small);
    } catch (const std::exception&) {
        return ItemImageResult::BuildFailed;
    }
    swapBuffers(image2, big);
    swapBuffers(image1, small);
    return ItemImageResult::Ok;
}

const char16_t* ItemImageMessageKey(ItemImageResult result) {
    switch (result) {
    case ItemImageResult::Unreadable:
        return u"FormEdit.ErrorImagePng";
    case ItemImageResult::NotSize32:
        return u"FormEdit.ErrorImage32";
    case ItemImageResult::NoAlpha:
        return u"FormEdit.ErrorImageAlpha";
    default:
        return u"";
    }
}

void LoadItemImage(const TBufQX& gameImage, TGraphBufGR& picture) {
    picture.Clear();
    picture.LoadFromGI(gameImage, kItemImageMaxSide);
}

bool ItemImageToPng(const TBufQX& gameImage, const std::string& fileName) {
    TGraphBufGR picture;
    LoadItemImage(gameImage, picture);
    if (picture.Width < 1 || picture.Height < 1) return false;
    picture.SaveToPNG(fileName);
    return true;
}
