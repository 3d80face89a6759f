#pragma once
// The folders of a quest's entries inside its package (see Quest.h), shared by loading and saving.
#include "base/QX_Str.h"

inline WStr QuestFolderPath(const WStr& id) {
    return u"data\\PQuest\\" + id;
}

inline WStr PictureFolderPath(const WStr& id) {
    return u"data\\PQI\\" + id;
}
