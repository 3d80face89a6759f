#pragma once
// TGraphBufGR: one decoded picture in memory, 24-bit (blue, green, red bytes) or 32-bit (blue,
// green, red, alpha; colour not multiplied by alpha), top row first. The program's only road to
// picture files: decoding JPEG and PNG, resampling, PNG writing, and the game image container.
#include "image/QX_ZPGF.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TBufQX;

class TGraphBufGR {
public:
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t LineLen = 0;
    uint8_t* Data = nullptr;
    bool DataForeign = false;
    int32_t PixelSize = 0;
    int32_t PixelFormat = 0;

    TGraphBufGR() = default;
    ~TGraphBufGR() { Clear(); }
    TGraphBufGR(const TGraphBufGR&) = delete;
    TGraphBufGR& operator=(const TGraphBufGR&) = delete;

    void Clear();
    // A picture of that size with uninitialised pixels; rows padded to a multiple of 4 bytes.
    void Init24(int32_t width, int32_t height);
    void Init32(int32_t width, int32_t height);
    void Init32Line(int32_t width, int32_t height, int32_t lineLen);

    bool Is32() const { return PixelSize == 4 && PixelFormat == 4; }
    bool Is24() const { return PixelSize == 3 && PixelFormat == 3; }
    // Whether the alpha bytes of a 32-bit picture carry information: false when every pixel has
    // the same alpha of 0 or 255.
    bool HasAlpha() const;
    uint8_t* PixelPtr(int32_t x, int32_t y) const {
        return Data + static_cast<ptrdiff_t>(x) * PixelSize + static_cast<ptrdiff_t>(y) * LineLen;
    }

    // Decoding a JPEG or PNG file (UTF-8 name) or file bytes in memory. Errors: "1 Error load file:"
    // + name when the file cannot be read or is no picture this program reads, "2 Error load file:"
    // + name when its pixels cannot be decoded; "1 Error load" and "2 Error load" from memory. The
    // buffer is empty after an error.
    void LoadFromFile24(const std::string& fileName);
    void LoadFromFile32(const std::string& fileName);
    void LoadFromBuf24(const void* data, int32_t size);
    // LoadFromBuf24, then Rescale(width, height, 5), faster: a JPEG is decoded at a reduced scale
    // where one still covers the size (see ZPGF_ReadForThumbnail). The same errors as LoadFromBuf24.
    void LoadThumbnail24(const void* data, int32_t size, int32_t width, int32_t height);

    // Resamples to the new size (mode 5: bicubic). Nothing happens for an empty buffer, a size
    // below 1 or the current size.
    void Rescale(int32_t width, int32_t height, int32_t mode);

    // Writes the picture as a PNG file (RGBA for 32-bit, RGB for 24-bit). An empty buffer writes
    // nothing. A file that cannot be written raises "Error save file:" + name.
    void SaveToPNG(const std::string& fileName) const;

    // Replaces buf with the game image container of this 32-bit picture; raises "Error save file."
    // when a layer cannot be built or the picture is not 32-bit.
    void SaveToGI(TBufQX& buf) const;
    // Makes a 32-bit picture from the game image container in buf. A container that is cut short,
    // has another format code, a layer outside the picture, damaged layer data or a picture above
    // the size limit leaves the buffer as it was; so does one whose picture is wider or higher
    // than maxSide, refused before any pixel memory is taken.
    void LoadFromGI(const TBufQX& buf, int32_t maxSide = ZPGF_MaxSide);

private:
    void InitKind(int32_t width, int32_t height, int64_t lineLen, int32_t pixelSize);
    void Load(const std::string& fileName, const void* data, int32_t size, int32_t pixelSize,
              int32_t thumbWidth = 0, int32_t thumbHeight = 0);
};
