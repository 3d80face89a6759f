#pragma once
// The process's own limits that the program lifts at start.

namespace os {

// Raises the soft limit of open files to the hard limit (each listed quest keeps its package
// open); the limit in force afterwards. Windows has no such limit to raise (-1).
long raiseOpenFileLimit();
// The soft limit of open files now in force; -1 when it cannot be read or is unlimited.
long openFileLimit();

}  // namespace os
