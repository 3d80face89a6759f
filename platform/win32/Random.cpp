/*
 * Fills a buffer with bytes from the system's preferred random generator, throwing
 * std::runtime_error when a call fails.
 */
#include "platform/Random.h"

#include "platform/win32/Win32.h"

#include <bcrypt.h>
#include <stdexcept>

namespace os {

void randomBytes(void* out, size_t count) {
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
        // Each call takes at most 0x10000000 bytes, so any count fits a ULONG.
        const ULONG n = count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(count);
        if (BCryptGenRandom(nullptr, p, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            throw std::runtime_error("BCryptGenRandom failed");
        p += n;
        count -= n;
    }
}

}  // namespace os
