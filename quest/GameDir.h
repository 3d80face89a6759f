#pragma once
// The game folder, without a trailing separator; set once at start-up (tests and tools set it too).
// The quest folder GameDir + "\PQuest" is the current directory of the program.
#include "base/QX_Str.h"

#include <string>

extern WStr GameDir;

// GameDir + "\" + relative, as a disk path (UTF-8, the system's separators).
std::string GamePath(WView relative);
