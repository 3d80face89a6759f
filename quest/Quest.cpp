// The quest record: its identifier, its pictures, the file its package is, and the description
// container.
#include "quest/Quest.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Random.h"

#include <algorithm>
#include <stdexcept>

// Each byte gives two digits, high half first: 0xA5 gives "a5", and 16 bytes give 32 characters.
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
    // Header: 0 at offset 0, logicCrc at 4, a place for the text CRC at 8, seed at 12.
    buf.DwordAdd(0);
    buf.DwordAdd(logicCrc);
    buf.DwordAdd(0);
    buf.DwordAdd(seed);
    if (text.Len > 0) buf.BufAdd(text.Data, text.Len);
    // The CRC is taken before scrambling, because QuestInfoUnpack compares it with the unscrambled
    // text.
    buf.DwordSet(8, buf.CrcGet(16, buf.Len));
    // Only bytes 16 to the end are scrambled, so the seed at 12 stays readable for unpacking.
    buf.Scramble(buf.DwordGet(12), 16, buf.Len);
}

bool QuestInfoUnpack(TBufQX& buf, uint32_t& logicCrc) {
    // Too short for the header: buf is left as it is and logicCrc is not set.
    if (buf.Len < 16) return false;
    logicCrc = static_cast<uint32_t>(buf.DwordGet(4));
    const uint32_t textCrc = static_cast<uint32_t>(buf.DwordGet(8));
    // Unscrambles in place before the comparison, so buf holds the plain text whether or not the
    // CRC matches.
    buf.Scramble(buf.DwordGet(12), 16, buf.Len);
    return textCrc == buf.CrcGet(16, buf.Len);
}

TQuest::TQuest() {
    uint8_t bytes[16];
    try {
        const auto guid = os::newGuid();
        std::copy(guid.begin(), guid.end(), bytes);
    } catch (const std::exception&) {
        // Any exception from the GUID source becomes the program's own raise.
        RaiseQX("NewGUID");
    }
    Id = GuidToId(bytes);
}

// Delegates first, so the new quest gets its fresh Id before Game is set.
TQuest::TQuest(TGameFolder game) : TQuest() {
    Game = std::move(game);
}

TQuest::~TQuest() {
    Clear();
}

void TQuest::Clear() {
    if (Package) Package->Close();
    Package.reset();
    Pictures.clear();
    Logic.Clear();
    ItemImage1.Clear();
    ItemImage2.Clear();
    Name.clear();
    PackagePath.clear();
    ItemOwner = u"None";
    ItemCost = u"Small";
    Connected = false;
    PackageFile_.reset();
    PicturesDropped_ = false;
}

void TQuest::RememberPackageFile() {
    os::FileInfo info;
    // With no open package, or no info for its handle, nothing is remembered, and ForeignFileAt
    // then treats any file found as foreign.
    if (Package && Package->Handle.info(info))
        PackageFile_ = info;
    else
        PackageFile_.reset();
}

std::string TQuest::ForeignFileAt(WView path) const {
    const std::string found = os::findCaseInsensitive(Game.Package(path));
    if (found.empty()) return {};
    // A link counts as the file it leads to.
    os::FileInfo info;
    // No remembered file, no info, or a file that is not regular: the file found counts as
    // foreign.
    if (!PackageFile_ || !os::fileInfo(found, info) || !info.regular()) return Game.Shown(found);
    return PackageFile_->sameFile(info) ? std::string() : Game.Shown(found);
}

void TQuest::Picture_Add(std::shared_ptr<TBufQX> bytes, WView links, WView ref) {
    Pictures.push_back({std::move(bytes), WStr(ref), WStr(links), WStr()});
}

void TQuest::Picture_Delete(int32_t index) {
    if (index < 0 || index >= Picture_Count()) return;
    Pictures.erase(Pictures.begin() + index);
}

void TQuest::Picture_Move(int32_t index, int32_t newIndex) {
    const int32_t count = Picture_Count();
    if (index < 0 || index >= count || newIndex < 0 || newIndex >= count || index == newIndex) return;
    const auto at = [this](int32_t i) { return Pictures.begin() + i; };
    // Moving 1 to 3 in A B C D E rotates B to the end of the span, giving A C D B E; moving 3 to 1
    // gives A D B C E.
    if (index < newIndex)
        std::rotate(at(index), at(index + 1), at(newIndex + 1));
    else
        std::rotate(at(newIndex), at(index), at(index + 1));
}
