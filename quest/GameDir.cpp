#include "quest/GameDir.h"

#include "platform/CodePage.h"
#include "platform/Path.h"

WStr GameDir;

std::string GamePath(WView relative) {
    return os::nativePath(os::toUtf8(GameDir + u"\\" + WStr(relative)));
}
