#include "quest/GameDir.h"

#include "platform/CodePage.h"

WStr GameDir;

std::string GamePath(WView relative) { return os::toUtf8(GameDir + u"\\" + WStr(relative)); }
