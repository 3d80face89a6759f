/*
 * Raises the soft open-file limit to the hard limit and reports the soft limit, or -1 when it is
 * unlimited or cannot be read.
 */
#include "platform/Limits.h"

#include <sys/resource.h>

namespace os {

long raiseOpenFileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
    return openFileLimit();
}

long openFileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<long>(r.rlim_cur);
}

}  // namespace os
