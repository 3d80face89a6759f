#include "quest/ItemImage.h"

#include "image/GraphBuf.h"

#include <utility>

namespace {

void swapBufs(TBufQX& a, TBufQX& b) noexcept {
    std::swap(a.Len, b.Len);
    std::swap(a.Capacity, b.Capacity);
    std::swap(a.Pointer, b.Pointer);
    std::swap(a.Data, b.Data);
    std::swap(a.Reserve, b.Reserve);
}

} // namespace

ItemImageCheck ItemImageFromPng(const std::string& fileName, TBufQX& image2, TBufQX& image1) {
    TGraphBufGR picture;
    try {
        picture.LoadFromFile32(fileName);
    } catch (...) {
        return ItemImageCheck::NotPng;
    }
    if (picture.Width != 32 || picture.Height != 32) return ItemImageCheck::Not32;
    if (!picture.HasAlpha()) return ItemImageCheck::NoAlpha;
    // Both images are built aside first, so that a failure cannot leave a half-written container
    // or a pair of images that do not belong together.
    try {
        TBufQX big, small;
        picture.SaveToGI(big);
        picture.Rescale(25, 25, 5);
        picture.SaveToGI(small);
        swapBufs(image2, big);
        swapBufs(image1, small);
    } catch (...) {
    }
    return ItemImageCheck::Ok;
}
