// THsEntryQX and THsFolderQX: finding entries in the folder tree and loading its tables.
#include "pack/HsFormat.h"
#include "pack/HsIndex.h"

#include <algorithm>
#include <cstring>
#include <functional>

using namespace hs;

namespace {

// Tables of fewer records are searched record by record; larger ones through an index.
constexpr uint32_t kIndexFrom = 16;

}  // namespace

// ---- THsEntryQX

std::string_view THsEntryQX::Name_Bytes() const {
    // Stops at the first NUL, or after kHsNameField bytes if there is none.
    return fieldView(Name);
}

WStr THsEntryQX::Name_Get() const {
    return wideOf(Name_Bytes());
}

// ---- THsFolderQX: reading

struct THsFolderQX::LoadBudget {
    int64_t fileSize;
    // Shared by reference through the whole recursive load, so it counts down across every folder.
    int64_t tableBytesLeft;  // tables of a sound package never add up to more than the file
};

THsFolderQX::THsFolderQX(WView name, THsFolderQX* parent) : Parent(parent) {
    setFolderName(bytesOf(name));
}

// Takes the name as code-page bytes, without converting it from wide text.
THsFolderQX::THsFolderQX(FromBytes, std::string_view nameBytes, THsFolderQX* parent) : Parent(parent) {
    setFolderName(nameBytes);
}

THsFolderQX::~THsFolderQX() = default;

void THsFolderQX::setFolderName(std::string_view nameBytes) {
    Name = nameBytes;
    NameUp = upperAscii(nameBytes);
}

THsEntryQX* THsFolderQX::Entry_Get(int32_t index) {
    // Negative or out-of-range numbers give null rather than raise.
    return index >= 0 && static_cast<uint32_t>(index) < Count ? &Entries[index] : nullptr;
}

// The index of a large table: each live name (NameUp up to its first NUL) with the lowest record
THsFolderQX::Index* THsFolderQX::index() const {
    // Small tables drop any index they had, so their lookups scan record by record.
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
    // Without an index nothing is done: the next build reads the name from the record.
    if (!Index_) return;
    const auto [it, fresh] = Index_->names.emplace(fieldView(Entries[i].NameUp), i);
    if (!fresh) {
        Index_->repeated = true;
        // Keeps the lowest record of a repeated name, the same one a scan would find.
        it->second = std::min(it->second, i);
    }
}

// Matches the first n bytes, and the record's name must end there. "AB" matches a NameUp of "AB"
// followed by NULs but not "ABC". A name filling the whole field has no NUL to check. The lowest
// match is returned.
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
    // A name longer than the field can never match.
    if (name.size() > kHsNameField) return -1;
    const std::string up = upperAscii(name);
    // A name holding a NUL also matches the bytes a record keeps after its own NUL: searched plainly.
    const Index* x = up.find('\0') == std::string::npos ? index() : nullptr;
    if (!x) return scanIndex(up);
    const auto it = x->names.find(up);
    if (it == x->names.end()) return -1;
    const int32_t i = it->second;
    // The hit is checked against the record itself. If Entries was changed directly, the stale
    // index is dropped and the table is scanned.
    if (static_cast<uint32_t>(i) < Count && Entries[i].Free == 0 && fieldView(Entries[i].NameUp) == up)
        return i;
    Index_.reset();
    return scanIndex(up);
}

int32_t THsFolderQX::findFreeIndex() const {
    if (Index* x = index()) {
        std::vector<int32_t>& heap = x->spare;
        // Heap entries for records taken since, or lying beyond Count, are popped lazily. The free
        // record found is left at the front for takeFree to pop.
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
    // The remembered slot is trusted only if it still links this folder; otherwise every slot is
    // scanned.
    if (known >= 0 && static_cast<uint32_t>(known) < Count && Links_[known].Folder.get() == sub) return known;
    for (uint32_t i = 0; i < Count; ++i)
        if (Links_[i].Folder.get() == sub) return static_cast<int32_t>(i);
    return -1;
}

int32_t THsFolderQX::depth() const {
    int32_t d = 0;
    // The root has depth 0.
    for (const THsFolderQX* f = Parent; f; f = f->Parent)
        ++d;
    return d;
}

THsEntryQX* THsFolderQX::Entry_Find(WView name) {
    const int32_t i = findIndex(bytesOf(name));
    return i < 0 ? nullptr : &Entries[i];
}

// Only the last component may be of any kind. A missing component, or one that is not a loaded
// folder, gives null.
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
    // An empty path names this folder itself. A folder record without a loaded table gives null.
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
    // The entry must point into this folder's own Entries; its distance from the start is the slot
    // in Links_.
    if (!entry || entry < Entries.data() || entry >= Entries.data() + Entries.size()) return nullptr;
    return Links_[static_cast<size_t>(entry - Entries.data())].Folder.get();
}

void THsFolderQX::clearEntries() {
    Index_.reset();
    Entries.clear();
    Links_.clear();  // frees the subfolders with their trees
    Count = 0;
    // Leaves a table of the header alone, 12 bytes.
    TableSize = kHeaderSize;
}

void THsFolderQX::Table_Load(const THsSourceQX& source, uint32_t offset) {
    // Loading is allowed only into an empty folder.
    if (Count != 0 || !Entries.empty()) RaiseQX("folder table already loaded");
    const int64_t size = source.Size();
    if (size < 0) RaiseQX("cannot size the file", source.File.error());
    // Both limits start at the file size. When held bytes are read, that is the held copy's size.
    LoadBudget budget{size, size};
    try {
        load(source, offset, depth(), budget);
    } catch (...) {
        // Any failure leaves the folder empty, with no partial tree, before the error goes on.
        clearEntries();
        throw;
    }
}

namespace {

[[noreturn]] void damagedTable(int64_t offset, const std::string& what) {
    RaiseQX("folder table at " + std::to_string(offset) + ": " + what);
}

// Reads count bytes of the table at offset, from pos.
void readTable(const THsSourceQX& source, int64_t offset, int64_t pos, void* buffer, int64_t count) {
    // Positions at or beyond kReach are refused before any read is made.
    if (pos >= kReach) damagedTable(offset, "beyond 2 GiB");
    const int64_t got = source.ReadSome(pos, buffer, count);
    if (got == count) return;
    if (got < 0) RaiseQX("folder table at " + std::to_string(offset), source.File.error());
    damagedTable(offset, "cut short by the end of the file");
}

}  // namespace

void THsFolderQX::load(const THsSourceQX& source, int64_t offset, int32_t level, LoadBudget& budget) {
    Modified = Relocate = false;
    // A table that is already being loaded further up this path would make the load endless.
    for (const THsFolderQX* f = Parent; f; f = f->Parent)
        if (f->TablePos_ == offset) damagedTable(offset, "loops back to a folder above it");
    uint8_t head[kHeaderSize];
    readTable(source, offset, offset, head, kHeaderSize);
    // The header holds TableSize at 0, the record count at 4 and the record size at 8.
    const uint32_t count = GetDwordLE(head + 4);
    const uint32_t recordSize = GetDwordLE(head + 8);
    const int64_t bytes = tableBytes(count);
    if (recordSize != kHsRecordSize)
        damagedTable(offset,
                     "record size " + std::to_string(recordSize) + ", not " + std::to_string(kHsRecordSize));
    if (bytes > budget.fileSize - offset)
        damagedTable(offset, std::to_string(count) + " records reach past the end of the file");
    // Folders may share one table without forming a loop, and only this shared budget stops that.
    // In a 10,000-byte file, tables of 4,000 and 4,000 bytes pass, and a third fails.
    if (bytes > budget.tableBytesLeft) damagedTable(offset, "the tables together are larger than the file");
    budget.tableBytesLeft -= bytes;
    TableSize = GetDwordLE(head);
    RecordSize = recordSize;
    TablePos_ = offset;
    std::vector<uint8_t> image(static_cast<size_t>(bytes - kHeaderSize));
    if (count > 0) readTable(source, offset, offset + kHeaderSize, image.data(), bytes - kHeaderSize);
    Index_.reset();
    Entries.resize(count);
    Links_.resize(count);
    Count = count;
    for (uint32_t i = 0; i < count; ++i) {
        THsEntryQX& e = Entries[i];
        decode(image.data() + size_t{kHsRecordSize} * i, e);
        // Link and KindNext are set here rather than taken from the disk image.
        e.Link = 0;
        e.KindNext = e.Kind;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const THsEntryQX& e = Entries[i];
        if (e.Free != 0 || e.Kind != kHsKindFolder) continue;
        // level is this table's own depth, so a child would sit at level + 1.
        if (level + 1 > kHsMaxDepth)
            damagedTable(offset, "folders nested deeper than " + std::to_string(kHsMaxDepth));
        Links_[i].Folder.reset(new THsFolderQX(FromBytes{}, e.Name_Bytes(), this));
        Links_[i].Folder->ParentSlot_ = static_cast<int32_t>(i);
        // Each child is loaded before the next record is looked at, so the budget and the loop
        // check see the tables in the order they are reached.
        Links_[i].Folder->load(source, e.Offset, level + 1, budget);
    }
}
