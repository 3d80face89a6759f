/*
 * Fills a buffer from getrandom, looping because a call may return fewer bytes than asked or be
 * interrupted; other failures throw.
 */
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

}  // namespace os
