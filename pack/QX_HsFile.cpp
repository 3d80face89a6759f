#include "pack/QX_HsFile.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <libdeflate.h>
#include <unordered_map>
#include <utility>

namespace {

// Readers of packages hand file positions to the system as signed 32-bit values, so nothing at or
// beyond 2 GiB belongs to a package: no position there is sought, no write reaches past it.
constexpr int64_t kReach = int64_t{1} << 31;
constexpr int64_t kHeaderSize = 12;
// Compression level of new blocks: level 6 packs text-like content a quarter smaller than level 1
// and costs nothing noticeable on the small files of a quest; pictures do not shrink at any level.
constexpr int kPackLevel = 6;
// Tables of fewer records are searched record by record; larger ones through an index.
constexpr uint32_t kIndexFrom = 16;
constexpr char kSeparators[] = "\\/";

int64_t tableBytes(uint32_t count) {
    return kHeaderSize + int64_t{kHsRecordSize} * count;
}

std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string_view fieldView(const char* field) {
    size_t n = 0;
    while (n < kHsNameField && field[n])
        ++n;
    return {field, n};
}

void setNames(THsEntryQX& e, std::string_view name) {
    std::memset(e.NameUp, 0, sizeof e.NameUp);
    std::memset(e.Name, 0, sizeof e.Name);
    const std::string up = upperAscii(name);
    std::memcpy(e.NameUp, up.data(), up.size());
    std::memcpy(e.Name, name.data(), name.size());
}

// The first component of a path and what follows the separator after it.
struct Split {
    std::string_view first;
    std::string_view rest;
};

Split split(std::string_view path) {
    const size_t at = path.find_first_of(kSeparators);
    if (at == std::string_view::npos) return {path, {}};
    return {path.substr(0, at), path.substr(at + 1)};
}

std::string bytesOf(WView text) {
    return os::toCodePage(text);
}
WStr wideOf(std::string_view bytes) {
    return os::fromCodePage(bytes);
}
std::string diskName(WView path) {
    return os::toUtf8(path);
}

// A failure of a system call carries its error code, which the user sees as the cause.
[[noreturn]] void raise(const WStr& message, int code = 0) {
    RaiseQX(WView(message), code);
}

bool seekTo(os::File& f, int64_t pos) {
    return pos >= 0 && pos < kReach && f.seek(pos, 0) == pos;
}

}  // namespace

int64_t THsSourceQX::ReadSome(int64_t pos, void* buffer, int64_t count) const {
    if (pos < 0 || pos >= kReach || count < 0) return -1;
    if (HeldSize < 0) return File.seek(pos, 0) == pos ? File.read(buffer, count) : -1;
    const int64_t n = pos >= HeldSize ? 0 : std::min(count, HeldSize - pos);
    if (n > 0) std::memcpy(buffer, Held + pos, static_cast<size_t>(n));
    return n;
}

int64_t THsSourceQX::Size() const {
    return HeldSize >= 0 ? HeldSize : File.size();
}

namespace {

// Writes at the current position, which the caller knows to be pos.
bool writeHere(os::File& f, int64_t pos, const void* buffer, int64_t count) {
    return pos + count <= kReach && f.write(buffer, count) == count;
}

bool writeAt(os::File& f, int64_t pos, const void* buffer, int64_t count) {
    return seekTo(f, pos) && writeHere(f, pos, buffer, count);
}

// The file a compaction writes the new package into: a new work file in work, a work folder made
// beside the file it will replace (so that it can take that file's place in one rename), created
// exclusively and held open in file. Its path, or "" when none can be made.
std::string createCompactionFile(const std::string& package, os::WorkFolder& work, os::File& file) {
    const size_t slash = package.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : package.substr(0, slash);
    if (!work.create(folder)) return {};
    return os::createWorkFile(work.path(), file);
}

// The 158-byte image of a record and back.
void decode(const uint8_t* r, THsEntryQX& e) {
    e.PackSize = GetDwordLE(r);
    e.Size = GetDwordLE(r + 4);
    std::memcpy(e.NameUp, r + 8, kHsNameField);
    std::memcpy(e.Name, r + 71, kHsNameField);
    e.Kind = GetDwordLE(r + 134);
    e.KindNext = GetDwordLE(r + 138);
    e.Free = GetDwordLE(r + 142);
    e.Reserved = GetDwordLE(r + 146);
    e.Offset = GetDwordLE(r + 150);
    e.Link = GetDwordLE(r + 154);
}

void encode(const THsEntryQX& e, uint8_t* r) {
    SetDwordLE(r, e.PackSize);
    SetDwordLE(r + 4, e.Size);
    std::memcpy(r + 8, e.NameUp, kHsNameField);
    std::memcpy(r + 71, e.Name, kHsNameField);
    SetDwordLE(r + 134, e.Kind);
    SetDwordLE(r + 138, e.KindNext);
    SetDwordLE(r + 142, e.Free);
    SetDwordLE(r + 146, e.Reserved);
    SetDwordLE(r + 150, e.Offset);
    SetDwordLE(r + 154, e.Link);
}

std::unique_ptr<uint8_t[]> buffer(size_t size) {
    return std::make_unique_for_overwrite<uint8_t[]>(size);
}

// The block buffers of the last entry closed on this thread, for the next entry opened: reading
// many small entries one after the other then allocates nothing per entry.
struct SpareBlockBuffers {
    std::unique_ptr<uint8_t[]> pack, unpack;
};
thread_local SpareBlockBuffers spareBuffers;

// The copy of the last package let go on this thread, for the next one held, when it is small
// enough to keep: a listing holds one package after the other.
struct SpareHeldBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
};
constexpr size_t kSpareHeldLimit = size_t{1} << 20;
thread_local SpareHeldBytes spareHeld;

}  // namespace

// ---- THsEntryQX

std::string_view THsEntryQX::Name_Bytes() const {
    return fieldView(Name);
}

WStr THsEntryQX::Name_Get() const {
    return wideOf(Name_Bytes());
}

// ---- THsFolderQX: reading

struct THsFolderQX::LoadBudget {
    int64_t fileSize;
    int64_t tableBytesLeft;  // tables of a sound package never add up to more than the file
};

THsFolderQX::THsFolderQX(WView name, THsFolderQX* parent) : Parent(parent) {
    setFolderName(bytesOf(name));
}

THsFolderQX::THsFolderQX(FromBytes, std::string_view nameBytes, THsFolderQX* parent) : Parent(parent) {
    setFolderName(nameBytes);
}

THsFolderQX::~THsFolderQX() = default;

void THsFolderQX::setFolderName(std::string_view nameBytes) {
    Name = nameBytes;
    NameUp = upperAscii(nameBytes);
}

THsEntryQX* THsFolderQX::Entry_Get(int32_t index) {
    return index >= 0 && static_cast<uint32_t>(index) < Count ? &Entries[index] : nullptr;
}

// The index of a large table: each live name (NameUp up to its first NUL) with the lowest record
// that holds it, and the spare records, lowest first. It is made from the records on first use and
// kept up to date by the folder's own editing operations; a record found changed behind its back
// (through Entries) makes it be made again.
struct THsFolderQX::Index {
    std::unordered_map<std::string, int32_t> names;
    std::vector<int32_t> spare;  // a min-heap; records taken since are skipped when met
    bool repeated = false;       // a damaged table may hold one live name in several records
};

THsFolderQX::Index* THsFolderQX::index() const {
    if (Count < kIndexFrom) {
        Index_.reset();
        return nullptr;
    }
    if (!Index_) {
        auto x = std::make_unique<Index>();
        x->names.reserve(Count);
        for (uint32_t i = 0; i < Count; ++i) {
            const THsEntryQX& e = Entries[i];
            if (e.Free != 0)
                x->spare.push_back(static_cast<int32_t>(i));  // ascending: already a min-heap
            else if (!x->names.emplace(fieldView(e.NameUp), static_cast<int32_t>(i)).second)
                x->repeated = true;
        }
        Index_ = std::move(x);
    }
    return Index_.get();
}

// Adds the live record i, whose names were just set, to the index.
void THsFolderQX::indexName(int32_t i) {
    if (!Index_) return;
    const auto [it, fresh] = Index_->names.emplace(fieldView(Entries[i].NameUp), i);
    if (!fresh) {
        Index_->repeated = true;
        it->second = std::min(it->second, i);
    }
}

int32_t THsFolderQX::scanIndex(std::string_view up) const {
    const size_t n = up.size();
    for (uint32_t i = 0; i < Count; ++i) {
        const THsEntryQX& e = Entries[i];
        if (e.Free == 0 && std::memcmp(e.NameUp, up.data(), n) == 0 &&
            (n == kHsNameField || e.NameUp[n] == 0))
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t THsFolderQX::findIndex(std::string_view name) const {
    if (name.size() > kHsNameField) return -1;
    const std::string up = upperAscii(name);
    // A name holding a NUL also matches the bytes a record keeps after its own NUL: searched plainly.
    const Index* x = up.find('\0') == std::string::npos ? index() : nullptr;
    if (!x) return scanIndex(up);
    const auto it = x->names.find(up);
    if (it == x->names.end()) return -1;
    const int32_t i = it->second;
    if (static_cast<uint32_t>(i) < Count && Entries[i].Free == 0 && fieldView(Entries[i].NameUp) == up)
        return i;
    Index_.reset();
    return scanIndex(up);
}

int32_t THsFolderQX::findFreeIndex() const {
    if (Index* x = index()) {
        std::vector<int32_t>& heap = x->spare;
        while (!heap.empty()) {
            const int32_t i = heap.front();
            if (static_cast<uint32_t>(i) < Count && Entries[i].Free != 0) return i;
            std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
            heap.pop_back();
        }
        return -1;
    }
    for (uint32_t i = 0; i < Count; ++i)
        if (Entries[i].Free != 0) return static_cast<int32_t>(i);
    return -1;
}

int32_t THsFolderQX::linkIndex(const THsFolderQX* sub) const {
    const int32_t known = sub->ParentSlot_;
    if (known >= 0 && static_cast<uint32_t>(known) < Count && Links_[known].Folder.get() == sub) return known;
    for (uint32_t i = 0; i < Count; ++i)
        if (Links_[i].Folder.get() == sub) return static_cast<int32_t>(i);
    return -1;
}

int32_t THsFolderQX::depth() const {
    int32_t d = 0;
    for (const THsFolderQX* f = Parent; f; f = f->Parent)
        ++d;
    return d;
}

THsEntryQX* THsFolderQX::Entry_Find(WView name) {
    const int32_t i = findIndex(bytesOf(name));
    return i < 0 ? nullptr : &Entries[i];
}

const THsEntryQX* THsFolderQX::findPath(std::string_view path) const {
    const THsFolderQX* f = this;
    for (;;) {
        const auto [first, rest] = split(path);
        const int32_t i = f->findIndex(first);
        if (i < 0) return nullptr;
        if (rest.empty()) return &f->Entries[i];
        if (f->Entries[i].Kind != kHsKindFolder || !f->Links_[i].Folder) return nullptr;
        f = f->Links_[i].Folder.get();
        path = rest;
    }
}

THsEntryQX* THsFolderQX::Entry_FindPath(WView path) {
    return const_cast<THsEntryQX*>(findPath(bytesOf(path)));
}

THsFolderQX* THsFolderQX::Folder_FindPath(WView path) {
    if (path.empty()) return this;
    const std::string bytes = bytesOf(path);
    THsFolderQX* f = this;
    std::string_view p = bytes;
    for (;;) {
        const auto [first, rest] = split(p);
        const int32_t i = f->findIndex(first);
        if (i < 0 || f->Entries[i].Kind != kHsKindFolder) return nullptr;
        f = f->Links_[i].Folder.get();
        if (!f || rest.empty()) return f;
        p = rest;
    }
}

bool THsFolderQX::File_ExistsPath(WView path) {
    const THsEntryQX* e = findPath(bytesOf(path));
    return e && e->Kind != kHsKindFolder;
}

THsFolderQX* THsFolderQX::Link_Get(const THsEntryQX* entry) const {
    if (!entry || entry < Entries.data() || entry >= Entries.data() + Entries.size()) return nullptr;
    return Links_[static_cast<size_t>(entry - Entries.data())].Folder.get();
}

void THsFolderQX::clearEntries() {
    Index_.reset();
    Entries.clear();
    Links_.clear();  // frees the subfolders with their trees
    Count = 0;
    TableSize = kHeaderSize;
}

bool THsFolderQX::Table_Load(const THsSourceQX& source, uint32_t offset) {
    if (Count != 0 || !Entries.empty()) return false;
    const int64_t size = source.Size();
    if (size < 0) return false;
    LoadBudget budget{size, size};
    return load(source, offset, depth(), budget);
}

bool THsFolderQX::load(const THsSourceQX& source, int64_t offset, int32_t level, LoadBudget& budget) {
    Modified = Relocate = false;
    // A table that is already being loaded further up this path would make the load endless.
    for (const THsFolderQX* f = Parent; f; f = f->Parent)
        if (f->TablePos_ == offset) return false;
    uint8_t head[kHeaderSize];
    if (!source.ReadAt(offset, head, kHeaderSize)) return false;
    const uint32_t count = GetDwordLE(head + 4);
    const uint32_t recordSize = GetDwordLE(head + 8);
    const int64_t bytes = tableBytes(count);
    if (recordSize != kHsRecordSize || bytes > budget.fileSize - offset || bytes > budget.tableBytesLeft)
        return false;
    budget.tableBytesLeft -= bytes;
    TableSize = GetDwordLE(head);
    RecordSize = recordSize;
    TablePos_ = offset;
    std::vector<uint8_t> image(static_cast<size_t>(bytes - kHeaderSize));
    if (count > 0 && !source.ReadAt(offset + kHeaderSize, image.data(), bytes - kHeaderSize)) return false;
    Index_.reset();
    Entries.resize(count);
    Links_.resize(count);
    Count = count;
    for (uint32_t i = 0; i < count; ++i) {
        THsEntryQX& e = Entries[i];
        decode(image.data() + size_t{kHsRecordSize} * i, e);
        e.Link = 0;
        e.KindNext = e.Kind;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const THsEntryQX& e = Entries[i];
        if (e.Free != 0 || e.Kind != kHsKindFolder) continue;
        if (level + 1 > kHsMaxDepth) {
            clearEntries();
            return false;
        }
        Links_[i].Folder.reset(new THsFolderQX(FromBytes{}, e.Name_Bytes(), this));
        Links_[i].Folder->ParentSlot_ = static_cast<int32_t>(i);
        if (!Links_[i].Folder->load(source, e.Offset, level + 1, budget)) {
            clearEntries();
            return false;
        }
    }
    return true;
}

// ---- THsFolderQX: editing

THsEntryQX* THsFolderQX::Entry_FindFree() {
    const int32_t i = findFreeIndex();
    return i < 0 ? nullptr : &Entries[i];
}

// The lowest spare record, taken out of the index; the table grows by 10 records when it has none.
// (The table on disk grows 10 records at a time; Entries, a vector, grows in amortised steps.)
int32_t THsFolderQX::takeFree() {
    int32_t r = findFreeIndex();
    if (r < 0) {
        Table_Grow(Count + 10);
        r = findFreeIndex();
    }
    if (Index_ && r >= 0) {
        std::pop_heap(Index_->spare.begin(), Index_->spare.end(), std::greater<>{});
        Index_->spare.pop_back();
    }
    return r;
}

void THsFolderQX::Parent_Update() {
    if (!Parent) return;
    const int32_t i = Parent->linkIndex(this);
    if (i < 0) raise(u"Сбой в файловой системе пакетного файла - Folder: " + wideOf(NameUp));
    THsEntryQX& e = Parent->Entries[i];
    if (e.Kind != kHsKindFolder) raise(u"Конфликт имен файл/директория: " + wideOf(NameUp));
    e.PackSize = TableSize;
    e.Offset = 0;
    Parent->Modified = true;
}

void THsFolderQX::Table_Init() {
    clearEntries();
    RecordSize = kHsRecordSize;
    Relocate = true;
    Parent_Update();
}

bool THsFolderQX::Table_Grow(uint32_t newCount) {
    if (newCount <= Count) return false;
    THsEntryQX spare{};
    spare.Free = 1;
    Entries.resize(newCount, spare);
    Links_.resize(newCount);
    if (Index_)
        for (uint32_t i = Count; i < newCount; ++i) {
            Index_->spare.push_back(static_cast<int32_t>(i));
            std::push_heap(Index_->spare.begin(), Index_->spare.end(), std::greater<>{});
        }
    Count = newCount;
    TableSize = static_cast<uint32_t>(tableBytes(Count));
    Relocate = true;
    Modified = false;
    Parent_Update();
    return true;
}

void THsFolderQX::Table_Clear() {
    if (Count == 0) return;
    clearEntries();
    Modified = true;
    Parent_Update();
}

void THsFolderQX::deleteAt(int32_t index) {
    if (Index_ && Entries[index].Free == 0) {
        const auto it = Index_->names.find(std::string(fieldView(Entries[index].NameUp)));
        if (Index_->repeated) {
            Index_.reset();  // another record may hold the name: made again on next use
        } else {
            if (it != Index_->names.end() && it->second == index) Index_->names.erase(it);
            Index_->spare.push_back(index);
            std::push_heap(Index_->spare.begin(), Index_->spare.end(), std::greater<>{});
        }
    }
    Links_[index] = Link{};
    THsEntryQX spare{};
    spare.Free = 1;
    Entries[index] = spare;
    Modified = true;
}

bool THsFolderQX::Folder_Add(WView path) {
    const std::string bytes = bytesOf(path);
    THsFolderQX* f = this;
    std::string_view p = bytes;
    for (;;) {
        const auto [first, rest] = split(p);
        int32_t i = f->findIndex(first);
        if (i < 0) {
            if (first.size() >= kHsNameField) raise(u"Too long file name: " + wideOf(first) + u" > 63 chars");
            if (f->depth() + 1 > kHsMaxDepth) return false;
            i = f->takeFree();
            THsEntryQX& e = f->Entries[i];
            e = THsEntryQX{};
            setNames(e, first);
            e.Kind = e.KindNext = kHsKindFolder;
            f->indexName(i);
            f->Links_[i] = Link{};
            f->Links_[i].Folder.reset(new THsFolderQX(FromBytes{}, first, f));
            f->Links_[i].Folder->ParentSlot_ = i;
            f->Links_[i].Folder->Table_Init();  // also marks the entry pending with PackSize 12
            f->Modified = true;
        } else if (f->Entries[i].Kind != kHsKindFolder) {
            return false;
        }
        if (rest.empty()) return true;
        if (!f->Links_[i].Folder) raise(u"Логическая директория физически не существует :" + wideOf(first));
        f = f->Links_[i].Folder.get();
        p = rest;
    }
}

bool THsFolderQX::File_Add(WView diskFileName, WView name, uint32_t kind) {
    const std::string n = bytesOf(name);
    if (n.size() >= kHsNameField) raise(u"Too long file name: " + WStr(name) + u" > 63 chars");
    if (n.find_first_of(kSeparators) != std::string::npos || kind == kHsKindFolder) return false;
    int64_t size = -1;
    {
        os::File source;
        if (!source.open(diskName(diskFileName), os::Access::Read)) return false;
        size = source.size();
    }
    if (size < 0 || size + 4 >= kReach) return false;
    const int32_t old = findIndex(n);
    if (old >= 0) deleteAt(old);
    const int32_t r = takeFree();
    THsEntryQX& e = Entries[r];
    e = THsEntryQX{};
    setNames(e, n);
    e.Kind = e.KindNext = kind;
    e.PackSize = static_cast<uint32_t>(size + 4);
    e.Size = static_cast<uint32_t>(size);
    indexName(r);
    Links_[r] = Link{};
    Links_[r].Source = WStr(diskFileName);
    Modified = true;
    Parent_Update();
    return true;
}

bool THsFolderQX::Entry_Delete(WView path) {
    const std::string bytes = bytesOf(path);
    THsFolderQX* f = this;
    std::string_view p = bytes;
    for (;;) {
        const auto [first, rest] = split(p);
        const int32_t i = f->findIndex(first);
        if (i < 0) return false;
        if (rest.empty()) {
            f->deleteAt(i);
            return true;
        }
        if (f->Entries[i].Kind != kHsKindFolder || !f->Links_[i].Folder) return false;
        f = f->Links_[i].Folder.get();
        p = rest;
    }
}

std::string THsFolderQX::pathBytes(std::string_view name) const {
    std::string path(name);
    for (const THsFolderQX* f = this; f->Parent; f = f->Parent)
        path = f->Name + '\\' + path;
    return path;
}

WStr THsFolderQX::Path_Get(WView name) const {
    return wideOf(pathBytes(bytesOf(name)));
}

// ---- THsFolderQX: writing

// What one save shares: the compressor and the buffers of one block, made once per save.
struct THsFolderQX::Writer {
    struct FreeCompressor {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;
    std::unique_ptr<uint8_t[]> raw = buffer(kHsBlockSize);
    std::unique_ptr<uint8_t[]> packed =
        buffer(8 + kHsPackBufSize);  // total and length words, then the stream
    bool pending = false;            // CompactTo packs files not saved yet instead of refusing them

    libdeflate_compressor* deflater() {
        if (!compressor) {
            compressor.reset(libdeflate_alloc_compressor(kPackLevel));
            if (!compressor) throw std::bad_alloc();
        }
        return compressor.get();
    }
};

namespace {

// Packs a disk file as zlib blocks at pos; returns the end of the data and the size stored. A file
// of one block goes out in one write, its total word with it.
int64_t Data_Pack(os::File& handle, const WStr& source, int64_t pos, uint32_t& stored,
                  THsFolderQX::Writer& w) {
    os::File in;
    const WStr failed = u"Ошибка упаковки файла :" + source;
    if (!in.open(diskName(source), os::Access::Read)) raise(failed, in.error());
    const int64_t size = in.size();
    if (size < 0 || size + 4 >= kReach || pos + 4 >= kReach || !seekTo(handle, pos))
        raise(failed, size + 4 >= kReach || pos + 4 >= kReach ? EFBIG : handle.error());
    uint8_t* const out = w.packed.get();
    int64_t at = pos;
    int64_t remain = size;
    do {
        const int64_t piece = std::min<int64_t>(remain, kHsBlockSize);
        if (piece > 0 && in.read(w.raw.get(), piece) != piece)
            raise(u"Ошибка чтения данных для сжатия файла:" + source, in.error());
        const size_t length = libdeflate_zlib_compress(w.deflater(), w.raw.get(), static_cast<size_t>(piece),
                                                       out + 8, kHsPackBufSize);
        if (length == 0) raise(u"Ошибка сжатия файла:" + source);
        SetDwordLE(out + 4, static_cast<uint32_t>(length));
        // The first block carries the total word in front: final when the file has one block, else
        // written again at the end.
        const bool first = at == pos;
        SetDwordLE(out, static_cast<uint32_t>(8 + length));
        const uint8_t* from = first ? out : out + 4;
        const int64_t count = (first ? 8 : 4) + static_cast<int64_t>(length);
        if (!writeHere(handle, at, from, count))
            raise(u"Ошибка записи в пакетный файл файла:" + source, handle.error());
        at += count;
        remain -= piece;
    } while (remain > 0);
    if (size > kHsBlockSize) {
        if (!seekTo(handle, pos)) RaiseQX("Ошибка позиционирования в пакетном файле");
        uint8_t total[4];
        SetDwordLE(total, static_cast<uint32_t>(at - pos));
        if (!writeHere(handle, pos, total, 4))
            raise(u"Ошибка записи в пакетный файл файла:" + source, handle.error());
    }
    stored = static_cast<uint32_t>(size);
    return at;
}

// Stores a disk file plainly at pos: its length, then its bytes.
int64_t Data_Store(os::File& handle, const WStr& source, int64_t pos, uint32_t& stored,
                   THsFolderQX::Writer& w) {
    os::File in;
    const WStr failed = u"Ошибка упаковки файла :" + source;
    if (!in.open(diskName(source), os::Access::Read)) raise(failed, in.error());
    const int64_t size = in.size();
    if (size < 0 || pos + 4 + size > kReach || !seekTo(handle, pos))
        raise(failed, pos + 4 + size > kReach ? EFBIG : handle.error());
    uint8_t length[4];
    SetDwordLE(length, static_cast<uint32_t>(size));
    if (!writeHere(handle, pos, length, 4)) raise(failed, handle.error());
    uint8_t* const piece = w.raw.get();
    for (int64_t done = 0; done < size;) {
        const int64_t n = std::min<int64_t>(size - done, kHsBlockSize);
        if (in.read(piece, n) != n || !writeHere(handle, pos + 4 + done, piece, n))
            raise(failed, in.error() ? in.error() : handle.error());
        done += n;
    }
    stored = static_cast<uint32_t>(size);
    return pos + 4 + size;
}

// Copies count bytes at from of source to to of target.
bool copyData(os::File& source, int64_t from, os::File& target, int64_t to, int64_t count, uint8_t* piece) {
    if (!seekTo(source, from) || !seekTo(target, to)) return false;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(count - done, kHsBlockSize);
        if (source.read(piece, n) != n || !writeHere(target, to + done, piece, n)) return false;
        done += n;
    }
    return true;
}

bool writeTableAt(os::File& handle, int64_t pos, uint32_t tableSize, uint32_t count, uint32_t recordSize,
                  const THsEntryQX* records) {
    std::vector<uint8_t> image(static_cast<size_t>(tableBytes(count)));
    SetDwordLE(image.data(), tableSize);
    SetDwordLE(image.data() + 4, count);
    SetDwordLE(image.data() + 8, recordSize);
    for (uint32_t i = 0; i < count; ++i)
        encode(records[i], image.data() + kHeaderSize + size_t{kHsRecordSize} * i);
    return writeAt(handle, pos, image.data(), static_cast<int64_t>(image.size()));
}

}  // namespace

bool THsFolderQX::writeTable(os::File& handle, int64_t pos) const {
    return writeTableAt(handle, pos, TableSize, Count, RecordSize, Entries.data());
}

int64_t THsFolderQX::Assemble(os::File& handle, int64_t pos, Writer& w) {
    int64_t tablePos = 0;
    if (!Relocate) {
        if (Parent) {
            const int32_t i = Parent->linkIndex(this);
            if (i < 0) RaiseQX("Ошибка в файловой системе пакетного файла");
            tablePos = Parent->Entries[i].Offset;
        } else if (!Modified) {
            tablePos = -1;  // the root stays where the header points
        }
    }
    const bool write = Relocate || Modified || tablePos == 0;
    if (tablePos == 0) {
        tablePos = pos;
        pos += tableBytes(Count);
    }
    // The table is written once, after its entries have their final places: a save that fails on
    // the way leaves every table of the file pointing at data that is complete.
    for (uint32_t i = 0; i < Count; ++i) {
        THsEntryQX& e = Entries[i];
        if (e.Free != 0) continue;
        if (e.Kind == kHsKindFolder) {
            THsFolderQX* sub = Links_[i].Folder.get();
            if (!sub) RaiseQX("Неустранимая ошибка");
            const int64_t at = pos;
            pos = sub->Assemble(handle, pos, w);
            if (e.Offset == 0) e.Offset = static_cast<uint32_t>(at);
        } else if (e.Offset == 0) {
            // Only a file added here has a source; a pending entry read from a package has none,
            // and its name must not choose a disk file to read.
            if (!Links_[i].Source) raise(u"Ошибка упаковки файла :" + wideOf(pathBytes(e.Name_Bytes())));
            uint32_t stored = 0;
            const int64_t end = e.Kind == kHsKindPacked
                                    ? Data_Pack(handle, *Links_[i].Source, pos, stored, w)
                                    : Data_Store(handle, *Links_[i].Source, pos, stored, w);
            e.PackSize = static_cast<uint32_t>(end - pos);
            e.Offset = static_cast<uint32_t>(pos);
            e.Size = stored;
            Links_[i].Source.reset();
            pos = end;
        }
    }
    if (write && !writeTable(handle, tablePos))
        raise(u"Ошибка упаковки директории :" + wideOf(pathBytes({})), handle.error());
    Relocate = Modified = false;
    return pos;
}

int64_t THsFolderQX::CompactTo(os::File& source, os::File& target, int64_t pos, Writer& w) const {
    // Works on a copy of the live records, so a compaction that fails leaves the tree as it was.
    std::vector<THsEntryQX> records;
    std::vector<uint32_t> from;  // the index of each copied record in Entries
    for (uint32_t i = 0; i < Count; ++i) {
        if (Entries[i].Free != 0) continue;
        records.push_back(Entries[i]);
        from.push_back(i);
    }
    const uint32_t count = static_cast<uint32_t>(records.size());
    const uint32_t tableSize = static_cast<uint32_t>(tableBytes(count));
    const int64_t tablePos = pos;
    pos += tableSize;
    for (uint32_t j = 0; j < count; ++j) {
        THsEntryQX& e = records[j];
        const Link& link = Links_[from[j]];
        if (e.Kind == kHsKindFolder) {
            const THsFolderQX* sub = link.Folder.get();
            if (!sub) raise(u"Неустранимая ошибка :" + wideOf(fieldView(e.NameUp)));
            uint32_t live = 0;
            for (const THsEntryQX& s : sub->Entries)
                live += s.Free == 0;
            e.PackSize = static_cast<uint32_t>(tableBytes(live));
            e.Offset = static_cast<uint32_t>(pos);
            pos = sub->CompactTo(source, target, pos, w);
            continue;
        }
        if (e.Offset == 0) {
            if (!w.pending) RaiseQX("Нельзя сжимать несобранный пакетный файл");
            // As Save would pack it; only a file added here has a disk file to read.
            if (!link.Source) raise(u"Ошибка упаковки файла :" + wideOf(pathBytes(e.Name_Bytes())));
            uint32_t stored = 0;
            const int64_t end = e.Kind == kHsKindPacked ? Data_Pack(target, *link.Source, pos, stored, w)
                                                        : Data_Store(target, *link.Source, pos, stored, w);
            e.PackSize = static_cast<uint32_t>(end - pos);
            e.Size = stored;
        } else if (!copyData(source, e.Offset, target, pos, e.PackSize, w.raw.get())) {
            raise(u"Ошибка упаковки файла :" + wideOf(pathBytes(e.Name_Bytes())),
                  source.error() ? source.error() : target.error());
        }
        e.Offset = static_cast<uint32_t>(pos);
        pos += e.PackSize;
    }
    for (THsEntryQX& e : records) {
        e.Link = 0;
        // What a package saved and opened again holds; the tree may differ where callers changed
        // Kind directly.
        if (w.pending) e.KindNext = e.Kind;
    }
    if (!writeTableAt(target, tablePos, tableSize, count, kHsRecordSize, records.data()))
        raise(u"Ошибка упаковки директории :" + wideOf(pathBytes({})), target.error());
    return pos;
}

// ---- TPackFileQX

TPackFileQX::~TPackFileQX() {
    File_CloseAll();
    Close();
}

void TPackFileQX::SetFileName(WView fileName) {
    FileName = WStr(fileName);  // a copy first: fileName may view FileName itself
}

bool TPackFileQX::CreateNew(WView fileName) {
    if (Handle.isOpen() || Root) Close();
    SetFileName(fileName);
    if (!Handle.open(diskName(FileName), os::Access::ReadWrite, os::Disposition::CreateAlways))
        RaiseQX(WView(u"Error creating package file [READ|WRITE]:" + FileName), Handle.error());
    RootOffset = 4;
    Root = std::make_unique<THsFolderQX>();
    Root->Table_Init();
    return true;
}

bool TPackFileQX::Open(WView fileName, os::Access access) {
    return Open(fileName, access, 0);
}

bool TPackFileQX::Open(WView fileName, os::Access access, int64_t holdUpTo) {
    if (Handle.isOpen() || Root) Close();
    SetFileName(fileName);
    if (!Handle.open(diskName(FileName), access)) {
        const int code = Handle.error();
        RaiseQX(WView((access == os::Access::ReadWrite ? u"Error openning package file [READ|WRITE]:"
                                                       : u"Error openning package file [READ]:") +
                      FileName + u" GLE=" + wideOf(std::to_string(code))),
                code);
    }
    if (access != os::Access::ReadWrite && holdUpTo > 0) {
        // A file that grows between the size and the read is held as far as it was read.
        const int64_t size = Handle.size();
        if (size >= 0 && size <= holdUpTo) {
            const auto need = static_cast<size_t>(size);
            if (spareHeld.bytes && spareHeld.capacity >= need) {
                Held_ = std::move(spareHeld.bytes);
                HeldCapacity_ = std::exchange(spareHeld.capacity, 0);
            } else {
                Held_ = buffer(std::max<size_t>(need, 1));
                HeldCapacity_ = std::max<size_t>(need, 1);
            }
            const int64_t got = Handle.seek(0, 0) == 0 ? Handle.read(Held_.get(), size) : -1;
            if (got < 0) {
                const int code = Handle.error();
                Close();
                RaiseQX(WView(u"Error reading package file:" + FileName), code);
            }
            HeldSize_ = got;
        }
    }
    uint8_t header[4];
    const int64_t got = source().ReadSome(0, header, 4);
    if (got < 0) {
        const int code = Handle.error();
        Close();
        RaiseQX(WView(u"Error reading package file:" + FileName), code);
    }
    // A header shorter than 4 bytes leaves no room for a root table either.
    RootOffset = got == 4 ? GetDwordLE(header) : 0;
    Root = std::make_unique<THsFolderQX>();
    if (got != 4 || !Root->Table_Load(source(), RootOffset)) {
        Root.reset();
        Close();
        raise(u"Error reading file system of the package file:" + FileName);
    }
    return true;
}

void TPackFileQX::DropHeldBytes() {
    HeldSize_ = -1;
    if (Held_ && HeldCapacity_ <= kSpareHeldLimit && HeldCapacity_ > spareHeld.capacity) {
        spareHeld.bytes = std::move(Held_);
        spareHeld.capacity = HeldCapacity_;
    }
    Held_.reset();
    HeldCapacity_ = 0;
}

bool TPackFileQX::Close() {
    if (!Handle.isOpen() && !Root) return false;
    File_CloseAll();
    Root.reset();
    DropHeldBytes();
    Handle.close();
    return true;
}

int32_t TPackFileQX::File_FindFree() const {
    for (int32_t i = 0; i < kHsFileCount; ++i)
        if (!Files[i].InUse) return i;
    return -1;
}

void TPackFileQX::File_CloseAll() {
    for (TPackSlotQX& s : Files)
        s = TPackSlotQX{};
}

TPackSlotQX& TPackFileQX::slot(int32_t number) {
    if (number >= kHsFileCount)
        RaiseQX("Номер файла не может быть более " + std::to_string(kHsFileCount - 1) + ": " +
                std::to_string(number));
    return Files[number];
}

int32_t TPackFileQX::File_Open(WView path) {
    const int32_t n = File_FindFree();
    if (n < 0) return -1;
    if (!Root) raise(u"Package not opened :" + WStr(path));
    const THsEntryQX* e = Root->Entry_FindPath(path);
    // Folders, entries not written yet and sizes no int can count are not files to read.
    if (!e || e->Kind == kHsKindFolder || e->Offset == 0 || e->Size > INT32_MAX) return -1;
    TPackSlotQX& s = Files[n];
    s = TPackSlotQX{};
    s.InUse = true;
    s.Start = s.Pos = int64_t{e->Offset} + 4;
    s.Size = e->Size;
    s.Packed = e->Kind == kHsKindPacked;
    if (s.Packed) {
        // A block and the length word after it; one inflated block.
        s.PackBuf = spareBuffers.pack ? std::move(spareBuffers.pack) : buffer(kHsPackBufSize + 4);
        s.UnpackBuf = spareBuffers.unpack ? std::move(spareBuffers.unpack) : buffer(kHsBlockSize);
        s.Blocks.push_back(s.Start);
    }
    if (s.Start >= kReach) {
        s = TPackSlotQX{};
        raise(u"Сбой в пакетном файле :" + FileName + u":" + WStr(path));
    }
    return n;
}

int32_t TPackFileQX::File_Size(int32_t number) {
    if (number < 0) return -1;
    const TPackSlotQX& s = slot(number);
    return s.InUse ? static_cast<int32_t>(s.Size) : -1;
}

bool TPackFileQX::File_Close(int32_t number) {
    if (number < 0) return false;
    TPackSlotQX& s = slot(number);
    if (!s.InUse) return false;
    if (!spareBuffers.pack) spareBuffers.pack = std::move(s.PackBuf);
    if (!spareBuffers.unpack) spareBuffers.unpack = std::move(s.UnpackBuf);
    s = TPackSlotQX{};
    return true;
}

void TPackFileQX::FreeDecompressor::operator()(libdeflate_decompressor* d) const {
    libdeflate_free_decompressor(d);
}

bool TPackFileQX::Block_Seek(TPackSlotQX& s, int32_t index, uint32_t& length, int64_t& data) {
    // Walks from the last block whose place is known; a sequential read walks each block once.
    const THsSourceQX from = source();
    size_t k = std::min(static_cast<size_t>(index), s.Blocks.size() - 1);
    for (;;) {
        if (s.AheadIndex == static_cast<int32_t>(k)) {
            length = s.AheadLength;
        } else {
            uint8_t word[4];
            if (!from.ReadAt(s.Blocks[k], word, 4)) return false;
            length = GetDwordLE(word);
        }
        if (length > static_cast<uint32_t>(kHsPackBufSize)) return false;
        if (k + 1 == s.Blocks.size()) s.Blocks.push_back(s.Blocks[k] + 4 + length);
        if (k == static_cast<size_t>(index)) {
            data = s.Blocks[k] + 4;
            return true;
        }
        ++k;
    }
}

TPackFileQX::Inflated TPackFileQX::Block_Inflate(TPackSlotQX& s, int32_t index, uint8_t* target, int64_t room) {
    uint32_t length = 0;
    int64_t data = 0;
    if (!Block_Seek(s, index, length, data)) return Inflated::Failed;
    const uint8_t* packed = s.PackBuf.get();
    if (HeldSize_ >= 0) {
        // Inflated straight from the held copy.
        const int64_t size = HeldSize_;
        if (data >= kReach || data + length > size) return Inflated::Failed;
        packed = Held_.get() + data;
        if (data + length + 4 <= size) {
            s.AheadIndex = index + 1;
            s.AheadLength = GetDwordLE(packed + length);
        }
    } else {
        // The next block's length word comes with this block's data, saving a read for the next block.
        const int64_t got = source().ReadSome(data, s.PackBuf.get(), int64_t{length} + 4);
        if (got < length) return Inflated::Failed;
        if (got == int64_t{length} + 4) {
            s.AheadIndex = index + 1;
            s.AheadLength = GetDwordLE(s.PackBuf.get() + length);
        }
    }
    // One decompressor per thread, shared by every package it reads: a process may hold thousands
    // of packages open.
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> inflater;
    if (!inflater) {
        inflater.reset(libdeflate_alloc_decompressor());
        if (!inflater) throw std::bad_alloc();
    }
    size_t made = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(inflater.get(), packed, length, target, static_cast<size_t>(room), &made);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE && room < kHsBlockSize) return Inflated::NoRoom;
    return r == LIBDEFLATE_SUCCESS && static_cast<int64_t>(made) >= blockContent(s, index) ? Inflated::Done
                                                                                          : Inflated::Failed;
}

bool TPackFileQX::File_Read(int32_t number, void* dest, int32_t count) {
    if (number < 0) return false;
    TPackSlotQX& s = slot(number);
    if (!s.InUse || count < 0) return false;
    const int64_t left = int64_t{s.Size} - (s.Pos - s.Start);
    int64_t want = std::min<int64_t>(count, left);
    const bool whole = want == count;  // a read past the end of the entry stops there and fails
    auto* out = static_cast<uint8_t*>(dest);
    if (!s.Packed) {
        if (want <= 0) return whole;
        const int64_t got = source().ReadSome(s.Pos, out, want);
        if (got > 0) s.Pos += got;
        return got == want && whole;
    }
    while (want > 0) {
        const int64_t off = s.Pos - s.Start;
        const auto index = static_cast<int32_t>(off / kHsBlockSize);
        const int64_t in = off % kHsBlockSize;
        const int64_t take = std::min<int64_t>(want, kHsBlockSize - in);
        if (s.BlockIndex != index) {
            if (in == 0 && take == blockContent(s, index)) {
                // All the entry's bytes of this block are wanted: inflated straight into the
                // caller's memory, unless the stream holds more than the entry has there.
                const Inflated r = Block_Inflate(s, index, out, take);
                if (r == Inflated::Failed) return false;
                if (r == Inflated::Done) {
                    out += take;
                    s.Pos += take;
                    want -= take;
                    continue;
                }
            }
            s.BlockIndex = -1;
            if (Block_Inflate(s, index, s.UnpackBuf.get(), kHsBlockSize) != Inflated::Done) return false;
            s.BlockIndex = index;
        }
        std::memcpy(out, s.UnpackBuf.get() + in, static_cast<size_t>(take));
        out += take;
        s.Pos += take;
        want -= take;
    }
    return whole;
}

bool TPackFileQX::File_Exists(WView path) {
    if (Root && Root->File_ExistsPath(path)) return true;
    return !path.empty() && os::fileExists(diskName(path));
}

bool TPackFileQX::Save() {
    if (!Root || !Handle.isOpen()) return false;
    int64_t end = Handle.size();
    if (end < 0) RaiseQX("Ошибка упаковки директории :", Handle.error());
    const bool moveRoot = Root->Relocate || Root->Modified;
    if (moveRoot && end == 0) end = 4;
    THsFolderQX::Writer w;
    Root->Assemble(Handle, end, w);
    // The header goes last, so the old tree stays reachable until the new one is complete.
    if (moveRoot) {
        uint8_t header[4];
        SetDwordLE(header, static_cast<uint32_t>(end));
        if (!writeAt(Handle, 0, header, 4)) RaiseQX("Ошибка упаковки директории :", Handle.error());
        RootOffset = static_cast<uint32_t>(end);
    }
    Close();
    Open(FileName);
    return true;
}

bool TPackFileQX::SaveCompact() {
    return compactInto(false);
}

bool TPackFileQX::SaveAndCompact() {
    return compactInto(true);
}

bool TPackFileQX::compactInto(bool pending) {
    if (!Root) return false;
    // The file replaced is the package as found, in another letter case too, and where a link at
    // its name leads.
    std::string package = os::findCaseInsensitive(diskName(FileName));
    package = os::replacementTarget(package.empty() ? diskName(FileName) : package);
    // The work folder lives until the copy has taken the package's place (or failed to).
    os::WorkFolder work;
    os::File target;
    const std::string temp = createCompactionFile(package, work, target);
    if (temp.empty()) return false;
    try {
        uint8_t header[4];
        SetDwordLE(header, 4);
        if (!writeAt(target, 0, header, 4)) RaiseQX("Ошибка упаковки директории :", target.error());
        THsFolderQX::Writer w;
        w.pending = pending;
        Root->CompactTo(Handle, target, 4, w);
    } catch (...) {
        target.close();
        os::deleteFile(temp);
        throw;
    }
    Close();
    // The copy stays held until it has taken the package's place, with the package's permissions.
    bool renamed = false;
    const bool replaced = os::publishFile(temp, package, os::keptMode(package), renamed);
    if (!renamed) os::deleteFile(temp);
    target.close();
    Open(FileName);
    return replaced;
}
