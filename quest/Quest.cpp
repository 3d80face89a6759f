#include "quest/Quest.h"

#include "base/CrcUnit.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "params/QX_BlockPar.h"
#include "platform/Cause.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Random.h"
#include "platform/WorkFiles.h"
#include "quest/Connection.h"
#include "quest/GameImageStore.h"
#include "quest/Leftovers.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace {

const char16_t* const kSeps = u"\\/";

WStr questFolderPath(const WStr& id) {
    return u"data\\PQuest\\" + id;
}
WStr pictureFolderPath(const WStr& id) {
    return u"data\\PQI\\" + id;
}

// A disk path as the messages name it: a file of the game's quest folder by its path there.
std::string shownFile(const TGameFolder& game, const std::string& diskPath) {
    const std::string quests = game.Empty() ? std::string() : game.Quests() + "/";
    return !quests.empty() && diskPath.rfind(quests, 0) == 0 ? diskPath.substr(quests.size()) : diskPath;
}

std::string disk(const WStr& path) {
    return os::toUtf8(path);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// How long a save waits for a reader that holds the package it replaces (another program's
// listing takes a moment per package); a holder that stays, such as another record of the same
// package, makes the save fail.
constexpr int kSaveWaitMs = 1000;

// A failed save: why, for SaveError.
struct SaveFailure {
    std::string why;
};

uint32_t newSeed() {
    uint32_t r = 0;
    os::randomBytes(&r, sizeof r);
    return r % 2100000000u;
}

}  // namespace

WStr GuidToId(const uint8_t (&bytes)[16]) {
    static const char16_t hex[] = u"0123456789abcdef";
    WStr id;
    for (uint8_t b : bytes) {
        id.push_back(hex[b >> 4]);
        id.push_back(hex[b & 15]);
    }
    return id;
}

void QuestInfoPack(TBufQX& buf, const TBufQX& text, uint32_t logicCrc, uint32_t seed) {
    buf.Clear();
    buf.DwordAdd(0);
    buf.DwordAdd(logicCrc);
    buf.DwordAdd(0);
    buf.DwordAdd(seed);
    if (text.Len > 0) buf.BufAdd(text.Data, text.Len);
    buf.DwordSet(8, buf.CrcGet(16, buf.Len));
    buf.Scramble(buf.DwordGet(12), 16, buf.Len);
}

bool QuestInfoUnpack(TBufQX& buf, uint32_t& logicCrc) {
    if (buf.Len < 16) return false;
    logicCrc = static_cast<uint32_t>(buf.DwordGet(4));
    const uint32_t textCrc = static_cast<uint32_t>(buf.DwordGet(8));
    buf.Scramble(buf.DwordGet(12), 16, buf.Len);
    return textCrc == buf.CrcGet(16, buf.Len);
}

TQuest::TQuest() {
    uint8_t bytes[16];
    try {
        const auto guid = os::newGuid();
        std::copy(guid.begin(), guid.end(), bytes);
    } catch (const std::exception&) {
        RaiseQX("NewGUID");
    }
    Id = GuidToId(bytes);
}

TQuest::TQuest(TGameFolder game) : TQuest() {
    Game = std::move(game);
}

TQuest::~TQuest() {
    Clear();
}

void TQuest::Clear() {
    if (Package) Package->Close();
    Package.reset();
    Pictures.clear();
    PictureBitmaps.clear();
    PictureLinks.Clear();
    PictureRefs.Clear();
    Logic.Clear();
    ItemImage1.Clear();
    ItemImage2.Clear();
    Name.clear();
    PackagePath.clear();
    ItemOwner = u"None";
    ItemCost = u"Small";
    Connected = false;
    PackageFile_.reset();
    PicturesDropped_ = false;
    PictureEntries_.clear();
}

void TQuest::RememberPackageFile() {
    os::FileInfo info;
    if (Package && Package->Handle.info(info))
        PackageFile_ = info;
    else
        PackageFile_.reset();
}

std::string TQuest::ForeignFileAt(WView path) const {
    const std::string found = os::findCaseInsensitive(Game.Package(path));
    if (found.empty()) return {};
    // A link counts as the file it leads to.
    os::FileInfo info;
    if (!PackageFile_ || !os::fileInfo(found, info) || !info.regular()) return shownFile(Game, found);
    return PackageFile_->sameFile(info) ? std::string() : shownFile(Game, found);
}

void TQuest::Picture_Add(std::shared_ptr<TBufQX> bytes, WView links, WView ref) {
    const int32_t i = Picture_Count();
    Pictures.push_back(std::move(bytes));
    PictureBitmaps.push_back(nullptr);
    PictureLinks.Str_Set(i, links);
    PictureRefs.Str_Set(i, ref);
}

void TQuest::Picture_Delete(int32_t index) {
    if (index < 0 || index >= Picture_Count()) return;
    Pictures.erase(Pictures.begin() + index);
    PictureBitmaps.erase(PictureBitmaps.begin() + index);
    if (index < PictureLinks.El_Count()) PictureLinks.Str_Delete(index);
    if (index < PictureRefs.El_Count()) PictureRefs.Str_Delete(index);
}

void TQuest::Picture_Move(int32_t index, int32_t newIndex) {
    const int32_t count = Picture_Count();
    if (index < 0 || index >= count || newIndex < 0 || newIndex >= count || index == newIndex) return;
    const auto from = static_cast<size_t>(index), to = static_cast<size_t>(newIndex);
    const auto move = [from, to](auto& list) {
        if (from < to)
            std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
        else
            std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
    };
    move(Pictures);
    move(PictureBitmaps);
    for (TStringsQX* lines : {&PictureLinks, &PictureRefs}) {
        lines->El_GetEx(count - 1);  // a line for every picture; the missing ones are empty
        const WStr text = lines->Str_Get(index);
        lines->Str_Delete(index);
        lines->Str_Insert(newIndex, text);
    }
}

void TQuest::ReadFromPack(WView path, TBufQX& buf) {
    buf.Clear();
    if (!Package) return;
    ReadPackEntry(*Package, path, buf);
}

void TQuest::WriteToPack(WView path, const TBufQX& buf, TStringsQX& tempFiles) {
    const int32_t parts = GetCountParQX(path, kSeps);
    if (!Package || parts == 0) return;
    WStr tmp;
    if (!WorkFolder_.empty()) {
        // A save writes its entries into new files of its own work folder, which goes with them.
        os::File file;
        const std::string path = os::createWorkFile(WorkFolder_, file);
        if (path.empty() || (buf.Len > 0 && file.write(buf.Data, buf.Len) != buf.Len))
            RaiseQX("TFileQX.CreateNew. FileName=" + (path.empty() ? WorkFolder_ : path));
        tmp = os::fromUtf8(path);
    } else {
        tmp = MakeTempFileName();
        // Recorded before anything is written, so that a failed write still gets its file removed.
        if (!tmp.empty()) tempFiles.Str_Add(tmp);
        buf.SaveToFile(disk(tmp));
    }
    THsFolderQX* folder = Package->Root.get();
    for (int32_t i = 0; i + 1 < parts; ++i) {
        const WStr part = GetStrParQX(path, i, kSeps);
        THsEntryQX* e = folder->Entry_Find(part);
        if (!e) {
            folder->Folder_Add(part);
            e = folder->Entry_Find(part);
            if (!e) AbortSilentQX();
        }
        if (e->Kind != kHsKindFolder) AbortSilentQX();
        folder = folder->Link_Get(e);
        if (!folder) AbortSilentQX();
    }
    if (!folder->File_Add(tmp, GetStrParQX(path, parts - 1, kSeps), kHsKindPacked)) AbortSilentQX();
}

struct TQuest::LoadBudget {
    int64_t left = kQuestTotalLimit;
};

void TQuest::LoadEntry(WView path, TBufQX& buf, LoadBudget& budget) {
    buf.Clear();
    if (!Package) return;
    // Sizes are known from the folder table: an entry over a limit is refused before any of it
    // is inflated.
    const auto limit = static_cast<int32_t>(std::min<int64_t>(kQuestEntryLimit, budget.left));
    const int32_t size = ReadPackEntry(*Package, path, buf, limit);
    if (size > limit) {
        LoadError = size > kQuestEntryLimit ? QuestLoadError::EntryTooLarge : QuestLoadError::QuestTooLarge;
        AbortSilentQX();
    }
    budget.left -= size;
}

void TQuest::LoadFromPack(WView path) {
    // Game pictures come from the loaded store, else straight from the game's common package.
    const TGameFolder game = Game;
    const TQuestLoadSources sources{
        nullptr,
        [&game](WView packagePath) { return IsListedInConnectionList(game, packagePath); },
    };
    LoadFromPack(path, sources);
}

void TQuest::LoadFromPack(WView path, const TQuestLoadSources& sources) {
    Clear();
    LoadCode = 0;
    try {
        Load(path, sources);
    } catch (const ErrorQX& e) {
        LoadCode = e.code();
        Clear();
    } catch (...) {
        Clear();
    }
}

namespace {

// The game's pictures named by one quest: from the loaded store, else from the game's common
// package, opened once for all of them and shared with every other reader.
class GamePictures {
public:
    explicit GamePictures(const TGameFolder& game) : game_(game) {}

    // buf := the picture's bytes, empty when the game has none; its size, which is above limit
    // (and buf empty) when it was too large to read.
    int32_t Read(WView name, TBufQX& buf, int32_t limit) {
        buf.Clear();
        const TGameImageStore& store = GameImages();
        if (inStore(store)) {
            const int32_t i = store.Find(name);
            if (i < 0) return 0;
            const TBufQX& src = *store.ImageBufs[static_cast<size_t>(i)];
            if (src.Len > limit) return src.Len;
            if (src.Len > 0) buf.BufAdd(src.Data, src.Len);
            buf.PointerSet(0);
            return buf.Len;
        }
        try {
            if (!opened()) return 0;
            return ReadPackEntry(pack_, u"data\\PQI\\" + WStr(name), buf, limit);
        } catch (...) {
            buf.Clear();
            return 0;
        }
    }

    // The picture's declared size, and whether its bytes read back whole (read only when the size
    // is at most kQuestEntryLimit); into scratch, which is left empty.
    TGamePictureSizes::Check Check(WView name, TBufQX& scratch) {
        const TGameImageStore& store = GameImages();
        if (inStore(store)) {
            const int32_t i = store.Find(name);
            return {i < 0 ? 0 : store.ImageBufs[static_cast<size_t>(i)]->Len, true};
        }
        try {
            if (!opened()) return {};
            const int32_t n = pack_.File_Open(u"data\\PQI\\" + WStr(name));
            if (n < 0) return {};
            TGamePictureSizes::Check check{pack_.File_Size(n), true};
            if (check.size <= kQuestEntryLimit && check.size > 0) {
                scratch.LenSet(check.size);
                check.readable = pack_.File_Read(n, scratch.Data, check.size);
                scratch.Clear();
            }
            pack_.File_Close(n);
            return check;
        } catch (...) {
            scratch.Clear();
            return {};
        }
    }

private:
    // Opens the game's common package on first use (raising what the open raises); whether it is open.
    bool opened() {
        if (!tried_) {
            tried_ = true;
            pack_.Open(os::fromUtf8(game_.CommonPackage()), os::Access::Read);
        }
        return pack_.Root != nullptr;
    }

    // The store holds the pictures of this game folder.
    bool inStore(const TGameImageStore& store) const { return store.Count() > 0 && store.Game() == game_; }

    TGameFolder game_;
    TPackFileQX pack_;
    bool tried_ = false;
};

}  // namespace

struct TGamePictureSizes::Impl {
    explicit Impl(const TGameFolder& game) : reader(game) {}
    GamePictures reader;
    TBufQX scratch;
    std::unordered_map<WStr, TGamePictureSizes::Check> checks;
    std::mutex lock;  // a listing's threads share it
};

TGamePictureSizes::TGamePictureSizes(const TGameFolder& game) : impl_(std::make_unique<Impl>(game)) {}
TGamePictureSizes::~TGamePictureSizes() = default;

TGamePictureSizes::Check TGamePictureSizes::Size(WView name) {
    const std::lock_guard hold(impl_->lock);
    const auto [at, added] = impl_->checks.try_emplace(WStr(name));
    if (added) at->second = impl_->reader.Check(name, impl_->scratch);
    return at->second;
}

// Packages up to this size are read whole at once while a quest loads: the loader reads nearly all
// of a quest's package anyway.
constexpr int64_t kHeldPackageLimit = kQuestEntryLimit;

void TQuest::Load(WView path, const TQuestLoadSources& sources) {
    TBufQX buf;
    TBlockParQX tree(true);
    LoadBudget budget;
    LoadError = QuestLoadError::Package;
    Package = std::make_unique<TPackFileQX>();
    // Read only, and kept as it is while this record holds it: other readers share it, a writer
    // of the file waits until the record lets it go.
    Package->Open(os::fromUtf8(Game.Package(path)), os::Access::ReadKeep, kHeldPackageLimit);
    PackagePath = WStr(path);

    LoadError = QuestLoadError::Description;
    LoadEntry(u"questinfo.txt", buf, budget);
    if (buf.Len < 16) AbortSilentQX();
    LoadError = QuestLoadError::TextCrc;
    uint32_t logicCrc = 0;
    if (!QuestInfoUnpack(buf, logicCrc)) AbortSilentQX();

    LoadError = QuestLoadError::DescriptionText;
    buf.PointerSet(16);
    tree.LoadFromBuf(buf, false, IncludeQX::Forbid);

    LoadError = QuestLoadError::IdName;
    Id = tree.Par_GetByName(u"Id");
    Name = tree.Par_GetByName(u"Name");
    ItemName = tree.Par_GetByNameOrEmpty(u"ItemName");
    ItemText = tree.Par_GetByNameOrEmpty(u"ItemText");
    ItemOwner = tree.Par_GetByNameOrEmpty(u"ItemOwner");
    if (ItemOwner.empty()) ItemOwner = u"None";
    ItemCost = tree.Par_GetByNameOrEmpty(u"ItemCost");
    if (ItemCost.empty()) ItemCost = u"Small";
    ItemSize = StrToIntQX(tree.Par_GetByNameOrEmpty(u"ItemSize"));

    // Entries are looked for in the package alone: a file on the disk at the entry's path is no
    // part of the quest (and finding it would search the quest folder once for every quest).
    LoadError = QuestLoadError::LogicEntry;
    const WStr logicPath = questFolderPath(Id) + u".qm";
    if (Package->Root->File_ExistsPath(logicPath))
        LoadEntry(logicPath, Logic, budget);
    else
        Logic.Clear();
    LoadError = QuestLoadError::LogicCrc;
    if (logicCrc != Logic.CrcGet()) AbortSilentQX();

    LoadError = QuestLoadError::ItemImage;
    ItemImage1.Clear();
    ItemImage2.Clear();
    if (Package->Root->File_ExistsPath(questFolderPath(Id) + u"_2.gi")) {
        LoadEntry(questFolderPath(Id) + u"_1.gi", ItemImage1, budget);
        LoadEntry(questFolderPath(Id) + u"_2.gi", ItemImage2, budget);
    }

    // The pictures, their references and their link texts are gathered first and put into the
    // record's lists in one pass at the end; a picture named several times is read once and its
    // buffer shared.
    LoadError = QuestLoadError::Picture;
    std::vector<std::shared_ptr<TBufQX>> pictures;
    std::vector<WStr> refs;
    std::vector<WStr> entries;  // each own picture's entry path
    // Where the bytes go: the picture's buffer, or, when the record lets them go, one buffer the
    // pictures are read into in turn.
    TBufQX scratch;
    const auto target = [&](TBufQX& picture) -> TBufQX& {
        return sources.KeepPictureBytes ? picture : scratch;
    };
    auto tooMany = [this](size_t count) {
        if (count > static_cast<size_t>(kQuestPictureLimit)) {
            LoadError = QuestLoadError::TooManyPictures;
            AbortSilentQX();
        }
        LoadError = QuestLoadError::Picture;
    };
    if (tree.Block_Count(u"Images") > 0) {
        const std::vector<const TBlockParElQX*> images = tree.Block_Get(u"Images")->Par_All();
        tooMany(images.size());
        std::unordered_map<WStr, std::shared_ptr<TBufQX>> own, game;
        GamePictures gamePictures(Game);
        for (const TBlockParElQX* el : images) {
            const WStr& value = el->ElValue;
            const bool isOwn = IsIntQX(value);
            std::shared_ptr<TBufQX>& picture = (isOwn ? own : game)[value];
            if (!picture) {
                picture = std::make_shared<TBufQX>();
                if (isOwn) {
                    LoadEntry(pictureFolderPath(Id) + u"\\" + value + u".jpg", target(*picture), budget);
                } else {
                    const auto limit = static_cast<int32_t>(std::min<int64_t>(kQuestEntryLimit, budget.left));
                    int32_t size;
                    TBufQX& bytes = target(*picture);
                    if (sources.GameImage) {
                        sources.GameImage(value, bytes);
                        size = bytes.Len;
                        if (size > limit) bytes.Clear();
                    } else if (sources.GamePictureSizes && !sources.KeepPictureBytes) {
                        // Checked once for the whole listing (the bytes are not kept anyway), with
                        // the outcome a read of this quest's own would have: a size above the
                        // limit fails unread, bytes that do not read back count as none.
                        const TGamePictureSizes::Check check = sources.GamePictureSizes->Size(value);
                        size = check.size > limit || check.readable ? check.size : 0;
                    } else {
                        size = gamePictures.Read(value, bytes, limit);
                    }
                    if (size > limit) {
                        LoadError = size > kQuestEntryLimit ? QuestLoadError::EntryTooLarge
                                                            : QuestLoadError::QuestTooLarge;
                        AbortSilentQX();
                    }
                    budget.left -= size;
                }
            }
            pictures.push_back(picture);
            refs.push_back(isOwn ? WStr() : value);
            entries.push_back(isOwn ? pictureFolderPath(Id) + u"\\" + value + u".jpg" : WStr());
        }
    } else if (THsFolderQX* folder = Package->Root->Folder_FindPath(pictureFolderPath(Id))) {
        std::vector<WStr> names;
        for (uint32_t i = 0; i < folder->Count; ++i) {
            const THsEntryQX* e = folder->Entry_Get(static_cast<int32_t>(i));
            if (e->Free == 0 && e->Kind != kHsKindFolder) names.push_back(e->Name_Get());
        }
        tooMany(names.size());
        for (const WStr& name : names) {
            auto picture = std::make_shared<TBufQX>();
            LoadEntry(pictureFolderPath(Id) + u"\\" + name, target(*picture), budget);
            pictures.push_back(std::move(picture));
            refs.emplace_back();
            entries.push_back(pictureFolderPath(Id) + u"\\" + name);
        }
    }

    Package->DropHeldBytes();

    std::vector<WStr> links(pictures.size());
    if (tree.Block_Count(u"Links") > 0) {
        const std::vector<const TBlockParElQX*> lines = tree.Block_Get(u"Links")->Par_All();
        if (lines.size() > static_cast<size_t>(kQuestLinkLineLimit)) {
            LoadError = QuestLoadError::TooManyLinks;
            AbortSilentQX();
        }
        for (const TBlockParElQX* el : lines) {
            const int32_t n = StrToIntQX(el->ElName);
            if (n >= 0 && static_cast<size_t>(n) < links.size())
                links[static_cast<size_t>(n)].append(el->ElValue).append(u"\r\n");
        }
    }
    Pictures = std::move(pictures);
    if (!sources.KeepPictureBytes) {
        PicturesDropped_ = true;
        PictureEntries_ = std::move(entries);
    }
    PictureBitmaps.resize(Pictures.size());
    for (size_t i = 0; i < Pictures.size(); ++i) {
        PictureLinks.Str_Add(links[i]);
        PictureRefs.Str_Add(refs[i]);
    }

    LoadError = QuestLoadError::ConnectionList;
    Connected = sources.IsConnected(PackagePath);
    LoadError = QuestLoadError::None;
    RememberPackageFile();
}

void TQuest::RestorePictureBytes() {
    if (!PicturesDropped_) return;
    if (!Package || !Package->Root) RaiseQX(u"Package not opened :" + PackagePath);
    // As the load shares them: a picture named several times gets one buffer.
    std::unordered_map<WStr, std::shared_ptr<TBufQX>> own, game;
    GamePictures gamePictures(Game);
    std::vector<std::shared_ptr<TBufQX>> pictures;
    pictures.reserve(Pictures.size());
    for (size_t i = 0; i < Pictures.size(); ++i) {
        const WStr ref = PictureRefs.Str_Get(static_cast<int32_t>(i));
        const WStr& entry = PictureEntries_[i];
        std::shared_ptr<TBufQX>& picture = ref.empty() ? own[entry] : game[ref];
        if (!picture) {
            picture = std::make_shared<TBufQX>();
            if (!ref.empty()) {
                gamePictures.Read(ref, *picture, kQuestEntryLimit);
            } else {
                try {
                    ReadPackEntry(*Package, entry, *picture, kQuestEntryLimit);
                } catch (const ErrorQX&) {
                    throw;
                } catch (...) {
                    RaiseQX(u"Error reading package file:" + PackagePath);
                }
            }
        }
        pictures.push_back(picture);
    }
    Pictures = std::move(pictures);
    PicturesDropped_ = false;
    PictureEntries_.clear();
}

void TQuest::SaveToPack() {
    if (PackagePath.empty()) return;
    SaveError.clear();
    // A record that let its picture bytes go saves them only once it has them back.
    try {
        RestorePictureBytes();
    } catch (const ErrorQX& e) {
        Package.reset();
        PackagePath.clear();
        SaveError = ShownText(e);
        return;
    }
    if (Package) Package->Close();
    Package.reset();
    const WStr target = PackagePath;
    try {
        // The game reads file names in the 8-bit code page: a name it cannot hold would be listed
        // under another one ("??.pkg"), so no package is made under it.
        if (!os::fitsCodePage(target))
            throw SaveFailure{"the name does not fit the code page: " + os::toUtf8(target)};
        // A file already at the target (letter case ignored, as the game ignores it) is the one
        // replaced, and must be this quest's own package, not held by another quest record or
        // another copy of the program. The hold lasts until the new package has taken its place.
        const std::string foreign = ForeignFileAt(target);
        if (!foreign.empty())
            throw SaveFailure{foreign + ": the file exists and is not this quest's package"};
        const std::string existing = os::findCaseInsensitive(Game.Package(target));
        os::File old;
        if (!existing.empty() && !old.openWaiting(existing, os::Access::ReadWrite, kSaveWaitMs))
            throw SaveFailure{shownFile(Game, existing) +
                              (old.error() == os::kLockedError
                                   ? ": the file is held by another program"
                                   : ": the file cannot be opened: " + os::causeText(old.error()))};
        const std::string destination = existing.empty() ? Game.Package(target) : existing;
        CleanUpPackageFolder(folderOf(os::replacementTarget(destination)));
        WriteFileReplacing(destination, [this](const std::string& path) {
            WorkFolder_ = folderOf(path);
            TStringsQX tempFiles;  // they go with the work folder
            Save(os::fromUtf8(path), tempFiles);
            Package.reset();
            // Complete: it must load as a quest, as the list loads it, before it takes the old
            // package's place.
            TQuest check(Game);
            check.LoadFromPack(os::fromUtf8(path));
            if (check.PackagePath.empty()) throw SaveFailure{"the new package does not load as a quest"};
        });
        WorkFolder_.clear();
        Package = std::make_unique<TPackFileQX>();
        Package->Open(os::fromUtf8(Game.Package(target)), os::Access::ReadKeep);
        RememberPackageFile();
    } catch (...) {
        WorkFolder_.clear();
        Package.reset();
        PackagePath.clear();
        try {
            throw;
        } catch (const SaveFailure& f) {
            SaveError = f.why;
        } catch (const ErrorQX& e) {
            SaveError = ShownText(e);  // with the system's cause, when it gave one
        } catch (...) {
            SaveError = "the package cannot be written";
        }
    }
}

void TQuest::Save(const WStr& fileName, TStringsQX& tempFiles) {
    TBufQX buf;
    TBlockParQX tree(true);
    Package = std::make_unique<TPackFileQX>();
    Package->CreateNew(fileName);

    if (ItemOwner.empty()) ItemOwner = u"None";
    if (ItemCost.empty()) ItemCost = u"Small";
    tree.Par_Add(u"Id", Id);
    tree.Par_Add(u"Name", Name);
    if (!ItemName.empty()) tree.Par_Add(u"ItemName", ItemName);
    if (!ItemText.empty()) tree.Par_Add(u"ItemText", ItemText);
    tree.Par_Add(u"ItemOwner", ItemOwner);
    tree.Par_Add(u"ItemCost", ItemCost);
    tree.Par_Add(u"ItemSize", IntToDecQX(ItemSize));

    if (Logic.Len > 0) WriteToPack(questFolderPath(Id) + u".qm", Logic, tempFiles);
    if (ItemImage2.Len > 0) {
        WriteToPack(questFolderPath(Id) + u"_1.gi", ItemImage1, tempFiles);
        WriteToPack(questFolderPath(Id) + u"_2.gi", ItemImage2, tempFiles);
    }

    const int32_t count = Picture_Count();
    if (count > 0) {
        TBlockParQX* links = tree.Block_Add(u"Links");
        for (int32_t i = 0; i < count; ++i) {
            const WStr text = PictureLinks.Str_Get(i);
            const int32_t pieces = GetCountParQX(text, u"\n");
            for (int32_t k = 0; k < pieces; ++k) {
                const WStr piece = TrimQX(GetStrParQX(text, k, u"\n"));
                if (!piece.empty()) links->Par_Add(IntToDecQX(i), piece);
            }
        }
        TBlockParQX* images = tree.Block_Add(u"Images");
        for (int32_t i = 0; i < count; ++i) {
            const WStr ref = PictureRefs.Str_Get(i);
            images->Par_Add(IntToStrQX(i, 6), ref.empty() ? IntToDecQX(i) : ref);
        }
    }

    {
        TBufQX text;
        tree.SaveToBuf(text, false);
        QuestInfoPack(buf, text, Logic.CrcGet(), newSeed());
    }
    WriteToPack(u"questinfo.txt", buf, tempFiles);

    for (int32_t i = 0; i < count; ++i) {
        if (PictureRefs.Str_Get(i).empty())
            WriteToPack(pictureFolderPath(Id) + u"\\" + IntToDecQX(i) + u".jpg",
                        *Pictures[static_cast<size_t>(i)], tempFiles);
    }

    if (!Package->SaveAndCompact()) AbortSilentQX();
}
