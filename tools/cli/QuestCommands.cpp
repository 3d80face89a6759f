// quest show, quest verify, quest unpack and quest pack.
#include "Commands.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "image/GraphBuf.h"
#include "pack/QX_HsFile.h"
#include "params/QX_BlockPar.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "quest/Illustration.h"
#include "platform/WorkFiles.h"
#include "quest/ItemImage.h"
#include "quest/QuestText.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace cli {

namespace {

// The files of a quest folder.
const char* const kInfo = "questinfo.txt";
const char* const kLogic = "logic.qm";
const char* const kItem1 = "item_1.gi";
const char* const kItem2 = "item_2.gi";
const char* const kItemPng = "item.png";
const char* const kPictures = "pictures";

std::string join(const std::string& folder, const std::string& name) {
    return os::fromFsPath(os::fsPath(folder) / os::fsPath(name));
}

std::string pictureName(int32_t n) {
    return Decimal(n) + ".jpg";
}

// The description of a loaded quest as stored, unscrambled: parameter text from position 0.
void storedDescription(TQuest& quest, TBufQX& text) {
    TBufQX info;
    quest.ReadFromPack(u"questinfo.txt", info);
    uint32_t logicCrc = 0;
    QuestInfoUnpack(info, logicCrc);
    text.Clear();
    if (info.Len > 16) text.BufAdd(info.Data + 16, info.Len - 16);
    text.PointerSet(0);
}

// The description read as the loader reads it.
void parseDescription(TBufQX& text, TBlockParQX& tree) {
    text.PointerSet(0);
    tree.LoadFromBuf(text, false, IncludeQX::Forbid);
    text.PointerSet(0);
}

std::string itemImageSize(const TBufQX& gameImage) {
    TGraphBufGR picture;
    LoadItemImage(gameImage, picture);
    if (picture.Width < 1 || picture.Height < 1) return "none";
    return Decimal(picture.Width) + "x" + Decimal(picture.Height);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    fs::remove(os::fsPath(path), ec);
}

// A temporary folder of this run, held while it lives and removed with its content.
class TempFolder {
public:
    TempFolder() {
        if (!work_.create(os::tempFolder()))
            RaiseQX("cannot create a temporary folder in " + os::tempFolder());
    }
    const std::string& path() const { return work_.path(); }

private:
    os::WorkFolder work_;
};

// Adds a disk file to a new package under path ("\" separated), folders created as needed.
void addEntry(TPackFileQX& pack, WView path, const std::string& disk) {
    const int32_t parts = GetCountParQX(path, u"\\");
    THsFolderQX* folder = pack.Root.get();
    for (int32_t i = 0; i + 1 < parts; ++i) {
        const WStr name = GetStrParQX(path, i, u"\\");
        if (!folder->Entry_Find(name)) folder->Folder_Add(name);
        folder = folder->Link_Get(folder->Entry_Find(name));
        if (!folder) RaiseQX("cannot add " + disk + " as " + Utf8(path));
    }
    folder->File_Add(Wide(disk), GetStrParQX(path, parts - 1, u"\\"), kHsKindPacked);
}

}  // namespace

int QuestShow(const Args& args) {
    TQuest quest;
    LoadQuest(quest, args, args.operands[0]);
    TBufQX text;
    storedDescription(quest, text);
    TBlockParQX tree(true);
    parseDescription(text, tree);
    TBufQX written;
    tree.SaveToBuf(written, false);
    WStr wide((written.Len - 2) / 2, u'\0');
    std::memcpy(wide.data(), written.Data + 2, wide.size() * 2);
    Out(Utf8(wide));

    Record({"logic", Decimal(quest.Logic.Len)});
    Record({"item-image", itemImageSize(quest.ItemImage2)});
    Record({"connected", quest.Connected ? "yes" : "no"});
    for (int32_t i = 0; i < quest.Picture_Count(); ++i) {
        const TQuestPicture& picture = quest.Pictures[static_cast<size_t>(i)];
        Record({"picture", Decimal(i), picture.Ref.empty() ? "own" : "game", Decimal(picture.Bytes->Len),
                Utf8(picture.Ref)});
    }
    return 0;
}

int QuestVerify(const Args& args) {
    int status = 0;
    for (const std::string& package : args.operands) {
        TQuest quest;
        const WStr path = GameOf(args, package, quest.Game);
        quest.LoadFromPack(path);
        const std::string failure = LoadFailure(quest, Absolute(package));
        if (failure.empty()) {
            Record({"ok", package});
        } else {
            Record({"fail", package, failure});
            status = 1;
        }
    }
    return status;
}

int QuestUnpack(const Args& args) {
    TQuest quest;
    LoadQuest(quest, args, args.operands[0]);
    const std::string folder = Absolute(args.operands[1]);
    MakeFolders(folder);

    // Every file is written below folder, where a link is replaced and never followed.
    TBufQX text;
    storedDescription(quest, text);
    WriteWholeFile(join(folder, kInfo), text, folder);

    // Files of the folder's format that this quest does not have are removed (a link as a name),
    // so that the folder packs back into this quest.
    if (quest.Logic.Len > 0)
        WriteWholeFile(join(folder, kLogic), quest.Logic, folder);
    else
        removeFile(join(folder, kLogic));
    if (quest.ItemImage2.Len > 0) {
        WriteWholeFile(join(folder, kItem1), quest.ItemImage1, folder);
        WriteWholeFile(join(folder, kItem2), quest.ItemImage2, folder);
    } else {
        removeFile(join(folder, kItem1));
        removeFile(join(folder, kItem2));
    }
    struct Unreadable {};
    try {
        BuildBeside(join(folder, kItemPng), [&](const std::string& temp) {
            if (!ItemImageToPng(quest.ItemImage2, temp)) throw Unreadable{};
        }, folder);
    } catch (const Unreadable&) {
        removeFile(join(folder, kItemPng));
    }

    const std::string pictures = join(folder, kPictures);
    std::set<std::string> written;
    for (int32_t i = 0; i < quest.Picture_Count(); ++i) {
        const TQuestPicture& picture = quest.Pictures[static_cast<size_t>(i)];
        if (!picture.Ref.empty()) continue;
        WriteWholeFile(join(pictures, pictureName(i)), *picture.Bytes, folder);
        written.insert(pictureName(i));
    }
    // A link at pictures leads to files that are not the quest's: nothing through it is listed or
    // removed, and with no own picture to put there the link itself goes.
    if (os::standingAt(pictures) == os::Standing::Link) {
        if (written.empty() && !os::removeLink(pictures))
            RaiseQX("cannot remove " + pictures + ": " + os::errorText(os::lastError()));
        return 0;
    }
    std::error_code ec;
    std::vector<std::string> stale;
    for (fs::directory_iterator it(os::fsPath(pictures), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = os::fromFsPath(it->path().filename());
        const size_t digits = name.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string::npos && name.substr(digits) == ".jpg" &&
            !written.count(name))
            stale.push_back(os::fromFsPath(it->path()));
    }
    for (const std::string& path : stale)
        if (os::standingAt(pictures) == os::Standing::Folder) removeFile(path);  // checked right before
    if (written.empty()) fs::remove(os::fsPath(pictures), ec);  // only when empty
    return 0;
}

int QuestPack(const Args& args) {
    const std::string folder = Absolute(args.operands[0]);
    const std::string package = Absolute(args.operands[1]);
    TGameFolder game;
    GameOf(args, args.operands[1], game);

    TBufQX text;
    ReadWholeFile(join(folder, kInfo), text);
    // A value the description cannot keep would come back otherwise, or not at all.
    WStr faultName;
    if (const TextFault fault = FindDescriptionFault(text, faultName); fault != TextFault::None)
        RaiseQX(join(folder, kInfo) + ": " + Utf8(faultName) + " " + TextFaultText(fault));
    TBlockParQX tree(true);
    try {
        parseDescription(text, tree);
    } catch (const ErrorQX& e) {
        RaiseQX(join(folder, kInfo) + ": " + e.message());
    }
    const WStr id = tree.Par_GetByNameOrEmpty(u"Id");
    const WStr questFolder = u"data\\PQuest\\" + id;
    const WStr pictureFolder = u"data\\PQI\\" + id + u"\\";

    // The folder becomes a package as the program stores quests, which the loader then reads, so
    // that every field is taken exactly as the loader takes it.
    TempFolder temp;
    const std::string stored = join(temp.path(), "quest.pkg");
    {
        TBufQX logic;
        const bool hasLogic = os::fileExists(join(folder, kLogic));
        if (hasLogic) ReadWholeFile(join(folder, kLogic), logic);
        TBufQX info;
        QuestInfoPack(info, text, logic.CrcGet(), 1);
        const std::string infoFile = join(temp.path(), kInfo);
        info.SaveToFile(infoFile);

        TPackFileQX pack;
        pack.CreateNew(Wide(stored));
        addEntry(pack, u"questinfo.txt", infoFile);
        if (hasLogic) addEntry(pack, questFolder + u".qm", join(folder, kLogic));
        if (os::fileExists(join(folder, kItem1)))
            addEntry(pack, questFolder + u"_1.gi", join(folder, kItem1));
        if (os::fileExists(join(folder, kItem2)))
            addEntry(pack, questFolder + u"_2.gi", join(folder, kItem2));
        const std::string pictures = join(folder, kPictures);
        if (tree.Block_Count(u"Images") > 0) {
            // Own pictures are files by their position in the list, entries by the value.
            const TBlockParQX* images = tree.Block_Get(u"Images");
            const std::vector<const TBlockParElQX*> all = images->Par_All();
            for (int32_t i = 0; i < static_cast<int32_t>(all.size()); ++i) {
                const WStr& value = all[static_cast<size_t>(i)]->ElValue;
                if (!IsIntQX(value)) continue;
                const std::string file = join(pictures, pictureName(i));
                if (!os::fileExists(file)) RaiseQX("missing picture " + file);
                addEntry(pack, pictureFolder + value + u".jpg", file);
            }
        } else {
            for (int32_t i = 0; os::fileExists(join(pictures, pictureName(i))); ++i)
                addEntry(pack, pictureFolder + Wide(pictureName(i)), join(pictures, pictureName(i)));
        }
        if (!pack.Save()) RaiseQX("cannot write " + stored);
    }

    TQuest quest(game);
    quest.LoadFromPack(Wide(stored));
    const std::string failure = LoadFailure(quest, stored);
    if (!failure.empty()) RaiseQX("cannot make a quest of " + folder + ": " + failure);

    // Own pictures must be what the editor adds: the same checks, the same messages.
    for (int32_t i = 0; i < quest.Picture_Count(); ++i) {
        const TQuestPicture& picture = quest.Pictures[static_cast<size_t>(i)];
        if (!picture.Ref.empty()) continue;
        const IllustrationResult r = CheckIllustration(*picture.Bytes);
        if (r != IllustrationResult::Ok)
            RaiseQX(join(join(folder, kPictures), pictureName(i)) + ": " +
                    Utf8(Lang(IllustrationMessageKey(r))));
    }

    if (!os::fileExists(join(folder, kItem1)) && !os::fileExists(join(folder, kItem2)) &&
        os::fileExists(join(folder, kItemPng))) {
        const ItemImageResult r = MakeItemImages(join(folder, kItemPng), quest.ItemImage2, quest.ItemImage1);
        if (r == ItemImageResult::BuildFailed) RaiseQX("Error save file.");
        if (r != ItemImageResult::Ok)
            RaiseQX(join(folder, kItemPng) + ": " + Utf8(Lang(ItemImageMessageKey(r))));
    }

    BuildBeside(package, [&](const std::string& path) {
        quest.PackagePath = Wide(path);
        if (const std::optional<QuestSaveFailure> failure = quest.SaveToPack())
            RaiseQX("cannot save " + package + ": " + failure->Cause);
        quest.Clear();  // closes the package before it moves
    });
    return 0;
}

}  // namespace cli
