#include "platform/Limits.h"

namespace os {

// Windows sets no limit of open files that a process could lift: the files are opened with
// CreateFileW, whose handles are bounded only by the system's memory for its handle table (the C
// run-time's own limit applies to its stdio streams, which this program does not hold open).
long raiseOpenFileLimit() {
    return openFileLimit();
}

long openFileLimit() {
    return -1;
}

}  // namespace os
