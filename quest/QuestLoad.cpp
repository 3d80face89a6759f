// Loading a quest from its package: the steps in order, each returning its outcome, the game's
// pictures a quest names, and reading the picture bytes a listing load let go.
#include "quest/Quest.h"

#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "quest/Connection.h"
#include "quest/GameImageStore.h"
#include "quest/QuestEntries.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

QuestLoadResult failed(QuestLoadError step, WView entry = {}, int code = 0) {
    return {step, code, WStr(entry), {}};
}

// Runs one step of a load: whatever it raises is that step's failure, with the system's code when
// the error carries one.
template <typename Step> QuestLoadResult guarded(QuestLoadError step, WView entry, Step&& run) {
    try {
        return run();
    } catch (const ErrorQX& e) {
        QuestLoadResult r = failed(step, entry, e.code());
        r.Cause = ShownText(e);
        return r;
    } catch (...) {
        return failed(step, entry);
    }
}

// Packages up to this size are read whole at once while a quest loads: the loader reads nearly all
// of a quest's package anyway.
constexpr int64_t kHeldPackageLimit = kQuestEntryLimit;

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
            const WStr entry = u"data\\PQI\\" + WStr(name);
            if (!pack_.File_Exists(entry)) return {};
            const int32_t n = pack_.File_Open(entry);
            TGamePictureSizes::Check check{pack_.File_Size(n), true};
            if (check.size <= kQuestEntryLimit && check.size > 0) {
                scratch.LenSet(check.size);
                try {
                    pack_.File_Read(n, scratch.Data, check.size);
                } catch (const ErrorQX&) {
                    check.readable = false;  // counts as no picture, as a read of the quest's own would
                }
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

// bytes := the game picture called name, within what the quest may still read (left, which the
// picture's size is taken from).
QuestLoadResult readGamePicture(WView name, TBufQX& bytes, const TQuestLoadSources& sources,
                                GamePictures& gamePictures, int64_t& left) {
    const auto limit = static_cast<int32_t>(std::min<int64_t>(kQuestEntryLimit, left));
    int32_t size;
    if (sources.GameImage) {
        sources.GameImage(name, bytes);
        size = bytes.Len;
        if (size > limit) bytes.Clear();
    } else if (sources.GamePictureSizes && !sources.KeepPictureBytes) {
        // Checked once for the whole listing (the bytes are not kept anyway), with the outcome a
        // read of this quest's own would have: a size above the limit fails unread, bytes that do
        // not read back count as none.
        const TGamePictureSizes::Check check = sources.GamePictureSizes->Size(name);
        size = check.size > limit || check.readable ? check.size : 0;
    } else {
        size = gamePictures.Read(name, bytes, limit);
    }
    if (size > limit)
        return failed(size > kQuestEntryLimit ? QuestLoadError::EntryTooLarge : QuestLoadError::QuestTooLarge,
                      name);
    left -= size;
    return {};
}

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

struct TQuest::LoadBudget {
    int64_t left = kQuestTotalLimit;
};

struct TQuest::Description {
    TBlockParQX tree{true};
    uint32_t logicCrc = 0;
};

QuestLoadResult TQuest::LoadEntry(QuestLoadError step, WView path, TBufQX& buf, LoadBudget& budget) {
    buf.Clear();
    if (!Package) return {};
    // Sizes are known from the folder table: an entry over a limit is refused before any of it
    // is inflated.
    const auto limit = static_cast<int32_t>(std::min<int64_t>(kQuestEntryLimit, budget.left));
    int32_t size = 0;
    const QuestLoadResult read = guarded(step, path, [&] {
        size = ReadPackEntry(*Package, path, buf, limit);
        return QuestLoadResult{};
    });
    if (!read.Ok()) return read;
    if (size > limit)
        return failed(size > kQuestEntryLimit ? QuestLoadError::EntryTooLarge : QuestLoadError::QuestTooLarge,
                      path);
    budget.left -= size;
    return {};
}

QuestLoadResult TQuest::OpenPackage(WView path) {
    const std::string file = Game.Package(path);
    QuestLoadResult r = guarded(QuestLoadError::Package, {}, [&] {
        Package = std::make_unique<TPackFileQX>();
        // Read only, and kept as it is while this record holds it: other readers share it, a
        // writer of the file waits until the record lets it go.
        Package->Open(os::fromUtf8(file), os::Access::ReadKeep, kHeldPackageLimit);
        if (!Package->Root) return failed(QuestLoadError::Package);
        PackagePath = WStr(path);
        return QuestLoadResult{};
    });
    // The package layer names the file, then the damage: the cause keeps the damage.
    if (const size_t at = r.Cause.find(file + ": "); at != std::string::npos) r.Cause.erase(0, at + file.size() + 2);
    return r;
}

QuestLoadResult TQuest::ReadDescription(Description& description, LoadBudget& budget) {
    const WView entry = u"questinfo.txt";
    TBufQX buf;
    if (QuestLoadResult r = LoadEntry(QuestLoadError::Description, entry, buf, budget); !r.Ok()) return r;
    if (buf.Len < 16) return failed(QuestLoadError::Description, entry);
    if (!QuestInfoUnpack(buf, description.logicCrc)) return failed(QuestLoadError::TextCrc, entry);
    return guarded(QuestLoadError::DescriptionText, entry, [&] {
        buf.PointerSet(16);
        description.tree.LoadFromBuf(buf, false, IncludeQX::Forbid);
        return QuestLoadResult{};
    });
}

QuestLoadResult TQuest::ReadFields(Description& description) {
    return guarded(QuestLoadError::IdName, u"questinfo.txt", [&] {
        TBlockParQX& tree = description.tree;
        Id = tree.Par_GetByName(u"Id");
        Name = tree.Par_GetByName(u"Name");
        ItemName = tree.Par_GetByNameOrEmpty(u"ItemName");
        ItemText = tree.Par_GetByNameOrEmpty(u"ItemText");
        ItemOwner = tree.Par_GetByNameOrEmpty(u"ItemOwner");
        if (ItemOwner.empty()) ItemOwner = u"None";
        ItemCost = tree.Par_GetByNameOrEmpty(u"ItemCost");
        if (ItemCost.empty()) ItemCost = u"Small";
        ItemSize = StrToIntQX(tree.Par_GetByNameOrEmpty(u"ItemSize"));
        return QuestLoadResult{};
    });
}

QuestLoadResult TQuest::ReadLogic(const Description& description, LoadBudget& budget) {
    // Entries are looked for in the package alone: a file on the disk at the entry's path is no
    // part of the quest (and finding it would search the quest folder once for every quest).
    const WStr path = QuestFolderPath(Id) + u".qm";
    return guarded(QuestLoadError::LogicEntry, path, [&] {
        Logic.Clear();
        if (Package->Root->File_ExistsPath(path))
            if (QuestLoadResult r = LoadEntry(QuestLoadError::LogicEntry, path, Logic, budget); !r.Ok())
                return r;
        return description.logicCrc == Logic.CrcGet() ? QuestLoadResult{}
                                                      : failed(QuestLoadError::LogicCrc, path);
    });
}

QuestLoadResult TQuest::ReadItemImages(LoadBudget& budget) {
    return guarded(QuestLoadError::ItemImage, {}, [&] {
        ItemImage1.Clear();
        ItemImage2.Clear();
        if (!Package->Root->File_ExistsPath(QuestFolderPath(Id) + u"_2.gi")) return QuestLoadResult{};
        QuestLoadResult r =
            LoadEntry(QuestLoadError::ItemImage, QuestFolderPath(Id) + u"_1.gi", ItemImage1, budget);
        if (r.Ok())
            r = LoadEntry(QuestLoadError::ItemImage, QuestFolderPath(Id) + u"_2.gi", ItemImage2, budget);
        return r;
    });
}

QuestLoadResult TQuest::ReadPictures(Description& description, const TQuestLoadSources& sources,
                                     LoadBudget& budget) {
    return guarded(QuestLoadError::Picture, {}, [&] {
        TBlockParQX& tree = description.tree;
        // A picture named several times is read once and its buffer shared.
        std::vector<TQuestPicture> pictures;
        // Where the bytes go: the picture's buffer, or, when the record lets them go, one buffer
        // the pictures are read into in turn.
        TBufQX scratch;
        const auto target = [&](TBufQX& picture) -> TBufQX& {
            return sources.KeepPictureBytes ? picture : scratch;
        };
        const auto tooMany = [](size_t count) { return count > static_cast<size_t>(kQuestPictureLimit); };
        if (tree.Block_Count(u"Images") > 0) {
            const std::vector<const TBlockParElQX*> images = tree.Block_Get(u"Images")->Par_All();
            if (tooMany(images.size())) return failed(QuestLoadError::TooManyPictures);
            std::unordered_map<WStr, std::shared_ptr<TBufQX>> own, game;
            GamePictures gamePictures(Game);
            for (const TBlockParElQX* el : images) {
                const WStr& value = el->ElValue;
                const bool isOwn = IsIntQX(value);
                const WStr entry = isOwn ? PictureFolderPath(Id) + u"\\" + value + u".jpg" : WStr();
                std::shared_ptr<TBufQX>& picture = (isOwn ? own : game)[value];
                if (!picture) {
                    picture = std::make_shared<TBufQX>();
                    const QuestLoadResult r =
                        isOwn ? LoadEntry(QuestLoadError::Picture, entry, target(*picture), budget)
                              : readGamePicture(value, target(*picture), sources, gamePictures, budget.left);
                    if (!r.Ok()) return r;
                }
                pictures.push_back({picture, isOwn ? WStr() : value, WStr(), entry});
            }
        } else if (THsFolderQX* folder = Package->Root->Folder_FindPath(PictureFolderPath(Id))) {
            std::vector<WStr> names;
            for (uint32_t i = 0; i < folder->Count; ++i) {
                const THsEntryQX* e = folder->Entry_Get(static_cast<int32_t>(i));
                if (e->Free == 0 && e->Kind != kHsKindFolder) names.push_back(e->Name_Get());
            }
            if (tooMany(names.size())) return failed(QuestLoadError::TooManyPictures);
            for (const WStr& name : names) {
                const WStr entry = PictureFolderPath(Id) + u"\\" + name;
                auto picture = std::make_shared<TBufQX>();
                if (QuestLoadResult r = LoadEntry(QuestLoadError::Picture, entry, target(*picture), budget);
                    !r.Ok())
                    return r;
                pictures.push_back({std::move(picture), WStr(), WStr(), entry});
            }
        }
        Package->DropHeldBytes();
        if (sources.KeepPictureBytes)
            for (TQuestPicture& p : pictures)
                p.Entry.clear();
        Pictures = std::move(pictures);
        PicturesDropped_ = !sources.KeepPictureBytes;
        return QuestLoadResult{};
    });
}

QuestLoadResult TQuest::ReadLinks(Description& description) {
    return guarded(QuestLoadError::Picture, {}, [&] {
        TBlockParQX& tree = description.tree;
        if (tree.Block_Count(u"Links") == 0) return QuestLoadResult{};
        const std::vector<const TBlockParElQX*> lines = tree.Block_Get(u"Links")->Par_All();
        if (lines.size() > static_cast<size_t>(kQuestLinkLineLimit))
            return failed(QuestLoadError::TooManyLinks);
        for (const TBlockParElQX* el : lines) {
            const int32_t n = StrToIntQX(el->ElName);
            if (n >= 0 && static_cast<size_t>(n) < Pictures.size())
                Pictures[static_cast<size_t>(n)].Links.append(el->ElValue).append(u"\r\n");
        }
        return QuestLoadResult{};
    });
}

QuestLoadResult TQuest::ReadConnected(const TQuestLoadSources& sources) {
    return guarded(QuestLoadError::ConnectionList, {}, [&] {
        Connected = sources.IsConnected(PackagePath);
        return QuestLoadResult{};
    });
}

QuestLoadResult TQuest::Load(WView path, const TQuestLoadSources& sources) {
    Description description;
    LoadBudget budget;
    QuestLoadResult r = OpenPackage(path);
    if (r.Ok()) r = ReadDescription(description, budget);
    if (r.Ok()) r = ReadFields(description);
    if (r.Ok()) r = ReadLogic(description, budget);
    if (r.Ok()) r = ReadItemImages(budget);
    if (r.Ok()) r = ReadPictures(description, sources, budget);
    if (r.Ok()) r = ReadLinks(description);
    if (r.Ok()) r = ReadConnected(sources);
    return r;
}

QuestLoadResult TQuest::LoadFromPack(WView path) {
    // Game pictures come from the loaded store, else straight from the game's common package.
    const TGameFolder game = Game;
    const TQuestLoadSources sources{
        nullptr,
        [&game](WView packagePath) { return IsListedInConnectionList(game, packagePath); },
    };
    return LoadFromPack(path, sources);
}

QuestLoadResult TQuest::LoadFromPack(WView path, const TQuestLoadSources& sources) {
    Clear();
    const QuestLoadResult r = Load(path, sources);
    if (r.Ok())
        RememberPackageFile();
    else
        Clear();
    LoadError = r.Error;
    LoadCode = r.Code;
    LoadCause = r.Cause;
    return r;
}

bool TQuest::ReadFromPack(WView path, TBufQX& buf) {
    buf.Clear();
    if (!Package) return false;
    try {
        ReadPackEntry(*Package, path, buf);
        return true;
    } catch (...) {
        buf.Clear();
        return false;
    }
}

void TQuest::RestorePictureBytes() {
    if (!PicturesDropped_) return;
    if (!Package || !Package->Root) RaiseQX(u"Package not opened :" + PackagePath);
    // As the load shares them: a picture named several times gets one buffer.
    std::unordered_map<WStr, std::shared_ptr<TBufQX>> own, game;
    GamePictures gamePictures(Game);
    std::vector<std::shared_ptr<TBufQX>> bytes;
    bytes.reserve(Pictures.size());
    for (const TQuestPicture& p : Pictures) {
        std::shared_ptr<TBufQX>& picture = p.Ref.empty() ? own[p.Entry] : game[p.Ref];
        if (!picture) {
            picture = std::make_shared<TBufQX>();
            if (!p.Ref.empty()) {
                gamePictures.Read(p.Ref, *picture, kQuestEntryLimit);
            } else {
                try {
                    ReadPackEntry(*Package, p.Entry, *picture, kQuestEntryLimit);
                } catch (const ErrorQX&) {
                    throw;
                } catch (...) {
                    RaiseQX(u"Error reading package file:" + PackagePath);
                }
            }
        }
        bytes.push_back(picture);
    }
    for (size_t i = 0; i < Pictures.size(); ++i) {
        Pictures[i].Bytes = std::move(bytes[i]);
        Pictures[i].Entry.clear();
    }
    PicturesDropped_ = false;
}
