// THsFolderQX: editing the folder tree in memory; TPackFileQX::Save writes it.
#include "pack/HsFormat.h"
#include "pack/HsIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

using namespace hs;

namespace {

// Both fields are zeroed first, so no byte of an older, longer name survives past the new one.
// Callers refuse names of kHsNameField bytes or more, so at least one NUL from the memset ends
// each copy.
void setNames(THsEntryQX& e, std::string_view name) {
    std::memset(e.NameUp, 0, sizeof e.NameUp);
    std::memset(e.Name, 0, sizeof e.Name);
    const std::string up = upperAscii(name);
    std::memcpy(e.NameUp, up.data(), up.size());
    std::memcpy(e.Name, name.data(), name.size());
}

}  // namespace

// Only finds the lowest free record and leaves it in the spare heap. The pointer points into
// Entries, so a later growth of the table may invalidate it.
THsEntryQX* THsFolderQX::Entry_FindFree() {
    const int32_t i = findFreeIndex();
    return i < 0 ? nullptr : &Entries[i];
}

// The lowest spare record, taken out of the index; the table grows by 10 records when it has none.
// (The table on disk grows 10 records at a time; Entries, a vector, grows in amortised steps.)
int32_t THsFolderQX::takeFree() {
    int32_t r = findFreeIndex();
    if (r < 0) {
        // Before growing there was no free record, so the first new one is found. For example, a
        // full table of 16 records grows to 26, and record 16 is returned.
        Table_Grow(Count + 10);
        r = findFreeIndex();
    }
    // findFreeIndex has already popped stale heap entries until the front held r. Popping it here
    // keeps a later search from returning the same record.
    if (Index_ && r >= 0) {
        std::pop_heap(Index_->spare.begin(), Index_->spare.end(), std::greater<>{});
        Index_->spare.pop_back();
    }
    return r;
}

// The parent's record of a folder carries this table's size in PackSize. Offset 0 marks that table
// as not written yet, which File_Open refuses to read. The root has no record and is left alone.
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

// clearEntries sets TableSize to the 12-byte header alone, which is what the parent's record
// receives.
void THsFolderQX::Table_Init() {
    clearEntries();
    RecordSize = kHsRecordSize;
    Relocate = true;
    Parent_Update();
}

// Returns false and changes nothing unless the table gets larger. The new records are free and,
// with an index, are pushed onto its spare heap in ascending order. Growing to 26 records makes
// TableSize 12 + 26 × kHsRecordSize.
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
    // An already empty table is neither marked modified nor reported to the parent.
    if (Count == 0) return;
    clearEntries();
    Modified = true;
    Parent_Update();
}

// index must lie below Count.
void THsFolderQX::deleteAt(int32_t index) {
    if (Index_ && Entries[index].Free == 0) {
        const auto it = Index_->names.find(std::string(fieldView(Entries[index].NameUp)));
        // With repeated names, erasing the name could drop a lookup that another record still
        // satisfies, so the whole index is discarded. Otherwise the name is erased only if it maps
        // to this very record.
        if (Index_->repeated) {
            Index_.reset();  // another record may hold the name: made again on next use
        } else {
            if (it != Index_->names.end() && it->second == index) Index_->names.erase(it);
            Index_->spare.push_back(index);
            std::push_heap(Index_->spare.begin(), Index_->spare.end(), std::greater<>{});
        }
    }
    // Resetting the link frees any subfolder owned here, together with its whole tree.
    Links_[index] = Link{};
    THsEntryQX spare{};
    spare.Free = 1;
    Entries[index] = spare;
    Modified = true;
}

// Walks the path one component at a time, reusing existing folders and creating missing ones.
// Creating "A\B" where only A exists makes B inside A. A file standing at any component raises.
bool THsFolderQX::Folder_Add(WView path) {
    const std::string bytes = bytesOf(path);
    THsFolderQX* f = this;
    std::string_view p = bytes;
    for (;;) {
        const auto [first, rest] = split(p);
        int32_t i = f->findIndex(first);
        if (i < 0) {
            if (first.size() >= kHsNameField) raise(u"Too long file name: " + wideOf(first) + u" > 63 chars");
            // f->depth() + 1 is the depth the new folder would have.
            if (f->depth() + 1 > kHsMaxDepth)
                raise(u"cannot add folder " + WStr(path) + u": folders nested deeper than " +
                      wideOf(std::to_string(kHsMaxDepth)));
            // takeFree may grow f's table and resize Entries, so the reference to the record is
            // taken only afterwards.
            i = f->takeFree();
            THsEntryQX& e = f->Entries[i];
            e = THsEntryQX{};
            setNames(e, first);
            e.Kind = e.KindNext = kHsKindFolder;
            f->indexName(i);
            f->Links_[i] = Link{};
            // ParentSlot_ must be set before Table_Init, because Table_Init reaches Parent_Update,
            // and linkIndex uses the slot to find the new folder without scanning.
            f->Links_[i].Folder.reset(new THsFolderQX(FromBytes{}, first, f));
            f->Links_[i].Folder->ParentSlot_ = i;
            f->Links_[i].Folder->Table_Init();  // also marks the entry pending with PackSize 12
            f->Modified = true;
        } else if (f->Entries[i].Kind != kHsKindFolder) {
            raise(u"cannot add folder " + WStr(path) + u": a file named " + wideOf(first) +
                  u" is in the way");
        }
        if (rest.empty()) return true;
        // A folder record whose table was never loaded has no folder object to descend into.
        if (!f->Links_[i].Folder) raise(u"Логическая директория физически не существует :" + wideOf(first));
        f = f->Links_[i].Folder.get();
        p = rest;
    }
}

// The name must be a single component. The source is opened only to learn its size and is closed
// at the end of the block.
bool THsFolderQX::File_Add(WView diskFileName, WView name, uint32_t kind) {
    const std::string n = bytesOf(name);
    if (n.size() >= kHsNameField) raise(u"Too long file name: " + WStr(name) + u" > 63 chars");
    const WStr failed = u"cannot add file " + WStr(name);
    if (n.find_first_of(kSeparators) != std::string::npos) raise(failed + u": the name holds \\ or /");
    if (kind == kHsKindFolder) raise(failed + u": kind 3 is a folder's");
    int64_t size = -1;
    {
        os::File source;
        if (!source.open(diskName(diskFileName), os::Access::Read))
            raise(failed + u" from " + WStr(diskFileName), source.error());
        size = source.size();
        if (size < 0) raise(failed + u" from " + WStr(diskFileName), source.error());
    }
    // PackSize counts 4 bytes ahead of the data, the same 4 that File_Open skips. A 1000-byte file
    // gets Size 1000 and PackSize 1004, and any total reaching kReach is refused.
    if (size + 4 >= kReach) raise(failed + u" from " + WStr(diskFileName), EFBIG);
    const int32_t old = findIndex(n);
    // Any entry of that name is removed first, a folder together with its subtree. takeFree then
    // picks the lowest free record, which need not be the one just freed.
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
    // The disk file is only recorded here, in Source.
    Links_[r].Source = WStr(diskFileName);
    Modified = true;
    Parent_Update();
    return true;
}

// Every component before the last must be a folder with a loaded table. The last component is
// deleted whatever its kind, and a missing one raises.
bool THsFolderQX::Entry_Delete(WView path) {
    const std::string bytes = bytesOf(path);
    THsFolderQX* f = this;
    std::string_view p = bytes;
    for (;;) {
        const auto [first, rest] = split(p);
        const int32_t i = f->findIndex(first);
        if (i < 0) raise(u"cannot delete " + WStr(path) + u": no such entry");
        if (rest.empty()) {
            f->deleteAt(i);
            return true;
        }
        if (f->Entries[i].Kind != kHsKindFolder || !f->Links_[i].Folder)
            raise(u"cannot delete " + WStr(path) + u": " + wideOf(first) + u" is no folder");
        f = f->Links_[i].Folder.get();
        p = rest;
    }
}

// Prefixes the Name of each folder below the root, with backslashes. The root's own name is never
// added. The name "x" in folder B inside folder A gives "A\B\x".
std::string THsFolderQX::pathBytes(std::string_view name) const {
    std::string path(name);
    for (const THsFolderQX* f = this; f->Parent; f = f->Parent)
        path = f->Name + '\\' + path;
    return path;
}

WStr THsFolderQX::Path_Get(WView name) const {
    return wideOf(pathBytes(bytesOf(name)));
}
