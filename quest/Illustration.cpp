/*
 * Decides whether a picture may serve as a quest illustration. ReadIllustration and
 * CheckIllustration decode it as 24-bit, from a file or from bytes, turn a decoding exception into
 * Unreadable, then apply IsIllustrationSize. IllustrationMessageKey maps a refusal to its language
 * key, and SortIllustrationFiles orders chosen files by their names in the code page.
 */
#include "quest/Illustration.h"

#include "base/QX_Buf.h"
#include "image/GraphBuf.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <exception>

bool IsIllustrationSize(int32_t width, int32_t height) {
    // Both bounds are inclusive: 343 x 394 passes, while 344 x 393 or 342 x 395 is WrongSize.
    return (width == 342 || width == 343) && height >= 392 && height <= 394;
}

IllustrationResult ReadIllustration(const std::string& fileName, TGraphBufGR& picture) {
    try {
        picture.LoadFromFile24(fileName);
    } catch (const std::exception&) {
        return IllustrationResult::Unreadable;
    }
    return IsIllustrationSize(picture.Width, picture.Height) ? IllustrationResult::Ok
                                                             : IllustrationResult::WrongSize;
}

IllustrationResult CheckIllustration(const TBufQX& bytes) {
    TGraphBufGR picture;
    try {
        picture.LoadFromBuf24(bytes.Data, bytes.Len);
    } catch (const std::exception&) {
        return IllustrationResult::Unreadable;
    }
    return IsIllustrationSize(picture.Width, picture.Height) ? IllustrationResult::Ok
                                                             : IllustrationResult::WrongSize;
}

const char16_t* IllustrationMessageKey(IllustrationResult result) {
    switch (result) {
    case IllustrationResult::Unreadable:
        return u"FormEdit.ErrorImageJpeg";
    case IllustrationResult::WrongSize:
        return u"FormEdit.ErrorImage343";
    // Ok lands here and gets the empty key.
    default:
        return u"";
    }
}

void SortIllustrationFiles(std::vector<WStr>& files) {
    std::vector<std::pair<std::string, WStr>> keyed;
    keyed.reserve(files.size());
    // Each name is converted once rather than at every comparison; files holds moved-from entries
    // until it is cleared below.
    for (WStr& f : files)
        keyed.emplace_back(os::toCodePage(f), std::move(f));
    // std::string compares char_traits<char>::lt, which orders as unsigned char.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    files.clear();
    for (auto& [key, file] : keyed)
        files.push_back(std::move(file));
}
