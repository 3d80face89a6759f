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
    const QuestLoadResult result = quest.LoadFromPack(path, fuzz::QuestSources(path));
    FUZZ_CHECK(result.Error == quest.LoadError && result.Code == quest.LoadCode,
               "the record keeps another outcome than the load returned");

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
    for (const TQuestPicture& picture : quest.Pictures) {
        FUZZ_CHECK(picture.Bytes != nullptr, "a picture holds no buffer");
        const TBufQX& bytes = *picture.Bytes;
        if (!picture.Ref.empty())
            FUZZ_CHECK(fuzz::Bytes(bytes.Data, bytes.Len) == fuzz::GamePictureBytes(picture.Ref),
                       "a game picture does not hold the bytes the store gave");
        const WStr& links = picture.Links;
        FUZZ_CHECK(links.empty() || (links.size() >= 2 && links.compare(links.size() - 2, 2, u"\r\n") == 0),
                   "link text does not end with a line end");
    }
    // The record's logic is the logic the description's CRC names.
    TBufQX info;
    FUZZ_CHECK(quest.ReadFromPack(u"questinfo.txt", info),
               "the description of a loaded quest cannot be read again");
    uint32_t logicCrc = 0;
    FUZZ_CHECK(QuestInfoUnpack(info, logicCrc), "the description of a loaded quest fails its check");
    FUZZ_CHECK(logicCrc == quest.Logic.CrcGet(), "the logic does not match its CRC");
    return 0;
}
