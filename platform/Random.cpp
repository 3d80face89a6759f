#include "platform/Random.h"

namespace os {

std::array<uint8_t, 16> newGuid() {
    std::array<uint8_t, 16> g{};
    randomBytes(g.data(), g.size());
    // Data3 is stored little-endian: its high byte, which carries the version, is byte 7.
    g[7] = static_cast<uint8_t>((g[7] & 0x0F) | 0x40);
    g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

}  // namespace os
