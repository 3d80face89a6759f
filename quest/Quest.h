#pragma once
// TQuest: one quest — description, quest logic, reward item picture and illustrations — with the
// package file that holds it.
//
// Package layout (entry paths, "\" separated, Id = 32 lower-case hex digits):
//   questinfo.txt                  the description container (below)
//   data\PQuest\<Id>.qm            Logic, when not empty
//   data\PQuest\<Id>_1.gi, _2.gi   ItemImage1, ItemImage2, when ItemImage2 is not empty
//   data\PQI\<Id>\<n>.jpg          own picture n (its Ref is empty)
// questinfo.txt: u32 0, u32 CRC-32 of Logic, u32 CRC-32 of bytes 16..end before scrambling,
// u32 seed (< 2,100,000,000), then the description as UTF-16LE parameter text with FF FE,
// scrambled from offset 16 to the end with the seed.
#include "base/QX_Buf.h"
#include "base/QX_Str.h"
#include "pack/QX_HsFile.h"
#include "platform/File.h"
#include "quest/GameDir.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a quest may hold, so that a small package cannot take a large part of memory or hold the
// program up: far above any real quest (logic files of a few MB, 343 x 394 JPEG illustrations).
constexpr int32_t kQuestEntryLimit = 16 << 20;           // bytes of any one entry, inflated
constexpr int64_t kQuestTotalLimit = int64_t{64} << 20;  // bytes of all entries read for one quest
constexpr int32_t kQuestPictureLimit = 20000;            // illustrations
constexpr int32_t kQuestLinkLineLimit = 100000;          // link lines of all illustrations

// The step at which a load stopped; None after a load that succeeded.
enum class QuestLoadError {
    None,
    Package,          // the package cannot be opened or its folder table read (LoadCode tells why)
    Description,      // "questinfo.txt" missing, unreadable or shorter than 16 bytes
    TextCrc,          // the description does not match its CRC
    DescriptionText,  // the description's parameter text cannot be read
    IdName,           // "Id" or "Name" missing from the description
    LogicEntry,       // the logic entry cannot be read
    LogicCrc,         // the logic does not match its CRC (or is missing while the CRC is not 0)
    ItemImage,        // an item picture entry is missing or unreadable
    Picture,          // an own picture listed in the description is missing or unreadable
    ConnectionList,   // the connection list cannot be read
    EntryTooLarge,    // an entry is larger than kQuestEntryLimit
    QuestTooLarge,    // the entries add up to more than kQuestTotalLimit
    TooManyPictures,  // more than kQuestPictureLimit illustrations
    TooManyLinks,     // more than kQuestLinkLineLimit link lines
    Name,             // not loaded: the connection list or the game cannot carry the file name (listing only)
};

// What a load takes from outside the quest's package: the bytes of a game picture by name (empty
// when there is none) and whether a package path is in the connection list. The plain LoadFromPack
// asks the game picture store and the connection list of the quest's game folder (TQuest::Game).
// The sizes of the game's pictures, each read and checked once however many quests name it (the
// game's common package opened once): a listing shares one among all its quests and threads.
class TGamePictureSizes {
public:
    explicit TGamePictureSizes(const TGameFolder& game);
    ~TGamePictureSizes();
    TGamePictureSizes(const TGamePictureSizes&) = delete;
    TGamePictureSizes& operator=(const TGamePictureSizes&) = delete;
    struct Check {
        int32_t size = 0;       // declared; 0 when the game has no such picture
        bool readable = true;   // the bytes read back whole (checked for sizes up to kQuestEntryLimit)
    };
    Check Size(WView name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The outcome of a load: the step that failed, the system's error code behind it (0 when none) and
// the package entry (or game picture) it was reading, empty when the step reads none.
struct QuestLoadResult {
    QuestLoadError Error = QuestLoadError::None;
    int Code = 0;
    WStr Entry;
    // What the lower layer said when a raise ended the step (ShownText), "" when none did; for a
    // package whose structure is damaged (Package) only the damage and where it is.
    std::string Cause;
    bool Ok() const { return Error == QuestLoadError::None; }
};

// Why a save failed: the cause in words, with the file it names where there is one, and that file.
struct QuestSaveFailure {
    std::string Cause;
    std::string File;
};

// One illustration of the quest.
struct TQuestPicture {
    // Illustrations that name the same picture share one buffer: a buffer is never changed in
    // place, only replaced.
    std::shared_ptr<TBufQX> Bytes;
    WStr Ref;    // empty: own picture; else a game picture's name under "data\PQI\"
    WStr Links;  // the link text, each line followed by CR LF
    // An own picture whose bytes a listing load let go: its entry in the package, to read them
    // again from.
    WStr Entry;
};

struct TQuestLoadSources {
    // Empty: the loaded game picture store, else the game's common package.
    std::function<void(WView name, TBufQX& buf)> GameImage;
    std::function<bool(WView packagePath)> IsConnected;
    // False: every picture is read and checked as always, then its bytes are let go; the record
    // keeps what a list shows (RestorePictureBytes reads them again).
    bool KeepPictureBytes = true;
    // With KeepPictureBytes false and no GameImage: where the game pictures are checked; none
    // checks them for this load alone.
    TGamePictureSizes* GamePictureSizes = nullptr;
};

class TQuest {
public:
    // The game folder the quest belongs to: PackagePath is resolved against its quest folder
    // (TGameFolder::Package), and its connection list and pictures are the quest's.
    TGameFolder Game;
    WStr PackagePath;
    WStr Name;
    TBufQX Logic;
    WStr Id;
    std::vector<TQuestPicture> Pictures;
    WStr ItemName;
    WStr ItemText;
    WStr ItemOwner = u"None";
    WStr ItemCost = u"Small";
    int32_t ItemSize = 1;
    TBufQX ItemImage2;  // 32 x 32 game image
    TBufQX ItemImage1;  // 25 x 25 game image
    std::unique_ptr<TPackFileQX> Package;
    bool Connected = false;
    // The outcome of the last LoadFromPack (what it returned, without the entry), for callers that
    // look at the record later.
    QuestLoadError LoadError = QuestLoadError::None;
    int LoadCode = 0;  // the system's error code behind LoadError, 0 when none
    std::string LoadCause;  // QuestLoadResult::Cause of the last load

    // A new quest with a fresh identifier; raises "NewGUID" when none can be made.
    TQuest();
    explicit TQuest(TGameFolder game);
    virtual ~TQuest();
    TQuest(const TQuest&) = delete;
    TQuest& operator=(const TQuest&) = delete;

    void Clear();
    // buf := the whole entry (position 0). Never raises: false, and buf empty, when no package is
    // open or the entry is missing or unreadable.
    bool ReadFromPack(WView path, TBufQX& buf);
    // Registers buf's bytes under path in the open package through a temporary file, which is
    // appended to tempFiles; the caller deletes those after the package is saved. During SaveToPack
    // the file is a new one in the save's work folder instead, which takes it away.
    void WriteToPack(WView path, const TBufQX& buf, TStringsQX& tempFiles);
    // Never raises; returns the outcome and keeps it in LoadError and LoadCode. On failure the
    // record is cleared and PackagePath is empty.
    QuestLoadResult LoadFromPack(WView path);
    QuestLoadResult LoadFromPack(WView path, const TQuestLoadSources& sources);
    // True when the last load let the picture bytes go (the pictures then hold empty buffers).
    bool PictureBytesDropped() const { return PicturesDropped_; }
    // Reads the picture bytes a load let go again, own pictures from the package the record holds
    // (kept as it was meanwhile), game pictures from the game. Raises when one cannot be read;
    // nothing happens when the record holds its pictures.
    void RestorePictureBytes();
    // Never raises. Writes a complete new package in a private work folder beside the old one and
    // puts it in the old one's place only when it is complete and loads as a quest; returns why it
    // failed, nothing after a save that succeeded (or with no PackagePath, when nothing is saved).
    // On failure the old file stays on disk and the record keeps its path and content, so that
    // the save can be tried again; Package is dropped (the old package is no longer held).
    // A file at PackagePath is replaced only when it is this quest's own package (ForeignFileAt);
    // it keeps its permissions, and a link there stays while the file it leads to is replaced.
    std::optional<QuestSaveFailure> SaveToPack();
    // The file a save under path would replace although it is not this quest's own package (the
    // file it was last loaded from or saved to), as the quest folder names it; "" when a save there
    // replaces nothing or only this quest's package.
    std::string ForeignFileAt(WView path) const;

    // Adds a picture with its link text and reference at the end of the list.
    void Picture_Add(std::shared_ptr<TBufQX> bytes, WView links, WView ref);
    // Nothing happens when index is outside the list.
    void Picture_Delete(int32_t index);
    // Moves the picture at index to newIndex; the pictures between shift by one. Nothing happens
    // when either index is outside the list.
    void Picture_Move(int32_t index, int32_t newIndex);
    int32_t Picture_Count() const { return static_cast<int32_t>(Pictures.size()); }

private:
    struct LoadBudget;
    struct Description;
    // The steps of a load in order; each returns its outcome and leaves the record as far as it got.
    QuestLoadResult OpenPackage(WView path);
    QuestLoadResult ReadDescription(Description& description, LoadBudget& budget);
    QuestLoadResult ReadFields(Description& description);
    QuestLoadResult ReadLogic(const Description& description, LoadBudget& budget);
    QuestLoadResult ReadItemImages(LoadBudget& budget);
    QuestLoadResult ReadPictures(Description& description, const TQuestLoadSources& sources,
                                 LoadBudget& budget);
    QuestLoadResult ReadLinks(Description& description);
    QuestLoadResult ReadConnected(const TQuestLoadSources& sources);
    QuestLoadResult Load(WView path, const TQuestLoadSources& sources);
    // buf := the entry at path, within the budget; the outcome names step when it cannot be read.
    QuestLoadResult LoadEntry(QuestLoadError step, WView path, TBufQX& buf, LoadBudget& budget);
    void Save(const WStr& fileName, TStringsQX& tempFiles);
    void RememberPackageFile();

    std::optional<os::FileInfo> PackageFile_;  // the file this record's package was loaded from or saved to
    std::string WorkFolder_;                   // where a save in progress keeps its work files
    bool PicturesDropped_ = false;
};

// The 32 lower-case hex digits of GUID bytes in their memory order.
WStr GuidToId(const uint8_t (&bytes)[16]);

// The questinfo.txt container. QuestInfoPack: buf := the container of the description text (its
// bytes as they are, byte-order mark included) for logic with CRC-32 logicCrc, scrambled with seed.
void QuestInfoPack(TBufQX& buf, const TBufQX& text, uint32_t logicCrc, uint32_t seed);
// QuestInfoUnpack: unscrambles a container of at least 16 bytes in place (the text then starts at
// offset 16) and sets logicCrc. False when the text does not match its CRC.
bool QuestInfoUnpack(TBufQX& buf, uint32_t& logicCrc);
