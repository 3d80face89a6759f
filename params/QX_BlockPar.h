#pragma once
// The parameter tree: blocks of parameters (name = value), sub-blocks and comment lines, and its
// text form, parameter text (UTF-16LE with a byte order mark, or 8-bit in the configured code page).
//
// A block keeps its elements in file order. A sorted block also keeps SortIndex: its parameters and
// sub-blocks ordered by name (CmpQX), equal names forming a group in the order they were added. The
// first element of a group has GroupIndex 0 and the group's size in GroupCount; the others count
// GroupIndex 1, 2, ... Lookups by path and counts by name search the index; lookups by name
// (Par_GetByName, Block_Get, Par_Set) walk the list and take the first match in file order.
//
// Paths are names joined by ".", "/" or "\"; a segment "name:N" takes the N-th element (from 0) of
// that name. A trailing separator adds nothing, so "A." names A.
//
// A tree (a block made by its owner, with everything below it) keeps its blocks, elements and
// texts in one pool of memory, which goes back in one piece when the tree is cleared or destroyed.
#include "base/QX_Mem.h"
#include "base/QX_Str.h"
#include "params/QX_BlockParPool.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

class TBufQX;
class TBlockParQX;

// The texts of an element: strings in the memory of their tree, which compare with and convert to
// WStr like a WStr.
class ParStrQX : public std::pmr::u16string {
public:
    using std::pmr::u16string::basic_string;
    using std::pmr::u16string::operator=;

    operator WStr() const { return WStr(data(), size()); }

    friend bool operator==(const ParStrQX& a, const ParStrQX& b) { return WView(a) == WView(b); }
    friend bool operator==(const ParStrQX& a, WView b) { return WView(a) == b; }
    friend bool operator==(const ParStrQX& a, const WStr& b) { return WView(a) == WView(b); }
    friend bool operator==(const ParStrQX& a, const char16_t* b) { return WView(a) == WView(b); }
};

// Destroys a sub-block wherever its memory came from.
struct TBlockParDeleterQX {
    void operator()(TBlockParQX* block) const;
};

// Whether the include header "Name = file {" of parameter text reads the named disk file into the
// block. Text from outside (anything inside a quest package, the compiled-in language table) is read
// with Forbid; the header then opens an ordinary block whose name is the whole head, "=" and file
// name included, and no file is touched.
enum class IncludeQX { Forbid, Allow };

class TBlockParElQX {
public:
    static constexpr int32_t KindComment = 0;
    static constexpr int32_t KindPar = 1;
    static constexpr int32_t KindBlock = 2;

    TBlockParElQX* PrevEl = nullptr;
    TBlockParElQX* NextEl = nullptr;
    TBlockParQX* Owner = nullptr;
    int32_t Kind = KindComment;
    ParStrQX ElName;
    ParStrQX ElValue;
    ParStrQX ElComment;
    std::unique_ptr<TBlockParQX, TBlockParDeleterQX> SubBlock;  // Kind 2 only
    int32_t GroupIndex = 0;
    int32_t GroupCount = 0;

    // An element of no tree; its texts and sub-block have memory of their own.
    TBlockParElQX();
    // An element whose texts live in pool.
    explicit TBlockParElQX(std::pmr::memory_resource* pool);
    ~TBlockParElQX();
    TBlockParElQX(const TBlockParElQX&) = delete;
    TBlockParElQX& operator=(const TBlockParElQX&) = delete;

    // Drops the sub-block and the strings; Kind becomes 0.
    void Clear();
    // Gives the element a new empty sorted sub-block; Kind becomes 2, the value is emptied.
    void MakeBlock();
};

// What reading raises for blocks nested deeper than TBlockParQX::MaxDepth: the reader's usual
// text for a bad header, so that callers that show it see what they always saw; a caller that
// knows the file can name it and the limit instead.
class TBlockParDepthErrorQX : public ErrorQX {
public:
    using ErrorQX::ErrorQX;
};

class TBlockParQX {
    // First, so that they outlive the members below that use them.
    std::unique_ptr<TBlockParPoolQX> OwnPool_;  // a tree's own block only
    std::pmr::memory_resource* Pool_;           // the tree's pool

public:
    // Deepest block nesting the reader accepts; deeper text fails like a header without a name,
    // as a TBlockParDepthErrorQX.
    static constexpr int32_t MaxDepth = 256;

    TBlockParElQX* FirstEl = nullptr;
    TBlockParElQX* LastEl = nullptr;
    int32_t ElCount = 0;
    int32_t ParCount = 0;
    int32_t BlockCount = 0;
    bool Sorted;
    std::pmr::vector<TBlockParElQX*> SortIndex;
    int32_t SortCount = 0;

    // A tree of its own.
    explicit TBlockParQX(bool sorted);
    // A block of the tree whose pool is given.
    TBlockParQX(bool sorted, std::pmr::memory_resource* pool);
    ~TBlockParQX() { Clear(); }
    TBlockParQX(const TBlockParQX&) = delete;
    TBlockParQX& operator=(const TBlockParQX&) = delete;

    // Destroys every element and sub-block; Sorted stays. A tree's own block gives all the tree's
    // memory back at once.
    void Clear();
    // Appends a comment line (Kind 0), which is never indexed.
    TBlockParElQX* El_Add();
    // Unlinks and destroys an element of this block, taking it out of the index first. An element
    // of another block (or none) is left alone.
    void El_Delete(TBlockParElQX* el);

    // Parameters. Numbers count from 0: in name order when the block is sorted and holds nothing
    // but parameters, otherwise in file order.
    TBlockParElQX* Par_Add(WView name, WView value);
    void Par_Set(WView name, WView value);
    void Par_SetAdd(WView name, WView value);
    WStr Par_GetByName(WView name) const;
    WStr Par_GetByNameOrEmpty(WView name) const;
    int32_t Par_Count() const { return ParCount; }
    int32_t Par_Count(WView name) const;
    WStr Par_Get(int32_t no) const;
    WStr Par_GetName(int32_t no) const;
    // Every parameter in number order, in one pass: Par_Get(i) for each i costs a walk of the
    // list per call when the block also holds blocks or comments.
    std::vector<const TBlockParElQX*> Par_All() const;
    void Par_Delete(int32_t no);
    WStr Par_Get(WView path) const;
    // Parameters named by the last segment in the block named by the rest; missing blocks on the
    // way are created, so this never fails.
    int32_t Par_CountPath(WView path);

    // Blocks. Block_Add and BlockPath_Add return the new (sorted, empty) sub-block.
    TBlockParQX* Block_Add(WView name);
    TBlockParQX* Block_Get(WView name) const;
    int32_t Block_Count(WView name) const;
    TBlockParQX* BlockPath_Get(WView path) const;
    TBlockParQX* BlockPath_GetAdd(WView path);
    TBlockParQX* BlockPath_Add(WView path);

    TBlockParElQX* GetEl(WView path) const;

    // Parameter text. Reading appends to this block from buf.Pointer; fewer than 3 bytes there read
    // nothing. A leading FF FE selects UTF-16LE, anything else the 8-bit code page.
    void LoadFromBuf(TBufQX& buf, bool keepComments, IncludeQX includes = IncludeQX::Forbid);
    void LoadFromFile(const std::string& fileName, bool keepComments, IncludeQX includes = IncludeQX::Forbid);
    // Reads lines into this block, firstLine first, until its closing "}" or the end of buf.
    void LoadFromBuf_r(TBufQX& buf, WView firstLine, bool ansi, bool keepComments,
                       IncludeQX includes = IncludeQX::Forbid);
    // Appends the tree's text at buf.Pointer: 8-bit when ansi, else FF FE and UTF-16LE.
    void SaveToBuf(TBufQX& buf, bool ansi) const;
    // Creates (or empties) the file and writes the tree's text into it.
    void SaveToFile(const std::string& fileName, bool ansi) const;
    void SaveToBufW_r(TBufQX& buf, int32_t depth) const;
    void SaveToBufA_r(TBufQX& buf, int32_t depth) const;

private:
    struct Reader;

    friend class TBlockParElQX;
    friend struct TBlockParDeleterQX;
    TBlockParElQX* Append(int32_t kind, WView name);
    void Destroy(TBlockParElQX* el);
    TBlockParQX* NewSubBlock();
    TBlockParElQX* ParByNo(int32_t no) const;
    TBlockParElQX* FirstByName(int32_t kind, WView name) const;
    int32_t CountByName(int32_t kind, WView name) const;
    TBlockParElQX* Find(WView name, int32_t n) const;
    TBlockParElQX* FindPath(WView path) const;

    int32_t Sort_Find(WView name) const;
    int32_t Sort_Pos(TBlockParElQX* el);
    void Sort_Add(TBlockParElQX* el);
    void Sort_Delete(TBlockParElQX* el);
    void Sort_AddFrom(TBlockParElQX* from);

    void LoadBuf(TBufQX& buf, bool keepComments, IncludeQX includes, int32_t depth);
    void LoadFile(const std::string& fileName, bool keepComments, IncludeQX includes, int32_t depth);
    void Read_r(Reader& rd, WView pending, int32_t depth);
    template <bool Wide> void Save_r(TBufQX& buf, int32_t depth) const;
};
