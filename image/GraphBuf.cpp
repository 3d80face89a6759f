/*
 * Holds one decoded picture and moves it between files, memory, resampling and the game image
 * container through the ZPGF functions. Every allocation goes through InitKind, which clears the
 * old picture first and checks the size against int32 limits. SaveToGI reserves a header and three
 * empty layer records, appends each layer's data, then fills in the records and rewrites the
 * header. LoadFromGI checks every record before it allocates anything. It then draws the layers
 * into a scratch buffer and converts that to 32-bit pixels.
 */
#include "image/GraphBuf.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "image/QX_ZPGF.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int32_t GiHeaderSize = 64;
constexpr int32_t GiRecordSize = 32;
// The header comes first, then the records at 64, 96 and 128. SaveToGI appends layer data from
// here on.
constexpr int32_t GiDataStart = GiHeaderSize + 3 * GiRecordSize;  // 160
constexpr int32_t GiFormat = 2;

int64_t alignedLine(int64_t width, int32_t pixelSize) {
    // Rounds a row up to a multiple of 4 bytes: width 5 at 3 bytes gives 15, which becomes 16.
    return (width * pixelSize + 3) & ~int64_t{3};
}

struct LayerKind {
    int32_t record;  // offset of its record in the container
    // Given a null output, build returns the size it needs; SaveToGI calls it this way once to
    // measure.
    int32_t (*build)(const void*, int32_t, int32_t, int32_t, void*);
    int32_t (*check)(const void*, int64_t, int32_t, int32_t);
    int32_t (*draw)(void*, int32_t, const void*);
};

// In the order they are written; they are drawn in the reverse order.
constexpr LayerKind GiLayers[3] = {
    {64, ZPGR_TransBuf_BuildFromRGBA_16, ZPGR_TransBuf_Check, ZPGR_TransBuf_Draw_5658},
    {96, ZPGR_TransAlphaBuf_BuildFromRGBA_16, ZPGR_TransAlphaBuf_Check, ZPGR_TransAlphaBuf_Draw_5658},
    {128, ZPGR_AlphaBuf_BuildFromRGBA, ZPGR_AlphaBuf_Check, ZPGR_AlphaBuf_Draw_5658},
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

void putHeader(uint8_t* h, const Rect& r) {
    // Zero-filled, so every field not set below reads as 0.
    std::memset(h, 0, GiHeaderSize);
    h[0] = 'g';
    h[1] = 'i';
    SetDwordLE(h + 4, 1);
    SetDwordLE(h + 8, static_cast<uint32_t>(r.left));
    SetDwordLE(h + 12, static_cast<uint32_t>(r.top));
    SetDwordLE(h + 16, static_cast<uint32_t>(r.right));
    SetDwordLE(h + 20, static_cast<uint32_t>(r.bottom));
    SetDwordLE(h + 24, 0xF800);
    SetDwordLE(h + 28, 0x07E0);
    SetDwordLE(h + 32, 0x001F);
    SetDwordLE(h + 40, GiFormat);
    SetDwordLE(h + 44, 3);
}

Rect getRect(const uint8_t* p) {
    return {static_cast<int32_t>(GetDwordLE(p)), static_cast<int32_t>(GetDwordLE(p + 4)),
            static_cast<int32_t>(GetDwordLE(p + 8)), static_cast<int32_t>(GetDwordLE(p + 12))};
}

}  // namespace

void TGraphBufGR::Clear() {
    // Foreign data is not this buffer's to free, so it is only dropped.
    if (Data && !DataForeign) FreeQX(Data);
    Data = nullptr;
    DataForeign = false;
    Width = Height = LineLen = PixelSize = PixelFormat = 0;
}

void TGraphBufGR::InitKind(int32_t width, int32_t height, int64_t lineLen, int32_t pixelSize) {
    Clear();
    // Computed in 64 bits, so an oversized picture is caught here: lineLen 40000 times height
    // 60000 is 2,400,000,000, which is above INT32_MAX and raises.
    const int64_t size = lineLen * height;
    // Sizes beyond what AllocQX takes fail as an allocation would.
    if (lineLen > INT32_MAX || size < 0 || size > INT32_MAX) RaiseQX("AllocQX. size=" + std::to_string(size));
    Data = static_cast<uint8_t*>(AllocQX(static_cast<int32_t>(size)));
    Width = width;
    Height = height;
    LineLen = static_cast<int32_t>(lineLen);
    // Both fields get the same value, which is what Is24 and Is32 test.
    PixelSize = PixelFormat = pixelSize;
}

void TGraphBufGR::Init24(int32_t width, int32_t height) {
    InitKind(width, height, alignedLine(width, 3), 3);
}

void TGraphBufGR::Init32(int32_t width, int32_t height) {
    InitKind(width, height, alignedLine(width, 4), 4);
}

void TGraphBufGR::Init32Line(int32_t width, int32_t height, int32_t lineLen) {
    InitKind(width, height, lineLen, 4);
}

bool TGraphBufGR::HasAlpha() const {
    if (!Is32() || !Data || Width < 1 || Height < 1) return false;
    // The first pixel's alpha is the reference. A value between 0 and 255 answers at once;
    // otherwise some pixel must differ from it.
    const uint8_t a = Data[3];
    if (a != 0 && a != 255) return true;
    for (int32_t y = 0; y < Height; ++y) {
        // PixelPtr steps by LineLen, so row padding is skipped.
        const uint8_t* p = PixelPtr(0, y) + 3;
        for (int32_t x = 0; x < Width; ++x, p += 4)
            if (*p != a) return true;
    }
    return false;
}

void TGraphBufGR::Load(const std::string& fileName, const void* data, int32_t size, int32_t pixelSize,
                       int32_t thumbWidth, int32_t thumbHeight) {
    Clear();
    const bool fromFile = data == nullptr;
    int32_t width = 0, height = 0;
    // A null data pointer selects the file. LoadFromBuf24 and LoadThumbnail24 turn away null
    // first, so a memory load never takes the file road.
    ZPGF_Handle handle = fromFile ? ZPGF_ReadStart_File(fileName.c_str(), &width, &height)
                                  : ZPGF_ReadStart_Buf(data, size, &width, &height);
    if (!handle) RaiseQX(fromFile ? "1 Error load file:" + fileName : std::string("1 Error load"));
    // May lower width and height to a reduced decoding scale, so the buffer below is sized from
    // the values it returns.
    if (thumbWidth > 0) ZPGF_ReadForThumbnail(handle, thumbWidth, thumbHeight, &width, &height);
    try {
        if (pixelSize == 3)
            Init24(width, height);
        else
            Init32(width, height);
    } catch (...) {
        // The handle is freed before the allocation error goes on, and Clear leaves the buffer
        // empty.
        ZPGF_ReadFree(handle);
        Clear();
        throw;
    }
    // Decodes straight into Data with the buffer's own row length, padding included.
    if (!ZPGF_Read(handle, Data, LineLen, 0xFF0000, 0xFF00, 0xFF, pixelSize == 4 ? 0xFF000000 : 0,
                   pixelSize)) {
        Clear();
        RaiseQX(fromFile ? "2 Error load file:" + fileName : std::string("2 Error load"));
    }
}

void TGraphBufGR::LoadFromFile24(const std::string& fileName) {
    Load(fileName, nullptr, 0, 3);
}

void TGraphBufGR::LoadFromFile32(const std::string& fileName) {
    Load(fileName, nullptr, 0, 4);
}

void TGraphBufGR::LoadFromBuf24(const void* data, int32_t size) {
    if (!data) {
        // No bytes: the same outcome as bytes that are no picture.
        Clear();
        RaiseQX("1 Error load");
    }
    Load({}, data, size, 3);
}

void TGraphBufGR::LoadThumbnail24(const void* data, int32_t size, int32_t width, int32_t height) {
    if (!data) {
        Clear();
        RaiseQX("1 Error load");
    }
    Load({}, data, size, 3, width, height);
    // Does nothing when the decoded size already matches.
    Rescale(width, height, 5);
}

void TGraphBufGR::Rescale(int32_t width, int32_t height, int32_t mode) {
    if (Width == 0 || Height == 0 || width < 1 || height < 1 || (width == Width && height == Height)) return;
    const int64_t line = alignedLine(width, PixelSize);
    const int64_t size = line * height;
    // line times height is 64-bit, so an oversized target raises before any memory is taken.
    if (size > INT32_MAX) RaiseQX("AllocQX. size=" + std::to_string(size));
    auto* mem = static_cast<uint8_t*>(AllocQX(static_cast<int32_t>(size)));
    // Resamples into new memory, so the old picture stays whole until this succeeds.
    if (!ZPGF_Rescale(mem, width, height, static_cast<int32_t>(line), Data, Width, Height, LineLen, PixelSize,
                      mode)) {
        // Scratch memory running short gets here (or fields set by hand that do not fit together);
        // the picture stays as it was.
        FreeQX(mem);
        RaiseQX("TGraphBufGR.Rescale. width=" + std::to_string(width) + " height=" + std::to_string(height));
    }
    // The old pixels go only after success, and the buffer then owns mem.
    if (Data && !DataForeign) FreeQX(Data);
    Data = mem;
    DataForeign = false;
    Width = width;
    Height = height;
    LineLen = static_cast<int32_t>(line);
}

void TGraphBufGR::SaveToPNG(const std::string& fileName) const {
    // An empty buffer or another format writes no file and raises nothing.
    if (!(Is32() || Is24()) || !Data || Width < 1 || Height < 1) return;
    if (!ZPGF_Write_PNG_File(fileName.c_str(), Data, LineLen, Width, Height, Is32() ? 1 : 0, 1))
        RaiseQX("Error save file:" + fileName);
}

void TGraphBufGR::SaveToGI(TBufQX& buf) const {
    uint8_t header[GiHeaderSize];
    // Zeroed records mark every layer absent until one is written; LoadFromGI skips a record whose
    // offset is 0.
    uint8_t records[3 * GiRecordSize] = {};
    Rect picture;
    buf.Clear();
    // Written first to reserve its 64 bytes; rewritten at the end with the rectangle the layers
    // cover.
    putHeader(header, picture);
    buf.BufAdd(header, GiHeaderSize);
    buf.BufAdd(records, sizeof records);
    const Rect layer{0, 0, Width, Height};
    // A picture with no width or height gives a container of only the header and empty records.
    if (layer.right > 0 && layer.bottom > 0) {
        // The layers read 4-byte pixels; anything else cannot be encoded.
        if (!Is32() || !Data) RaiseQX("Error save file.");
        for (const LayerKind& kind : GiLayers) {
            const uint8_t* origin = PixelPtr(layer.left, layer.top);
            // The first call only measures. A result below 1 means this layer cannot be built.
            const int32_t n =
                kind.build(origin, LineLen, layer.right - layer.left, layer.bottom - layer.top, nullptr);
            if (n < 1) RaiseQX("Error save file.");
            TBufQX scratch;
            scratch.LenSet(n);
            kind.build(origin, LineLen, layer.right - layer.left, layer.bottom - layer.top, scratch.Data);
            uint8_t record[GiRecordSize] = {};
            // The record holds the offset and size of the data, then the layer's rectangle.
            SetDwordLE(record, static_cast<uint32_t>(buf.Pointer));
            SetDwordLE(record + 4, static_cast<uint32_t>(n));
            SetDwordLE(record + 8, static_cast<uint32_t>(layer.left));
            SetDwordLE(record + 12, static_cast<uint32_t>(layer.top));
            SetDwordLE(record + 16, static_cast<uint32_t>(layer.right));
            SetDwordLE(record + 20, static_cast<uint32_t>(layer.bottom));
            buf.BufAdd(scratch.Data, n);
            // Writes the record into its fixed slot in the reserved area, after the data has been
            // appended.
            buf.BufSet(kind.record, record, GiRecordSize);
            // The first layer sets the picture rectangle and later ones widen it to the union. All
            // three share one rectangle here, so the result is that rectangle.
            if (picture.right - picture.left < 1 || picture.bottom - picture.top < 1) {
                picture = layer;
            } else {
                picture.left = std::min(picture.left, layer.left);
                picture.top = std::min(picture.top, layer.top);
                picture.right = std::max(picture.right, layer.right);
                picture.bottom = std::max(picture.bottom, layer.bottom);
            }
        }
    }
    putHeader(header, picture);
    buf.BufSet(0, header, GiHeaderSize);
}

void TGraphBufGR::LoadFromGI(const TBufQX& buf, int32_t maxSide) {
    // A short or null buffer leaves the picture as it was.
    if (buf.Len < GiDataStart || !buf.Data) return;
    const uint8_t* d = buf.Data;
    if (GetDwordLE(d + 40) != GiFormat) return;
    const Rect picture = getRect(d + 8);
    // 64-bit subtraction: left -2,000,000,000 and right 2,000,000,000 give 4,000,000,000, which
    // fails the side check instead of wrapping.
    const int64_t w = int64_t{picture.right} - picture.left, h = int64_t{picture.bottom} - picture.top;
    const int64_t side = std::min<int64_t>(maxSide, ZPGF_MaxSide);
    // Negative sizes, a side above the smaller of maxSide and ZPGF_MaxSide, or too many pixels all
    // return before anything changes.
    if (w < 0 || h < 0 || w > side || h > side || w * h > ZPGF_MaxPixels) return;

    // Every present layer must lie inside the buffer and the picture and hold well-formed data
    // before anything changes: the layer data comes from files and is drawn without bounds checks.
    struct Present {
        const LayerKind* kind;
        Rect rect;
        const uint8_t* data;
    };
    Present present[3];
    int count = 0;
    for (const LayerKind& kind : GiLayers) {
        const uint8_t* rec = d + kind.record;
        const uint32_t offset = GetDwordLE(rec), size = GetDwordLE(rec + 4);
        // An offset of 0 marks an absent layer.
        if (offset == 0) continue;
        // The sum is 64-bit, so a large offset plus a size cannot wrap past the check.
        if (uint64_t{offset} + size > static_cast<uint64_t>(buf.Len)) return;
        const Rect r = getRect(rec + 8);
        if (r.left < picture.left || r.top < picture.top || r.right > picture.right ||
            r.bottom > picture.bottom || r.left > r.right || r.top > r.bottom)
            return;
        // check validates the data against its byte count and the layer's size, since draw reads
        // it without bounds checks.
        if (!kind.check(d + offset, size, r.right - r.left, r.bottom - r.top)) return;
        present[count++] = {&kind, r, d + offset};
    }

    // Clear runs here, so the old picture goes only once every layer has passed. w * 4 is already
    // a multiple of 4.
    Init32Line(static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(w * 4));
    const int32_t workLine = static_cast<int32_t>(w * 3);
    // Zero-filled scratch at 3 bytes a pixel, so any area no layer covers stays zero.
    auto* work = static_cast<uint8_t*>(AllocClearQX(static_cast<int32_t>(w * h * 3)));
    // Drawn last record first, so earlier records end up on top.
    for (int i = count - 1; i >= 0; --i) {
        const Present& p = present[i];
        // The byte offset of the layer's corner in the scratch: a layer at (2, 1) in a picture at
        // (0, 0) that is 10 wide starts at (1 * 10 + 2) * 3 = 36.
        const int64_t at =
            ((int64_t{p.rect.top} - picture.top) * w + (int64_t{p.rect.left} - picture.left)) * 3;
        p.kind->draw(work + at, workLine, p.data);
    }
    // Fills Data with the 32-bit pixels from the scratch, which is freed afterwards.
    ZPGF_Convert5658toBGRA(work, workLine, Data, LineLen, Width, Height);
    FreeQX(work);
}
