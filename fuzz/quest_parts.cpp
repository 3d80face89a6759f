// The quest loader fed with a valid package built from fuzzed parts, so that mutations reach the
// description and the lookups it drives instead of stopping at zlib, the checksums and the scramble.
//
// Input: one option byte, then parts joined by the part separator:
//   0 the description text (the bytes after the container's 16-byte header)
//   1 the quest logic          2 the 25 x 25 item image        3 the 32 x 32 item image
//   4... pictures, in the order of the description's Images block (or under 0.jpg, 1.jpg, ... when
//        it has none)
// A part that is absent is not stored. Option bits: 1 entries packed as zlib blocks, 2 a logic CRC
// that does not match.
//
// The package holds exactly what the parts say, so the load's outcome is known: it must fail at
// the step the parts make fail, or give a record that holds the parts.
#include "FuzzSupport.h"
#include "QuestSources.h"

#include "base/CrcUnit.h"
#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "quest/Quest.h"

#include <map>
#include <optional>

namespace {

struct Expected {
    QuestLoadError error = QuestLoadError::None;
    bool certain = true;  // false when a part could not be stored where the loader looks for it
    WStr name, itemName, itemText, itemOwner, itemCost;
    int32_t itemSize = 0;
    std::string logic, item1, item2;
    std::vector<std::string> pictures;
    std::vector<WStr> refs, links;
};

std::string upperKey(WView path) {
    std::string k = os::toCodePage(path);
    for (char& c : k) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
    }
    return k;
}

// The package being built, with what each stored path holds as the loader will find it.
struct Builder {
    fuzz::PackImage pack;
    std::map<std::string, std::string> stored;
    bool packed = false;
    bool certain = true;

    // What the loader reads at path once it is stored; none when it cannot be stored.
    std::optional<std::string> Put(const WStr& path, std::string_view bytes) {
        const std::string key = upperKey(path);
        if (auto it = stored.find(key); it != stored.end()) return it->second;
        if (!pack.Add(path, bytes, packed)) {
            certain = false;
            return std::nullopt;
        }
        stored[key] = std::string(bytes);
        return std::string(bytes);
    }
};

WStr dec(size_t n) {
    const std::string d = std::to_string(n);
    return WStr(d.begin(), d.end());
}

void expectLoad(const std::vector<std::string_view>& parts, uint8_t options, Builder& b, Expected& x) {
    const auto part = [&parts](size_t i) -> std::optional<std::string_view> {
        if (i < parts.size()) return parts[i];
        return std::nullopt;
    };
    const std::string_view textPart = parts[0];
    TBufQX text;
    if (!textPart.empty()) text.BufAdd(textPart.data(), static_cast<int32_t>(textPart.size()));
    TBufQX container;
    const std::optional<std::string_view> logic = part(1);
    const uint32_t logicCrc = Crc32(logic ? logic->data() : nullptr, logic ? static_cast<int32_t>(logic->size()) : 0);
    QuestInfoPack(container, text, (options & 2) ? logicCrc ^ 1u : logicCrc, 1234567u * (options | 1u));
    b.Put(u"questinfo.txt", fuzz::Bytes(container.Data, container.Len));

    TBlockParQX tree(true);
    WStr id;
    try {
        text.PointerSet(0);
        tree.LoadFromBuf(text, false, IncludeQX::Forbid);
    } catch (const ErrorQX&) {
        x.error = QuestLoadError::DescriptionText;
    }
    if (x.error == QuestLoadError::None) {
        try {
            id = tree.Par_GetByName(u"Id");
            x.name = tree.Par_GetByName(u"Name");
        } catch (const ErrorQX&) {
            x.error = QuestLoadError::IdName;
        }
    }
    const WStr questPath = u"data\\PQuest\\" + id;
    const WStr picturePath = u"data\\PQI\\" + id + u"\\";
    if (logic) x.logic = b.Put(questPath + u".qm", *logic).value_or("");
    if (const auto item1 = part(2)) x.item1 = b.Put(questPath + u"_1.gi", *item1).value_or("");
    if (const auto item2 = part(3)) x.item2 = b.Put(questPath + u"_2.gi", *item2).value_or("");
    if (!part(3)) x.item1.clear();  // the loader reads the pair only when the 32 x 32 one is there

    const TBlockParQX* images = tree.Block_Count(u"Images") > 0 ? tree.Block_Get(u"Images") : nullptr;
    bool missingPicture = false;
    if (images) {
        for (int32_t i = 0; i < images->Par_Count(); ++i) {
            const WStr value = images->Par_Get(i);
            if (!IsIntQX(value)) {
                x.pictures.push_back(fuzz::GamePictureBytes(value));
                x.refs.push_back(value);
                continue;
            }
            std::optional<std::string> bytes;
            if (const auto p = part(4 + static_cast<size_t>(i))) bytes = b.Put(picturePath + value + u".jpg", *p);
            else if (auto it = b.stored.find(upperKey(picturePath + value + u".jpg")); it != b.stored.end())
                bytes = it->second;
            if (!bytes) missingPicture = true;
            x.pictures.push_back(bytes.value_or(""));
            x.refs.push_back(u"");
        }
    } else {
        for (size_t i = 4; i < parts.size(); ++i) {
            if (const auto bytes = b.Put(picturePath + dec(i - 4) + u".jpg", parts[i])) {
                x.pictures.push_back(*bytes);
                x.refs.push_back(u"");
            }
        }
    }
    x.links.assign(x.pictures.size(), WStr());
    if (tree.Block_Count(u"Links") > 0) {
        const TBlockParQX* links = tree.Block_Get(u"Links");
        for (int32_t i = 0; i < links->Par_Count(); ++i) {
            const int32_t n = StrToIntQX(links->Par_GetName(i));
            if (n >= 0 && static_cast<size_t>(n) < x.links.size())
                x.links[static_cast<size_t>(n)] += links->Par_Get(i) + u"\r\n";
        }
    }
    x.itemName = tree.Par_GetByNameOrEmpty(u"ItemName");
    x.itemText = tree.Par_GetByNameOrEmpty(u"ItemText");
    x.itemOwner = tree.Par_GetByNameOrEmpty(u"ItemOwner");
    if (x.itemOwner.empty()) x.itemOwner = u"None";
    x.itemCost = tree.Par_GetByNameOrEmpty(u"ItemCost");
    if (x.itemCost.empty()) x.itemCost = u"Small";
    x.itemSize = StrToIntQX(tree.Par_GetByNameOrEmpty(u"ItemSize"));

    // The first step that fails, in the loader's order.
    if (x.error == QuestLoadError::None && (options & 2)) x.error = QuestLoadError::LogicCrc;
    if (x.error == QuestLoadError::None && part(3) && !part(2)) x.error = QuestLoadError::ItemImage;
    if (x.error == QuestLoadError::None && missingPicture) x.error = QuestLoadError::Picture;
    x.certain = b.certain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t options = data[0];
    const std::vector<std::string_view> parts =
        fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    Builder b;
    b.packed = (options & 1) != 0;
    Expected x;
    expectLoad(parts, options, b, x);

    static fuzz::MemFile file("quest-parts");
    file.Set(b.pack.Bytes());
    const WStr path = file.WidePath();
    TQuest quest;
    quest.LoadFromPack(path, fuzz::QuestSources(path));
    if (!x.certain) return 0;

    FUZZ_CHECK(quest.LoadError == x.error, "the load stopped at step " + std::to_string(int(quest.LoadError)) +
                                               ", expected " + std::to_string(int(x.error)));
    if (x.error != QuestLoadError::None) {
        FUZZ_CHECK(quest.PackagePath.empty(), "a failed load keeps its path");
        return 0;
    }
    FUZZ_CHECK(quest.PackagePath == path && quest.Connected, "a loaded quest lacks its path or connected flag");
    FUZZ_CHECK(quest.Name == x.name && quest.ItemName == x.itemName && quest.ItemText == x.itemText &&
                   quest.ItemOwner == x.itemOwner && quest.ItemCost == x.itemCost && quest.ItemSize == x.itemSize,
               "the description's fields were not taken as written");
    FUZZ_CHECK(fuzz::Bytes(quest.Logic.Data, quest.Logic.Len) == x.logic, "the logic differs from its part");
    FUZZ_CHECK(fuzz::Bytes(quest.ItemImage1.Data, quest.ItemImage1.Len) == x.item1 &&
                   fuzz::Bytes(quest.ItemImage2.Data, quest.ItemImage2.Len) == x.item2,
               "an item image differs from its part");
    FUZZ_CHECK(static_cast<size_t>(quest.Picture_Count()) == x.pictures.size(), "wrong number of pictures");
    for (int32_t i = 0; i < quest.Picture_Count(); ++i) {
        const auto k = static_cast<size_t>(i);
        const TQuestPicture& picture = quest.Pictures[k];
        FUZZ_CHECK(fuzz::Bytes(picture.Bytes->Data, picture.Bytes->Len) == x.pictures[k],
                   "picture " + std::to_string(i) + " differs");
        FUZZ_CHECK(picture.Ref == x.refs[k], "picture " + std::to_string(i) + " has the wrong reference");
        FUZZ_CHECK(picture.Links == x.links[k], "picture " + std::to_string(i) + " has the wrong links");
    }
    return 0;
}
