// PNG writing through libpng: the picture is encoded into memory, then written to the file in one
// piece, so a picture that cannot be encoded never leaves a file behind.
#include "image/QX_ZPGF.h"

#include "platform/File.h"
#include "platform/Path.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {

// Growable output buffer for libpng: len bytes of data are used out of cap allocated. The caller
// frees data with std::free on every path, including after a failed encode.
struct MemoryOut {
    uint8_t* data = nullptr;
    size_t len = 0;
    size_t cap = 0;
};

// libpng must not get control back from an error handler, so this jumps to the setjmp point in
// encode. The message is dropped.
[[noreturn]] void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep bytes, size_t count) {
    auto* out = static_cast<MemoryOut*>(png_get_io_ptr(png));
    // Grows only when the free room is smaller than count. cap starts at 4096 and doubles until it
    // fits: len 4000, cap 4096, count 200 gives 8192.
    if (count > out->cap - out->len) {
        size_t cap = out->cap ? out->cap : 4096;
        while (cap - out->len < count)
            cap *= 2;
        void* p = std::realloc(out->data, cap);
        // This reaches pngError and then the setjmp in encode, which returns false. data still
        // holds the old block, so the caller's free covers it.
        if (!p) png_error(png, "out of memory");
        out->data = static_cast<uint8_t*>(p);
        out->cap = cap;
    }
    std::memcpy(out->data + out->len, bytes, count);
    out->len += count;
}

// Nothing to flush, because all output stays in memory until the file is written.
void pngFlush(png_structp) {}

// Encodes into out; false on failure. Only plain C objects live across setjmp.
bool encode(MemoryOut* out, png_bytep* rows, int32_t width, int32_t height, bool alpha, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Any later libpng error resumes here with a nonzero value, so the structs are destroyed and
    // encode reports failure.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The source rows are in B,G,R(,A) order. This makes libpng swap them so the file gets RGB.
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int32_t ZPGF_Write_PNG_File(const char* fileName, const void* pixels, int32_t lineLen, int32_t width,
                            int32_t height, int32_t alpha, int32_t level) {
    const int bpp = alpha ? 4 : 3;
    // lineLen must cover width*bpp bytes. int64_t keeps the product from overflowing int32.
    if (!fileName || !pixels || width < 1 || height < 1 || lineLen < int64_t{width} * bpp) return 0;
    std::vector<png_bytep> rows;
    try {
        // The function reports failure as 0, so an allocation failure is turned into a return
        // code.
        rows.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * lineLen);
    MemoryOut out;
    const bool encoded = encode(&out, rows.data(), width, height, alpha != 0,
                                level == 0 ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION);
    bool written = false;
    if (encoded) {
        os::File file;
        // The file is created only after encoding succeeded. A short write removes it, so a
        // failure leaves no partial file.
        if (file.open(fileName, os::Access::ReadWrite, os::Disposition::CreateAlways)) {
            written = file.write(out.data, static_cast<int64_t>(out.len)) == static_cast<int64_t>(out.len);
            file.close();
            if (!written) os::deleteFile(fileName);
        }
    }
    std::free(out.data);
    return written ? 1 : 0;
}
