#pragma once
// QX_HsFile: the package archive (.pkg), a tree of folders and files in one disk file.
//
// Layout (all numbers u32 little-endian, all positions absolute):
//   0: offset of the root folder table
//   folder table: TableSize (12 + 158 * Count), Count, RecordSize (158), Count entry records
//   entry record: THsEntryQX below
//   file data at Offset: plain file: length L, L bytes;
//                        packed file: total T (= PackSize), then blocks of (length C, C bytes of one
//                        zlib stream), one block per 65,536 bytes of content (at least one block)
//
// The zlib streams are made and read with libdeflate; any zlib reads them, and they read any zlib
// stream. Reading an entry holds one block at a time, whatever the entry's size.
//
// Names inside a package are bytes in the configured 8-bit code page; the wide names and paths of
// this interface are converted with os::toCodePage. Paths are names joined by "\" or "/", compared
// with only the ASCII letters a-z folded to upper case.
//
// Errors: every failure raises ErrorQX, whose message names the package file (or, for the tree in
// memory, the path inside it) and the cause: the damaged structure (the header, a folder table, an
// entry's record, a block that is cut short or does not inflate, a size beyond a limit) or, with
// the system's error code, a failed file call. No operation answers a failure with -1 or false;
// the operations that return bool answer true (the callers that still test it need not change).
// Whether something is there is asked by name: Entry_Find, Entry_FindPath, Folder_FindPath,
// Link_Get, Entry_Get (null when absent), File_ExistsPath and File_Exists (false), File_FindFree
// and Entry_FindFree (none free); Close and File_Close answer whether anything was open.
#include "base/QX_Str.h"
#include "platform/File.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct libdeflate_decompressor;

constexpr uint32_t kHsRecordSize = 158;    // bytes of one entry record
constexpr uint32_t kHsNameField = 63;      // bytes of each name field; names hold at most 62
constexpr uint32_t kHsKindPacked = 2;      // Kind of a file stored as zlib blocks
constexpr uint32_t kHsKindFolder = 3;      // Kind of a folder
constexpr int32_t kHsBlockSize = 65536;    // content bytes per zlib block
constexpr int32_t kHsPackBufSize = 72112;  // largest stored length of one block
constexpr int32_t kHsFileCount = 16;       // read slots of a package
constexpr int32_t kHsMaxDepth = 1024;      // deepest folder nesting a package may have

// One entry record. On disk the fields lie back to back in this order (158 bytes, little-endian
// numbers, no padding); in memory they are naturally aligned.
struct THsEntryQX {
    uint32_t PackSize = 0;        // file: bytes of its data at Offset; folder: TableSize of the subfolder
    uint32_t Size = 0;            // file: content size; folder: unused (0 in records made here)
    char NameUp[kHsNameField]{};  // the name with a-z turned into A-Z, NUL-padded
    char Name[kHsNameField]{};    // the name as given, NUL-padded
    uint32_t Kind = 0;            // 3 folder, 2 packed file, anything else plain file
    uint32_t KindNext = 0;        // equal to Kind
    uint32_t Free = 0;            // non-zero: spare record, skipped by every reader
    uint32_t Reserved = 0;        // carried unchanged
    uint32_t Offset = 0;          // data or subfolder table; 0 while not yet written
    uint32_t Link = 0;            // meaningless on disk; always 0 here (links live in THsFolderQX)

    // Name up to its first NUL: the stored bytes, and as a wide string.
    std::string_view Name_Bytes() const;
    WStr Name_Get() const;
};

// One folder of a package in memory. The root has an empty name and no parent.
// Where a table load and the entry readers take a package's bytes from: the file, or a copy of
// the whole file in memory (TPackFileQX::Open with holdUpTo).
struct THsSourceQX {
    os::File& File;
    const uint8_t* Held = nullptr;  // the copy of the file, when HeldSize >= 0
    int64_t HeldSize = -1;
    // Up to count bytes at pos (fewer at the end of the file); -1 on a failure (the cause in
    // File.error()) or a position the format cannot reach. The callers raise.
    int64_t ReadSome(int64_t pos, void* buffer, int64_t count) const;
    bool ReadAt(int64_t pos, void* buffer, int64_t count) const {
        return ReadSome(pos, buffer, count) == count;
    }
    int64_t Size() const;
};

class THsFolderQX {
public:
    std::string NameUp;  // code-page bytes, a-z upper-cased
    std::string Name;    // code-page bytes
    uint32_t TableSize = 12;
    uint32_t Count = 0;  // records, spare ones included
    uint32_t RecordSize = kHsRecordSize;
    THsFolderQX* Parent = nullptr;
    // Count records. Names change through the operations below; in a large table a record renamed
    // through this vector is found under its new name once the package is opened again.
    std::vector<THsEntryQX> Entries;
    bool Modified = false;  // the table's content changed since it was written or loaded
    bool Relocate = false;  // the table is new or changed size and goes to the end of the package

    explicit THsFolderQX(WView name = {}, THsFolderQX* parent = nullptr);
    ~THsFolderQX();
    THsFolderQX(const THsFolderQX&) = delete;
    THsFolderQX& operator=(const THsFolderQX&) = delete;

    // Reading. Entry pointers stay valid until the folder's table grows or the package is saved.
    THsEntryQX* Entry_Get(int32_t index);
    THsEntryQX* Entry_Find(WView name);        // one component; live entries only
    THsEntryQX* Entry_FindPath(WView path);    // file or folder entry at path
    THsFolderQX* Folder_FindPath(WView path);  // "" gives this folder
    bool File_ExistsPath(WView path);          // true only for a file entry
    // The subfolder of a folder entry of this folder, or none.
    THsFolderQX* Link_Get(const THsEntryQX* entry) const;
    // Loads this (empty) folder's table at offset and those of its subfolders. Raises, naming the
    // table's offset and the damage, on a table that is cut short, has a record size other than
    // 158, is larger than the file, is nested too deep or loops back; with the system's error
    // code when a read fails. The folder is left empty then.
    void Table_Load(const THsSourceQX& source, uint32_t offset);

    // Editing; the data is written by TPackFileQX::Save. Each answers true or raises.
    // Adds the folders of path that are missing. Raises when a file stands in the way or the
    // folders would nest deeper than kHsMaxDepth.
    bool Folder_Add(WView path);
    // Adds or replaces the file entry name, to be read from diskFileName at the next Save.
    // Raises "Too long file name: ..." for a name of 63 bytes or more, and "cannot add file ..."
    // when the disk file cannot be opened or sized (with the system's code; EFBIG at 2 GiB or
    // more), when name holds "\" or "/", or when kind is 3.
    bool File_Add(WView diskFileName, WView name, uint32_t kind);
    // Raises when nothing is at path.
    bool Entry_Delete(WView path);
    WStr Path_Get(WView name) const;

    THsEntryQX* Entry_FindFree();
    void Table_Init();
    // Whether the table grew: it never shrinks.
    bool Table_Grow(uint32_t newCount);
    void Table_Clear();
    void Parent_Update();

    // What one save shares (the compressor, the buffers of one block); made by the package.
    struct Writer;

private:
    friend class TPackFileQX;
    struct Index;
    struct Link {
        std::unique_ptr<THsFolderQX> Folder;  // live folder entries
        std::optional<WStr> Source;           // pending file entries added by File_Add
    };
    struct LoadBudget;

    std::vector<Link> Links_;  // parallel to Entries
    int64_t TablePos_ = -1;    // where the table was loaded from
    int32_t ParentSlot_ = -1;  // the index of this folder's entry in its parent, where known
    // Live names and spare records of a large table, made on first use and kept up to date by the
    // editing operations; none for a small table, which is searched record by record.
    mutable std::unique_ptr<Index> Index_;

    struct FromBytes {};
    THsFolderQX(FromBytes, std::string_view nameBytes, THsFolderQX* parent);
    int32_t findIndex(std::string_view name) const;
    int32_t scanIndex(std::string_view up) const;
    int32_t findFreeIndex() const;
    Index* index() const;
    void indexName(int32_t i);
    int32_t linkIndex(const THsFolderQX* sub) const;
    int32_t depth() const;
    const THsEntryQX* findPath(std::string_view path) const;
    void setFolderName(std::string_view nameBytes);
    int32_t takeFree();
    void deleteAt(int32_t index);
    void clearEntries();
    std::string pathBytes(std::string_view name) const;
    void load(const THsSourceQX& source, int64_t offset, int32_t level, LoadBudget& budget);
    bool writeTable(os::File& handle, int64_t pos) const;
    int64_t Assemble(os::File& handle, int64_t pos, Writer& w);
    // Writes the live entries depth first at pos of target and returns the end. Stored data is
    // copied from source; with w.Pending, files not saved yet are packed from their disk files.
    int64_t CompactTo(os::File& source, os::File& target, int64_t pos, Writer& w) const;
};

// One read slot of a package.
struct TPackSlotQX {
    bool InUse = false;
    WStr Path;          // the entry's path, for the messages
    int64_t Start = 0;  // first byte of the entry after its leading length word
    int64_t Pos = 0;    // Start plus the read position
    uint32_t Size = 0;
    bool Packed = false;
    std::unique_ptr<uint8_t[]> PackBuf;    // one stored block
    std::unique_ptr<uint8_t[]> UnpackBuf;  // one inflated block
    int32_t BlockIndex = -1;               // the block UnpackBuf holds
    std::vector<int64_t> Blocks;           // positions of the length words of the blocks walked
    int32_t AheadIndex = -1;               // the block whose length word was read with the block before
    uint32_t AheadLength = 0;
};

class TPackFileQX {
public:
    WStr FileName;
    os::File Handle;
    std::unique_ptr<THsFolderQX> Root;
    uint32_t RootOffset = 0;
    std::array<TPackSlotQX, kHsFileCount> Files;

    TPackFileQX() = default;
    ~TPackFileQX();
    TPackFileQX(const TPackFileQX&) = delete;
    TPackFileQX& operator=(const TPackFileQX&) = delete;

    void SetFileName(WView fileName);
    bool CreateNew(WView fileName);
    // Opens a package for reading and writing; others may read it but not write it. With a
    // read-only access (os::Access::Read: shared with everyone; ReadKeep: no writer meanwhile) it
    // needs no write access; saving then fails. A failure of the file carries the system's error
    // code; a damaged package raises "Error reading file system of the package file:<file>: "
    // and the damage.
    bool Open(WView fileName, os::Access access = os::Access::ReadWrite);
    // Opens as above; with a read-only access, a package of at most holdUpTo bytes is read whole in
    // one go and every read is served from that copy until DropHeldBytes. A reader of most of a
    // small package (the quest loader) then makes one read instead of one per table and block.
    bool Open(WView fileName, os::Access access, int64_t holdUpTo);
    // Lets the copy of the package's bytes go; later reads go to the file again.
    void DropHeldBytes();
    // Whether a package was open.
    bool Close();

    // Opens the file entry at path for reading in a free slot and gives the slot's number. Raises
    // "no entry <path> in <file>" when nothing is there, and "cannot read entry <path> of <file>: "
    // and why for a folder, an entry without data, a size of 2 GiB or more, or no free slot.
    int32_t File_Open(WView path);
    // The entry's size; raises for a slot not open.
    int32_t File_Size(int32_t number);
    // Reads count bytes at the slot's position, or raises "cannot read entry <path> of <file>: "
    // and why: "damaged data (...)" naming the block that is cut short, too long or does not
    // inflate, a read past the entry's end (the bytes up to it read), or the system's error code.
    bool File_Read(int32_t number, void* dest, int32_t count);
    // Whether the slot was open.
    bool File_Close(int32_t number);
    // Whether path is a file entry of the package or a file on disk.
    bool File_Exists(WView path);

    // Writes what changed (new data and grown tables at the end, changed tables in place, the
    // header last), then reopens the package: folders and entries held before are invalid. A save
    // that fails leaves the last saved tree readable. Raises when no package is open.
    bool Save();
    // Writes the live entries depth first into a new work file in a work folder beside the package
    // (created exclusively, never through a link) and renames it over the package, then
    // reopens. The package keeps its permissions; a link at its name stays and the file it leads
    // to is replaced. Every file must have been saved ("Нельзя сжимать несобранный пакетный файл"
    // otherwise). On failure the package and the tree stay as they were and the copy is removed;
    // raises when no package is open, the copy cannot be created, the rename fails or the folder's
    // new entry cannot be made durable (the package is then replaced all the same).
    bool SaveCompact();
    // Save then SaveCompact in one pass, each byte written once: files added since the last save
    // are packed straight into the compacted copy. The package ends up byte for byte as the two
    // would leave it. On failure (what either raises) the package and the tree stay as they were and
    // the copy is removed.
    bool SaveAndCompact();

    int32_t File_FindFree() const;
    void File_CloseAll();

private:
    struct FreeDecompressor {
        void operator()(libdeflate_decompressor* d) const;
    };

    // The whole file while held (Open with holdUpTo): HeldSize_ bytes, else HeldSize_ is -1.
    std::unique_ptr<uint8_t[]> Held_;
    size_t HeldCapacity_ = 0;
    int64_t HeldSize_ = -1;

    THsSourceQX source() { return {Handle, Held_.get(), HeldSize_}; }
    TPackSlotQX& slot(int32_t number);
    TPackSlotQX& openSlot(int32_t number);  // raises for a slot not open
    // The block's length word and the position of its data; raises on a damaged length.
    void Block_Seek(TPackSlotQX& s, int32_t index, uint32_t& length, int64_t& data);
    // Inflates a block into target, which has room bytes (at least the entry's bytes in the block):
    // true when the stream gave them all; false when it holds more than a room smaller than a
    // block takes. Raises on damaged data.
    bool Block_Inflate(TPackSlotQX& s, int32_t index, uint8_t* target, int64_t room);
    // The entry's bytes in its block index.
    static int64_t blockContent(const TPackSlotQX& s, int32_t index) {
        return std::min<int64_t>(kHsBlockSize, int64_t{s.Size} - int64_t{index} * kHsBlockSize);
    }
    bool compactInto(bool pending);
};
