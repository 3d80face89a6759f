// The quest loader on whole package files, with the outside world (game pictures, connection
// list) given to the load instead of taken from the process. A load either fails and leaves the
// record empty, or gives a record whose parts agree with each other and with its package.
#include "FuzzSupport.h"
#include "QuestSources.h"

#include "quest/Quest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemFile file("quest");
    file.Set(data, size);
    const WStr path = file.WidePath();
    TQuest quest;
    quest.LoadFromPack(path, fuzz::QuestSources(path));

    if (quest.PackagePath.empty()) {
        FUZZ_CHECK(quest.LoadError != QuestLoadError::None, "a failed load reports no step");
        FUZZ_CHECK(!quest.Package && quest.Picture_Count() == 0 && quest.Logic.Len == 0 &&
                       quest.ItemImage1.Len == 0 && quest.ItemImage2.Len == 0 && !quest.Connected,
                   "a failed load leaves parts of the record");
        return 0;
    }
    FUZZ_CHECK(quest.PackagePath == path, "PackagePath is not the path loaded");
    FUZZ_CHECK(quest.LoadError == QuestLoadError::None, "a load that succeeded reports a failed step");
    FUZZ_CHECK(quest.Package != nullptr, "a loaded quest holds no package");
    FUZZ_CHECK(quest.Connected, "the connection list was not asked");
    const int32_t count = quest.Picture_Count();
    FUZZ_CHECK(static_cast<int32_t>(quest.PictureBitmaps.size()) == count &&
                   quest.PictureLinks.El_Count() == count && quest.PictureRefs.El_Count() == count,
               "the picture lists differ in length");
    for (int32_t i = 0; i < count; ++i) {
        const WStr ref = quest.PictureRefs.Str_Get(i);
        const TBufQX& bytes = *quest.Pictures[static_cast<size_t>(i)];
        if (!ref.empty())
            FUZZ_CHECK(fuzz::Bytes(bytes.Data, bytes.Len) == fuzz::GamePictureBytes(ref),
                       "a game picture does not hold the bytes the store gave");
        const WStr links = quest.PictureLinks.Str_Get(i);
        FUZZ_CHECK(links.empty() || (links.size() >= 2 && links.compare(links.size() - 2, 2, u"\r\n") == 0),
                   "link text does not end with a line end");
    }
    // The record's logic is the logic the description's CRC names.
    TBufQX info;
    quest.ReadFromPack(u"questinfo.txt", info);
    uint32_t logicCrc = 0;
    FUZZ_CHECK(QuestInfoUnpack(info, logicCrc), "the description of a loaded quest fails its check");
    FUZZ_CHECK(logicCrc == quest.Logic.CrcGet(), "the logic does not match its CRC");
    return 0;
}
