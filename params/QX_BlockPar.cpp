// The tree: elements, the sorted index with its groups, lookups by name, number and path.
#include "params/QX_BlockPar.h"

#include "base/QX_Mem.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr WView PathSeps = u"./\\";

[[noreturn]] void raiseNo(const char* what, int32_t no) {
    RaiseQX(std::string("TBlockParQX.") + what + ". no=" + std::to_string(no));
}

// CmpQX(x, y) < 0: the names as unsigned 16-bit units, compared four units at a time.
bool nameLess(const TBlockParElQX* a, const TBlockParElQX* b) {
    // Names are compared as raw char16_t units, which are unsigned, so the order matches CmpQX
    // only as far as the comment above states; Sort_AddFrom's merge depends on this agreeing with
    // the order Sort_Add builds.
    const WView x = a->ElName, y = b->ElName;
    const size_t n = std::min(x.size(), y.size());
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= n; i += 4) {
            uint64_t p, q;
            std::memcpy(&p, x.data() + i, sizeof p);
            std::memcpy(&q, y.data() + i, sizeof q);
            if (p != q) {
                // On a little-endian machine the first unit in memory is the low 16 bits of the
                // word, so the lowest set bit of p ^ q lies in the first unit that differs; for
                // example, a difference first at unit 2 sets a bit from 32 to 47, and dividing by
                // 16 gives 2.
                const size_t k =
                    i + static_cast<size_t>(std::countr_zero(p ^ q)) / 16;  // the first unit that differs
                return x[k] < y[k];
            }
        }
    }
    // Compares the tail of fewer than four units one unit at a time, and on big-endian machines
    // the whole common prefix.
    for (; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i];
    // An equal common prefix puts the shorter name first, so "Ab" sorts before "Abc".
    return x.size() < y.size();
}

}  // namespace

// ---- TBlockParElQX

TBlockParElQX::TBlockParElQX() = default;
// All three strings allocate from the given pool, which is how Append places an element's texts in
// its tree's memory.
TBlockParElQX::TBlockParElQX(std::pmr::memory_resource* pool)
    : ElName(pool), ElValue(pool), ElComment(pool) {}
TBlockParElQX::~TBlockParElQX() = default;

void TBlockParElQX::Clear() {
    SubBlock.reset();
    Kind = KindComment;
    ElName.clear();
    ElValue.clear();
    ElComment.clear();
}

void TBlockParElQX::MakeBlock() {
    // Append sets Owner before Block_Add calls this, so the sub-block is carved from the owner's
    // pool; an element with no owner gets a block with a pool of its own. reset destroys any
    // earlier sub-block first.
    SubBlock.reset(Owner ? Owner->NewSubBlock() : new TBlockParQX(true));
    Kind = KindBlock;
    ElValue.clear();
}

void TBlockParDeleterQX::operator()(TBlockParQX* block) const {
    // A block with its own pool was made by plain new, as MakeBlock does for an element with no
    // owner; every other block was built inside a pool by NewSubBlock.
    if (block->OwnPool_) {
        delete block;
        return;
    }
    // Pool_ is read before the destructor runs, because the member is gone afterwards.
    std::pmr::memory_resource* pool = block->Pool_;
    block->~TBlockParQX();
    pool->deallocate(block, sizeof(TBlockParQX), alignof(TBlockParQX));
}

// ---- Elements

TBlockParQX::TBlockParQX(bool sorted)
    : OwnPool_(std::make_unique<TBlockParPoolQX>()), Pool_(OwnPool_.get()), Sorted(sorted), SortIndex(Pool_) {
}

// Owns no pool, so Clear destroys elements one by one and the deleter returns the block's memory
// to the given pool.
TBlockParQX::TBlockParQX(bool sorted, std::pmr::memory_resource* pool)
    : Pool_(pool), Sorted(sorted), SortIndex(pool) {}

void TBlockParQX::Clear() {
    SortIndex.clear();
    SortIndex.shrink_to_fit();
    if (OwnPool_) {
        // Everything below lives in the pool and holds nothing else: no walk over the elements.
        OwnPool_->release();
    } else {
        // A block sharing its tree's pool destroys each element, and each element's SubBlock
        // deleter clears its sub-block in turn, so the whole subtree goes back piece by piece.
        for (TBlockParElQX* el = FirstEl; el;) {
            // Reads the next link first, because Destroy frees el.
            TBlockParElQX* next = el->NextEl;
            Destroy(el);
            el = next;
        }
    }
    FirstEl = LastEl = nullptr;
    ElCount = ParCount = BlockCount = 0;
    SortCount = 0;
}

void TBlockParQX::Destroy(TBlockParElQX* el) {
    el->~TBlockParElQX();
    // Pairs with the placement new in Append: the size and alignment must match the allocation.
    Pool_->deallocate(el, sizeof(TBlockParElQX), alignof(TBlockParElQX));
}

TBlockParQX* TBlockParQX::NewSubBlock() {
    // Every sub-block is sorted and shares this block's pool, so one release of the tree's own
    // pool frees it too.
    return new (Pool_->allocate(sizeof(TBlockParQX), alignof(TBlockParQX))) TBlockParQX(true, Pool_);
}

// Appends at the tail and keeps the counts by kind; entering the element in the index is left to
// the caller (Par_Add, Block_Add or Sort_AddFrom).
TBlockParElQX* TBlockParQX::Append(int32_t kind, WView name) {
    auto* el = new (Pool_->allocate(sizeof(TBlockParElQX), alignof(TBlockParElQX))) TBlockParElQX(Pool_);
    el->Owner = this;
    el->Kind = kind;
    el->ElName = name;
    el->PrevEl = LastEl;
    (LastEl ? LastEl->NextEl : FirstEl) = el;
    LastEl = el;
    ++ElCount;
    if (kind == TBlockParElQX::KindPar) ++ParCount;
    if (kind == TBlockParElQX::KindBlock) ++BlockCount;
    return el;
}

TBlockParElQX* TBlockParQX::El_Add() {
    return Append(TBlockParElQX::KindComment, {});
}

void TBlockParQX::El_Delete(TBlockParElQX* el) {
    // The Owner check keeps another block's element out of this block's list and counts.
    if (!el || el->Owner != this) return;
    // The index must never keep a pointer to a destroyed element.
    Sort_Delete(el);
    (el->PrevEl ? el->PrevEl->NextEl : FirstEl) = el->NextEl;
    (el->NextEl ? el->NextEl->PrevEl : LastEl) = el->PrevEl;
    --ElCount;
    if (el->Kind == TBlockParElQX::KindPar) --ParCount;
    if (el->Kind == TBlockParElQX::KindBlock) --BlockCount;
    Destroy(el);
}

// ---- The sorted index

int32_t TBlockParQX::Sort_Find(WView name) const {
    // Binary search over the index in which any member of a group can match; subtracting its
    // GroupIndex steps back to the group's first element. For example, a hit at 6 with GroupIndex
    // 2 returns 4. Returns -1 if no name matches.
    int32_t lo = 0, hi = SortCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = CmpQX(name, SortIndex[mid]->ElName);
        if (c == 0) return mid - SortIndex[mid]->GroupIndex;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// Returns the insert position and sets el's GroupIndex and GroupCount to match; for an existing
// name it also increments the group's GroupCount.
int32_t TBlockParQX::Sort_Pos(TBlockParElQX* el) {
    int32_t lo = 0, hi = SortCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = CmpQX(el->ElName, SortIndex[mid]->ElName);
        if (c == 0) {  // joins the group, after its last member
            TBlockParElQX* first = SortIndex[mid - SortIndex[mid]->GroupIndex];
            el->GroupIndex = first->GroupCount;
            // For example, a group at 4 to 6 (GroupCount 3) gives el GroupIndex 3, position 7, and
            // GroupCount becomes 4.
            return mid - SortIndex[mid]->GroupIndex + first->GroupCount++;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // The name is new: lo is the first entry whose name is greater, and el forms a group of one
    // there.
    el->GroupIndex = 0;
    el->GroupCount = 1;
    return lo;
}

void TBlockParQX::Sort_Add(TBlockParElQX* el) {
    const int32_t pos = Sort_Pos(el);
    // The insert shifts every later pointer, so each add costs O(n); Sort_AddFrom avoids this for
    // bulk reads.
    SortIndex.insert(SortIndex.begin() + pos, el);
    ++SortCount;
}

void TBlockParQX::Sort_Delete(TBlockParElQX* el) {
    // Searches by pointer because names repeat; an element that is not indexed (a comment, or any
    // element of an unsorted block) leaves the index untouched.
    const auto it = std::find(SortIndex.begin(), SortIndex.end(), el);
    if (it == SortIndex.end()) return;
    const int32_t j = static_cast<int32_t>(it - SortIndex.begin());
    const int32_t first = j - el->GroupIndex;
    const int32_t count = SortIndex[first]->GroupCount;
    // The later members of the group move up one place, so their GroupIndex drops by one.
    for (int32_t k = j + 1; k < first + count; ++k)
        --SortIndex[k]->GroupIndex;
    // When the group's first element goes, its successor becomes first (the loop already set its
    // GroupIndex to 0) and takes over the count. For example, removing index 4 from a group at 4
    // to 6 leaves GroupCount 2 at the new first.
    if (el->GroupIndex == 0 && count > 1) SortIndex[j + 1]->GroupCount = count - 1;
    --SortIndex[first]->GroupCount;
    SortIndex.erase(it);
    --SortCount;
}

// Indexes every parameter and block from `from` to the end of the list at once: the same order and
// groups as one Sort_Add per element, but a sort and a merge instead of a shift per element, so that
// reading a large block in any name order stays O(n log n).
void TBlockParQX::Sort_AddFrom(TBlockParElQX* from) {
    // Comments are skipped because only parameters and blocks are ever indexed.
    std::vector<TBlockParElQX*> fresh;
    for (TBlockParElQX* el = from; el; el = el->NextEl)
        if (el->Kind == TBlockParElQX::KindPar || el->Kind == TBlockParElQX::KindBlock) fresh.push_back(el);
    if (fresh.empty()) return;
    // A stable sort keeps file order within equal names, as repeated Sort_Add calls would.
    std::stable_sort(fresh.begin(), fresh.end(), nameLess);
    std::pmr::vector<TBlockParElQX*> merged(SortIndex.size() + fresh.size(), Pool_);
    // Equal names: the elements indexed before come first, as they were added first.
    std::merge(SortIndex.begin(), SortIndex.end(), fresh.begin(), fresh.end(), merged.begin(), nameLess);
    // The old index buffer goes back to the pool when merged is destroyed.
    SortIndex.swap(merged);
    SortCount = static_cast<int32_t>(SortIndex.size());
    TBlockParElQX* first = nullptr;
    // Groups are rebuilt over the whole index, because merged names can lengthen groups that
    // existed before.
    for (int32_t i = 0; i < SortCount; ++i) {
        TBlockParElQX* el = SortIndex[i];
        if (first && el->ElName == first->ElName) {
            el->GroupIndex = first->GroupCount++;
        } else {
            first = el;
            el->GroupIndex = 0;
            el->GroupCount = 1;
        }
    }
}

// ---- Parameters

TBlockParElQX* TBlockParQX::Par_Add(WView name, WView value) {
    TBlockParElQX* el = Append(TBlockParElQX::KindPar, name);
    el->ElValue = value;
    // An unsorted block never fills SortIndex, so lookups there walk the list.
    if (Sorted) Sort_Add(el);
    return el;
}

TBlockParElQX* TBlockParQX::FirstByName(int32_t kind, WView name) const {
    // Walks in file order and ignores the index, so for a repeated name it returns the first
    // added, which is also index position 0 of the group.
    for (TBlockParElQX* el = FirstEl; el; el = el->NextEl)
        if (el->Kind == kind && el->ElName == name) return el;
    return nullptr;
}

void TBlockParQX::Par_Set(WView name, WView value) {
    TBlockParElQX* el = FirstByName(TBlockParElQX::KindPar, name);
    if (!el) RaiseQX(u"TBlockParQX.Block_Get. name=" + WStr(name));
    el->ElValue = value;
}

// Changes only the first match in file order; a missing name is added at the end, and indexed if
// the block is sorted.
void TBlockParQX::Par_SetAdd(WView name, WView value) {
    if (TBlockParElQX* el = FirstByName(TBlockParElQX::KindPar, name))
        el->ElValue = value;
    else
        Par_Add(name, value);
}

WStr TBlockParQX::Par_GetByName(WView name) const {
    const TBlockParElQX* el = FirstByName(TBlockParElQX::KindPar, name);
    if (!el) RaiseQX(u"TBlockParQX.Block_Get. name=" + WStr(name));
    return WStr(el->ElValue);
}

WStr TBlockParQX::Par_GetByNameOrEmpty(WView name) const {
    const TBlockParElQX* el = FirstByName(TBlockParElQX::KindPar, name);
    // A missing parameter and an empty value both give an empty string.
    return el ? WStr(el->ElValue) : WStr();
}

int32_t TBlockParQX::CountByName(int32_t kind, WView name) const {
    int32_t n = 0;
    if (Sorted) {
        const int32_t g = Sort_Find(name);
        if (g < 0) return 0;
        // A group mixes parameters and blocks of the same name, so each member's kind is checked;
        // a group "A" holding a parameter, a block and a parameter counts 2 parameters.
        for (int32_t i = g; i < g + SortIndex[g]->GroupCount; ++i)
            if (SortIndex[i]->Kind == kind) ++n;
    } else {
        for (const TBlockParElQX* el = FirstEl; el; el = el->NextEl)
            if (el->Kind == kind && el->ElName == name) ++n;
    }
    return n;
}

int32_t TBlockParQX::Par_Count(WView name) const {
    return CountByName(TBlockParElQX::KindPar, name);
}

// Parameter number `no`: in name order when the block is sorted and holds only parameters, in file
// order otherwise. None for a number out of range.
TBlockParElQX* TBlockParQX::ParByNo(int32_t no) const {
    if (no < 0 || no >= ParCount) return nullptr;
    // With ElCount equal to ParCount the block holds no comments or blocks, so the index holds
    // exactly the parameters, in name order.
    if (Sorted && ElCount == ParCount) return SortIndex[no];
    for (TBlockParElQX* el = FirstEl; el; el = el->NextEl)
        if (el->Kind == TBlockParElQX::KindPar && no-- == 0) return el;
    return nullptr;
}

std::vector<const TBlockParElQX*> TBlockParQX::Par_All() const {
    std::vector<const TBlockParElQX*> all;
    all.reserve(static_cast<size_t>(ParCount));
    if (Sorted && ElCount == ParCount) {
        all.assign(SortIndex.begin(), SortIndex.begin() + ParCount);
        return all;
    }
    for (const TBlockParElQX* el = FirstEl; el; el = el->NextEl)
        if (el->Kind == TBlockParElQX::KindPar) all.push_back(el);
    return all;
}

WStr TBlockParQX::Par_Get(int32_t no) const {
    const TBlockParElQX* el = ParByNo(no);
    if (!el) raiseNo("Par_Get", no);
    return WStr(el->ElValue);
}

WStr TBlockParQX::Par_GetName(int32_t no) const {
    const TBlockParElQX* el = ParByNo(no);
    if (!el) raiseNo("Par_GetName", no);
    return WStr(el->ElName);
}

void TBlockParQX::Par_Delete(int32_t no) {
    TBlockParElQX* el = ParByNo(no);
    if (!el) raiseNo("Par_Get", no);
    El_Delete(el);
}

WStr TBlockParQX::Par_Get(WView path) const {
    const TBlockParElQX* el = GetEl(path);
    // GetEl has already raised for a missing path; this raises as well when the element is a block
    // or a comment.
    if (el->Kind != TBlockParElQX::KindPar) RaiseQX(u"Par_Get. Path=" + WStr(path));
    return WStr(el->ElValue);
}

int32_t TBlockParQX::Par_CountPath(WView path) {
    if (GetCountParQX(path, PathSeps) < 2) return Par_Count(path);
    const size_t last = path.find_last_of(PathSeps);
    // Splits at the last separator: "A.B.x" counts "x" in block "A.B", creating A and B if they
    // are missing. A ":N" in the last segment stays part of the name.
    return BlockPath_GetAdd(path.substr(0, last))->Par_Count(path.substr(last + 1));
}

// ---- Blocks

TBlockParQX* TBlockParQX::Block_Add(WView name) {
    TBlockParElQX* el = Append(TBlockParElQX::KindBlock, name);
    // MakeBlock needs the Owner that Append has just set.
    el->MakeBlock();
    if (Sorted) Sort_Add(el);
    return el->SubBlock.get();
}

TBlockParQX* TBlockParQX::Block_Get(WView name) const {
    // Takes the first block of that name in file order.
    const TBlockParElQX* el = FirstByName(TBlockParElQX::KindBlock, name);
    if (!el) RaiseQX(u"TBlockParQX.Block_Get. name=" + WStr(name));
    return el->SubBlock.get();
}

int32_t TBlockParQX::Block_Count(WView name) const {
    return CountByName(TBlockParElQX::KindBlock, name);
}

TBlockParQX* TBlockParQX::BlockPath_Get(WView path) const {
    const TBlockParElQX* el = GetEl(path);
    if (el->Kind != TBlockParElQX::KindBlock) RaiseQX(u"TBlockParQX.BlockPath_Get. Path=" + WStr(path));
    return el->SubBlock.get();
}

TBlockParQX* TBlockParQX::BlockPath_GetAdd(WView path) {
    const TBlockParElQX* el = FindPath(path);
    // A path ending at a parameter is not an error: a block of the same name is added beside it.
    if (el && el->Kind == TBlockParElQX::KindBlock) return el->SubBlock.get();
    return BlockPath_Add(path);
}

TBlockParQX* TBlockParQX::BlockPath_Add(WView path) {
    // The new name is the last segment as it stands: a ":N" in it is part of the name.
    if (GetCountParQX(path, PathSeps) < 2) return Block_Add(path);
    const size_t last = path.find_last_of(PathSeps);
    // Each shorter prefix is found or created first, so every missing block on the way is made.
    return BlockPath_GetAdd(path.substr(0, last))->Block_Add(path.substr(last + 1));
}

// ---- Paths

// The element `n` (from 0) of those named `name`, of any kind, or none.
TBlockParElQX* TBlockParQX::Find(WView name, int32_t n) const {
    if (n < 0) return nullptr;
    if (Sorted) {
        const int32_t g = Sort_Find(name);
        // Members of a group are contiguous in the index, so the n-th one sits at g + n, whatever
        // its kind.
        if (g < 0 || n >= SortIndex[g]->GroupCount) return nullptr;
        return SortIndex[g + n];
    }
    for (TBlockParElQX* el = FirstEl; el; el = el->NextEl)
        if (el->ElName == name && n-- == 0) return el;
    return nullptr;
}

TBlockParElQX* TBlockParQX::FindPath(WView path) const {
    if (path.empty()) return nullptr;  // no segments
    const TBlockParQX* block = this;
    for (size_t pos = 0;;) {
        size_t end = path.find_first_of(PathSeps, pos);
        if (end == WView::npos) end = path.size();
        WView name = path.substr(pos, end - pos);
        // For "A.B", segment A ends at 1 and pos becomes 2, which is below 3, so the walk
        // descends; B ends at 3, pos becomes 4, and B is returned. For "A." pos becomes 2, equal
        // to the size, so A is returned.
        pos = end + 1;  // past the separator; a separator at the very end starts no segment
        int32_t n = 0;
        if (const size_t colon = name.find(u':'); colon != WView::npos) {
            n = StrToIntQX(name.substr(colon + 1));
            name = name.substr(0, colon);
        }
        TBlockParElQX* el = block->Find(name, n);
        if (!el || pos >= path.size()) return el;
        // A parameter or comment in the middle of the path ends the walk with no result.
        if (el->Kind != TBlockParElQX::KindBlock) return nullptr;
        block = el->SubBlock.get();
    }
}

TBlockParElQX* TBlockParQX::GetEl(WView path) const {
    TBlockParElQX* el = FindPath(path);
    // Unlike FindPath, a missing element raises an error that names the path.
    if (!el) RaiseQX(u"GetEl. Path=" + WStr(path));
    return el;
}
