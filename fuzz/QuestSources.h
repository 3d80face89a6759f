#pragma once
// The outside world of a quest load in the fuzz targets, without process-wide state: game
// pictures whose bytes are their names (so that a load can be checked against them), and a
// connection list that lists exactly the packages named by the path given.
#include "base/QX_Buf.h"
#include "platform/CodePage.h"
#include "quest/Quest.h"

namespace fuzz {

inline std::string GamePictureBytes(WView name) {
    return "game picture " + os::toUtf8(name);
}

inline TQuestLoadSources QuestSources(const WStr& connectedPath) {
    return {
        [](WView name, TBufQX& buf) {
            buf.Clear();
            const std::string bytes = GamePictureBytes(name);
            buf.BufAdd(bytes.data(), static_cast<int32_t>(bytes.size()));
            buf.PointerSet(0);
        },
        [connectedPath](WView packagePath) { return packagePath == connectedPath; },
    };
}

}  // namespace fuzz
