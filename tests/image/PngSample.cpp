// Writes pictures with TGraphBufGR::SaveToPNG for a decoder that shares no code with ours:
// <folder>/rgba.png with rgba.raw (the expected red, green, blue, alpha bytes, rows packed) and
// <folder>/rgb.png with rgb.raw.
#include "Fixtures.h"
#include "image/GraphBuf.h"

#include <cstdio>
#include <cstring>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const auto item = fixtures::item();
    TGraphBufGR g;
    g.Init32Line(item.width, item.height, item.width * 4 + 12);  // padded rows
    std::string raw;
    for (int y = 0; y < item.height; ++y)
        for (int x = 0; x < item.width; ++x) {
            const uint8_t* p = item.at(x, y);
            std::memcpy(g.PixelPtr(x, y), p, 4);
            raw += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]),
                    static_cast<char>(p[3])};
        }
    g.SaveToPNG(dir + "/rgba.png");
    std::ofstream(dir + "/rgba.raw", std::ios::binary) << raw;

    const auto photo = fixtures::photo(343, 394, 4);
    g.Init24(photo.width, photo.height);
    raw.clear();
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            const uint8_t* p = photo.at(x, y);
            std::memcpy(g.PixelPtr(x, y), p, 3);
            raw += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
        }
    g.SaveToPNG(dir + "/rgb.png");
    std::ofstream(dir + "/rgb.raw", std::ios::binary) << raw;
    return 0;
}
