#include "platform/Random.h"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace os {

void randomBytes(void* out, size_t count) {
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
        ssize_t n = getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
}

std::array<uint8_t, 16> newGuid() {
    std::array<uint8_t, 16> g{};
    randomBytes(g.data(), g.size());
    // Data3 is stored little-endian: its high byte, which carries the version, is byte 7.
    g[7] = static_cast<uint8_t>((g[7] & 0x0F) | 0x40);
    g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

}  // namespace os
