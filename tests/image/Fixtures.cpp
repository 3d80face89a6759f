/*
 * Builds test pictures in memory as Bgra and encodes them into JPEG or PNG byte strings. Each Bgra
 * pixel holds 4 bytes in blue, green, red, alpha order. photo gives an opaque, noisy gradient from
 * a seed. item gives a 32 x 32 shape with opaque, partly transparent and fully transparent pixels.
 * jpeg compresses with libjpeg-turbo at 4:2:0 chroma subsampling. png first builds a palette when
 * one is asked for, packs every pixel into rows for the requested colour type and bit depth, then
 * writes them through libpng into a string.
 */
#include "Fixtures.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <map>
#include <png.h>
#include <stdexcept>
#include <turbojpeg.h>

namespace fixtures {

Bgra photo(int width, int height, unsigned seed) {
    Bgra b{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    // Scrambles the seed by multiplication so that neighbouring seeds start different noise
    // sequences.
    unsigned noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Bits 16 to 19 give 0 to 15; subtracting 8 gives noise from -8 to 7 added to every
            // channel.
            const int n = static_cast<int>((noise >> 16) & 15) - 8;
            uint8_t* p = b.at(x, y);
            // Shifts both waves by one of seven phases, 0 to 1.8, chosen by the seed.
            const double t = (seed % 7) * 0.3;
            auto ch = [&](double v) { return static_cast<uint8_t>(std::clamp(v + n, 0.0, 255.0)); };
            p[0] = ch(128 + 100 * std::sin(x * 0.03 + t));
            p[1] = ch(128 + 100 * std::cos(y * 0.025 + t));
            // Red ramps from 0 at the top left towards 255 at the bottom right.
            p[2] = ch(255.0 * (x + y) / (width + height));
            p[3] = 255;
        }
    return b;
}

Bgra item() {
    Bgra b{32, 32, std::vector<uint8_t>(32 * 32 * 4, 0)};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = b.at(x, y);
            // Distance squared from (14,14): below 100 lies within radius 10, below 144 within
            // radius 12.
            const int dx = x - 14, dy = y - 14;
            const int d2 = dx * dx + dy * dy;
            if (d2 < 100) {  // opaque body
                p[0] = static_cast<uint8_t>(40 + x * 6);
                p[1] = static_cast<uint8_t>(200 - y * 5);
                p[2] = static_cast<uint8_t>(90 + x * y % 160);
                p[3] = 255;
            } else if (d2 < 144) {  // partly transparent coloured rim
                p[0] = 30;
                p[1] = static_cast<uint8_t>(120 + y);
                p[2] = 250;
                p[3] = static_cast<uint8_t>(30 + (x * 37 + y * 11) % 200);
            } else if (x > 16 && y > 16 && x < 31 && y < 31) {  // black shadow
                p[3] = static_cast<uint8_t>(60 + x);
            } else {  // transparent, with colour that must not matter
                p[0] = 17;
                p[1] = 99;
                p[2] = 201;
            }
        }
    return b;
}

std::string jpeg(const Bgra& picture, int quality) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Row pitch is width times 4, so rows carry no padding.
    if (tjCompress2(tj, picture.px.data(), picture.width, picture.width * 4, picture.height, TJPF_BGRA, &out,
                    &size, TJSAMP_420, quality, 0) != 0)
        throw std::runtime_error(tjGetErrorStr2(tj));
    // Copies the encoded bytes before tjFree releases libjpeg-turbo's buffer.
    std::string bytes(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

namespace {
void pngWrite(png_structp png, png_bytep data, size_t n) {
    // libpng calls this with each chunk of output; the string is the one passed to
    // png_set_write_fn.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
void pngFlush(png_structp) {}

// Appends pixel x of a BGRA row to row in the layout for colorType and bitDepth.
void pack(const uint8_t* p, int colorType, int bitDepth, std::map<uint32_t, int>& palette,
          std::vector<uint8_t>& row, int x) {
    auto put = [&](unsigned v) {
        // At 16 bits each byte is written twice, so 0xAB becomes 0xABAB, mapping 0 to 255 onto 0
        // to 65535.
        if (bitDepth == 16) {
            row.push_back(static_cast<uint8_t>(v));
            row.push_back(static_cast<uint8_t>(v));
        } else {
            row.push_back(static_cast<uint8_t>(v));
        }
    };
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        // Packs pixels most significant bits first, using the green byte's top bits as grey. With
        // depth 2, perByte is 4; pixel x=5 shifts by 8-2*2=4. A new byte starts whenever x is a
        // multiple of perByte.
        if (bitDepth < 8) {
            const int perByte = 8 / bitDepth;
            if (x % perByte == 0) row.push_back(0);
            const unsigned v = p[1] >> (8 - bitDepth);
            row.back() = static_cast<uint8_t>(row.back() | (v << (8 - bitDepth * (x % perByte + 1))));
        } else {
            put(p[1]);
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        put(p[1]);
        put(p[3]);
        break;
    case PNG_COLOR_TYPE_RGB:
        put(p[2]);
        put(p[1]);
        put(p[0]);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        put(p[2]);
        put(p[1]);
        put(p[0]);
        put(p[3]);
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        uint32_t key;
        // The key is all four bytes, so equal colours with different alpha get separate palette
        // entries. png fills the palette from every pixel before packing, so the lookup finds each
        // key.
        std::memcpy(&key, p, 4);
        auto it = palette.find(key);
        row.push_back(static_cast<uint8_t>(it->second));
        break;
    }
    }
}
}  // namespace

std::string png(const Bgra& picture, int colorType, int bitDepth, bool interlaced) {
    std::string bytes;
    std::map<uint32_t, int> palette;
    std::vector<png_color> colors;
    std::vector<png_byte> alphas;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (size_t i = 0; i < picture.px.size(); i += 4) {
            uint32_t key;
            std::memcpy(&key, &picture.px[i], 4);
            // Indices go to colours in order of first appearance; emplace ignores repeats.
            if (palette.emplace(key, static_cast<int>(palette.size())).second) {
                colors.push_back({picture.px[i + 2], picture.px[i + 1], picture.px[i]});
                alphas.push_back(picture.px[i + 3]);
            }
        }
        // More than 256 entries cannot be indexed by one byte, so the count is checked before
        // packing.
        if (colors.size() > 256) throw std::runtime_error("too many colours for a palette");
    }
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            pack(picture.at(x, y), colorType, bitDepth, palette, rows[y], x);
    std::vector<png_bytep> rowPtrs;
    for (auto& r : rows)
        rowPtrs.push_back(r.data());

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on a write error, which becomes an exception.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write failed");
    png_set_write_fn(png, &bytes, pngWrite, pngFlush);
    png_set_IHDR(png, info, picture.width, picture.height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
        // tRNS lists each palette entry's alpha in the same order as PLTE.
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    png_write_image(png, rowPtrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace fixtures
