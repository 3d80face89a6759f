#pragma once
// Pictures made in memory for the image tests: patterns, JPEG and PNG files of any kind, and
// game image containers to damage.
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A 4-byte BGRA picture, rows packed.
struct Bgra {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;
    uint8_t* at(int x, int y) { return px.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* at(int x, int y) const { return px.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Smooth colour gradients with a little noise, opaque; seed varies the picture.
Bgra photo(int width, int height, unsigned seed);
// A 32 x 32 item picture with every kind of pixel: transparent border, opaque body, partly
// transparent colour edge and a black half-transparent shadow.
Bgra item();

// A baseline JPEG of the picture's colour (4:2:0, the given quality).
std::string jpeg(const Bgra& picture, int quality = 90);

// A PNG of any colour type and bit depth: the picture's channels are narrowed as the type needs
// (grey from green; palette pictures must have at most 256 distinct colours).
std::string png(const Bgra& picture, int colorType, int bitDepth, bool interlaced = false);

}  // namespace fixtures
