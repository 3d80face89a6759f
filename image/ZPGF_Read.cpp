// Picture reading: JPEG through TurboJPEG, PNG through libpng. A handle holds the file bytes (or
// points at the caller's) and, for PNG, the libpng state after the header.
#include "image/QX_ZPGF.h"

#include "platform/File.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <png.h>
#include <turbojpeg.h>
#include <vector>

namespace {

enum class Format { Jpeg, Png };

struct PngSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

}  // namespace

struct ZPGF_Reader {
    Format format = Format::Jpeg;
    std::vector<uint8_t> owned;  // the file's bytes, for a read started from a file
    const uint8_t* data = nullptr;
    size_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t decodeWidth = 0;  // the size ZPGF_Read gives: the picture's, or a JPEG's at a reduced scale
    int32_t decodeHeight = 0;
    int jpegFlags = 0;  // added for a thumbnail
    png_structp png = nullptr;
    png_infop pngInfo = nullptr;
    PngSource pngSource;

    ~ZPGF_Reader() {
        if (png) png_destroy_read_struct(&png, &pngInfo, nullptr);
    }
};

namespace {

bool sizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= ZPGF_MaxSide && height <= ZPGF_MaxSide &&
           width * height <= ZPGF_MaxPixels;
}

// One decompressor per thread, kept between header reads: creating one costs about as much as
// reading a small picture's header. After a failed call it is replaced, since a failed header read
// can leave it in a state where the next header read reports success without a size. Every decode
// starts on a fresh one: a decompressor keeps the quantisation and Huffman tables of the last
// stream it read, and a picture lacking its own would otherwise decode with another's.
class Decompressor {
public:
    ~Decompressor() { reset(); }
    tjhandle get() {
        if (!h_) h_ = tjInitDecompress();
        return h_;
    }
    void reset() {
        if (h_) tjDestroy(h_);
        h_ = nullptr;
    }

private:
    tjhandle h_ = nullptr;
};
thread_local Decompressor decompressor;

// Scans are limited so that a crafted progressive file cannot take unbounded time; a warning that
// loses data (data cut short, corrupt entropy data) fails the read instead of giving a grey or
// garbled picture.
constexpr int JpegFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

// True when the decompressor's last trouble was a warning that loses no data: stray bytes before a
// marker, which many cameras and editors leave behind.
bool harmlessJpegWarning(tjhandle tj) {
    return tj && tjGetErrorCode(tj) == TJERR_WARNING &&
           std::strstr(tjGetErrorStr2(tj), "extraneous bytes before marker") != nullptr;
}

bool jpegHeader(ZPGF_Reader& r) {
    tjhandle tj = decompressor.get();
    if (!tj || r.size > static_cast<size_t>(ZPGF_MaxFileSize)) return false;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, r.data, static_cast<unsigned long>(r.size), &w, &h, &subsamp, &colorspace) !=
        0) {
        const bool usable = tjGetErrorCode(tj) == TJERR_WARNING && w > 0 && h > 0;
        decompressor.reset();
        if (!usable) return false;
    }
    // CMYK pictures cannot be converted to RGB by TurboJPEG.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return false;
    r.width = w;
    r.height = h;
    return true;
}

[[noreturn]] void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

// Reads the PNG header. Only plain C objects live between setjmp and a possible longjmp.
bool pngHeader(ZPGF_Reader& r) {
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!r.png) return false;
    r.pngInfo = png_create_info_struct(r.png);
    if (!r.pngInfo) return false;
    r.pngSource = PngSource{r.data, r.size, 0};
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r.pngSource, pngRead);
    png_set_user_limits(r.png, ZPGF_MaxSide, ZPGF_MaxSide);
    png_read_info(r.png, r.pngInfo);
    r.width = static_cast<int32_t>(png_get_image_width(r.png, r.pngInfo));
    r.height = static_cast<int32_t>(png_get_image_height(r.png, r.pngInfo));
    return true;
}

ZPGF_Handle start(ZPGF_Reader* r, int32_t* width, int32_t* height) {
    static constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bool ok = false;
    if (r->size >= 8 && std::memcmp(r->data, PngSignature, 8) == 0) {
        r->format = Format::Png;
        ok = pngHeader(*r);
    } else if (r->size >= 3 && r->data[0] == 0xFF && r->data[1] == 0xD8 && r->data[2] == 0xFF) {
        r->format = Format::Jpeg;
        ok = jpegHeader(*r);
    }
    if (!ok || !sizeAllowed(r->width, r->height)) {
        delete r;
        return nullptr;
    }
    r->decodeWidth = r->width;
    r->decodeHeight = r->height;
    if (width) *width = r->width;
    if (height) *height = r->height;
    return r;
}

// Decodes a JPEG into 3-byte BGR or 4-byte BGRA rows.
bool jpegDecode(const ZPGF_Reader& r, uint8_t* dst, int32_t lineLen, int bytesPerPixel) {
    // A file whose end marker alone is missing gets one: when its scan data is complete it decodes
    // cleanly, when the data was cut short the decoder meets the marker early and warns.
    const uint8_t* data = r.data;
    size_t size = r.size;
    std::vector<uint8_t> completed;
    if (size < 2 || data[size - 2] != 0xFF || data[size - 1] != 0xD9) {
        completed.reserve(size + 2);
        completed.assign(data, data + size);
        completed.push_back(0xFF);
        completed.push_back(0xD9);
        data = completed.data();
        size = completed.size();
    }
    const int format = bytesPerPixel == 4 ? TJPF_BGRA : TJPF_BGR;
    tjhandle tj = nullptr;
    auto decode = [&](int flags) {
        decompressor.reset();
        tj = decompressor.get();
        return tj && tjDecompress2(tj, data, static_cast<unsigned long>(size), dst, r.decodeWidth, lineLen,
                                   r.decodeHeight, format, flags | r.jpegFlags) == 0;
    };
    bool ok = decode(JpegFlags);
    // Stray bytes stopped the first pass: decode through them, and keep the picture when they were
    // the only trouble.
    if (!ok && harmlessJpegWarning(tj)) ok = decode(TJFLAG_LIMITSCANS) || harmlessJpegWarning(tj);
    if (!ok) decompressor.reset();
    return ok;
}

// Decodes a PNG into 3-byte BGR (alpha dropped) or 4-byte BGRA rows (alpha 255 when the picture
// has none). Gamma chunks are not applied: the stored values are the picture. rows holds the
// address of each destination row. The file must be complete up to its end chunk.
bool pngDecode(ZPGF_Reader& r, png_bytep* rows, int bytesPerPixel) {
    png_structp png = r.png;
    png_infop info = r.pngInfo;
    if (setjmp(png_jmpbuf(png))) return false;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (bytesPerPixel == 4 && !hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (bytesPerPixel == 3 && hasAlpha) png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(r.width) * static_cast<size_t>(bytesPerPixel))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);  // checks the last data chunk, so a file cut short fails
    return true;
}

// Byte position of a mask inside a pixel, -1 for mask 0, -2 when it is not one whole byte.
int maskByte(uint32_t mask, int bytesPerPixel) {
    if (mask == 0) return -1;
    for (int i = 0; i < bytesPerPixel; ++i)
        if (mask == 0xFFu << (8 * i)) return i;
    return -2;
}

bool decodeRows(ZPGF_Reader& r, uint8_t* dst, int32_t lineLen, int bytesPerPixel) {
    if (r.format == Format::Jpeg) return jpegDecode(r, dst, lineLen, bytesPerPixel);
    std::vector<png_bytep> rows(static_cast<size_t>(r.height));
    for (int32_t y = 0; y < r.height; ++y)
        rows[static_cast<size_t>(y)] = dst + static_cast<size_t>(y) * lineLen;
    return pngDecode(r, rows.data(), bytesPerPixel);
}

}  // namespace

ZPGF_Handle ZPGF_ReadStart_File(const char* fileName, int32_t* width, int32_t* height) {
    if (!fileName) return nullptr;
    try {
        os::File file;
        if (!file.open(fileName, os::Access::Read)) return nullptr;
        const int64_t size = file.size();
        if (size < 0 || size > ZPGF_MaxFileSize) return nullptr;
        auto* r = new ZPGF_Reader;
        r->owned.resize(static_cast<size_t>(size));
        if (file.read(r->owned.data(), size) != size) {
            delete r;
            return nullptr;
        }
        r->data = r->owned.data();
        r->size = r->owned.size();
        return start(r, width, height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ZPGF_Handle ZPGF_ReadStart_Buf(const void* data, int32_t size, int32_t* width, int32_t* height) {
    if (!data || size <= 0) return nullptr;
    auto* r = new (std::nothrow) ZPGF_Reader;
    if (!r) return nullptr;
    r->data = static_cast<const uint8_t*>(data);
    r->size = static_cast<size_t>(size);
    return start(r, width, height);
}

void ZPGF_ReadFree(ZPGF_Handle handle) {
    delete handle;
}

void ZPGF_ReadForThumbnail(ZPGF_Handle handle, int32_t width, int32_t height, int32_t* decodeWidth,
                           int32_t* decodeHeight) {
    if (!handle) return;
    ZPGF_Reader& r = *handle;
    const bool shrinks = width >= 1 && height >= 1 && width <= r.width && height <= r.height &&
                         (width < r.width || height < r.height);
    if (r.format == Format::Jpeg && shrinks) {
        // TurboJPEG's scales of 1/2 and 1/4 decode faster than the whole picture; its other scales
        // (3/8, 5/8, 3/4, 7/8) decode slower than the whole picture, and 1/8 keeps one value of each
        // 8 x 8 block, visibly coarser, so they are not used.
        for (const int denom : {4, 2}) {
            const tjscalingfactor f{1, denom};
            const int32_t w = TJSCALED(r.width, f), h = TJSCALED(r.height, f);
            if (w >= width && h >= height) {
                r.decodeWidth = w;
                r.decodeHeight = h;
                break;
            }
        }
        // The chroma detail that smooth upsampling adds does not survive the shrinking.
        r.jpegFlags = TJFLAG_FASTUPSAMPLE;
    }
    if (decodeWidth) *decodeWidth = r.decodeWidth;
    if (decodeHeight) *decodeHeight = r.decodeHeight;
}

int32_t ZPGF_Read(ZPGF_Handle handle, void* dst, int32_t lineLen, uint32_t redMask, uint32_t greenMask,
                  uint32_t blueMask, uint32_t alphaMask, int32_t bytesPerPixel) {
    if (!handle) return 0;
    ZPGF_Reader& r = *handle;
    bool ok = false;
    try {
        const int rb = maskByte(redMask, bytesPerPixel), gb = maskByte(greenMask, bytesPerPixel),
                  bb = maskByte(blueMask, bytesPerPixel), ab = maskByte(alphaMask, bytesPerPixel);
        const bool masksValid = bytesPerPixel >= 3 && bytesPerPixel <= 4 && rb >= 0 && gb >= 0 && bb >= 0 &&
                                ab >= -1 && rb != gb && rb != bb && gb != bb && ab != rb && ab != gb &&
                                ab != bb;
        if (dst && masksValid && lineLen >= int64_t{r.decodeWidth} * bytesPerPixel) {
            auto* out = static_cast<uint8_t*>(dst);
            if (rb == 2 && gb == 1 && bb == 0 && (bytesPerPixel == 3 ? ab == -1 : ab == 3)) {
                // The program's own layouts decode straight into the destination.
                ok = decodeRows(r, out, lineLen, bytesPerPixel);
            } else {
                // Any other placement goes through BGRA rows.
                const size_t rowBytes = static_cast<size_t>(r.decodeWidth) * 4;
                std::vector<uint8_t> bgra(rowBytes * static_cast<size_t>(r.decodeHeight));
                ok = decodeRows(r, bgra.data(), static_cast<int32_t>(rowBytes), 4);
                for (int32_t y = 0; ok && y < r.decodeHeight; ++y) {
                    const uint8_t* s = bgra.data() + rowBytes * static_cast<size_t>(y);
                    uint8_t* d = out + static_cast<size_t>(y) * lineLen;
                    for (int32_t x = 0; x < r.decodeWidth; ++x, s += 4, d += bytesPerPixel) {
                        std::memset(d, 0, static_cast<size_t>(bytesPerPixel));
                        d[bb] = s[0];
                        d[gb] = s[1];
                        d[rb] = s[2];
                        if (ab >= 0) d[ab] = s[3];
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    delete handle;
    return ok ? 1 : 0;
}
