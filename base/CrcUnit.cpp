/*
 * Builds the CRC-32 lookup table at compile time and runs the byte-at-a-time table CRC over a
 * block. Separately, it steps the Park-Miller generator and XORs data with the low byte of each of
 * its outputs.
 */
#include "base/CrcUnit.h"

#include <array>

namespace {

// Entry n is byte n after eight shift-and-XOR steps with the reflected polynomial, so Crc32 needs
// one lookup per input byte.
constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();
static_assert(kTable[1] == 0x77073096u);

}  // namespace

uint32_t Crc32(const void* data, int32_t len) {
    // A length of zero or less gives 0, the CRC of no bytes, without reading data.
    if (len <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < len; ++i)
        crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

int32_t RandPM(int32_t& state) {
    // 127773 and 2836 are the quotient and remainder of 2147483647 divided by 16807, which keeps
    // 16807 * lo below 2^31.
    const int32_t hi = state / 127773;
    const int32_t lo = state % 127773;
    int32_t t = 16807 * lo - 2836 * hi;
    if (t <= 0) t += 2147483647;
    state = t;
    return t - 1;
}

void ScrambleBytes(uint8_t* data, int32_t len, int32_t seed) {
    int32_t state = seed;
    for (int32_t i = 0; i < len; ++i)
        data[i] ^= static_cast<uint8_t>(RandPM(state) & 0xFF);
}
