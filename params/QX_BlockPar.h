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
#include "base/QX_Str.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBufQX;
class TBlockParQX;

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
    WStr ElName;
    WStr ElValue;
    WStr ElComment;
    std::unique_ptr<TBlockParQX> SubBlock;  // Kind 2 only
    int32_t GroupIndex = 0;
    int32_t GroupCount = 0;

    TBlockParElQX();
    ~TBlockParElQX();
    TBlockParElQX(const TBlockParElQX&) = delete;
    TBlockParElQX& operator=(const TBlockParElQX&) = delete;

    // Drops the sub-block and the strings; Kind becomes 0.
    void Clear();
    // Gives the element a new empty sorted sub-block; Kind becomes 2, the value is emptied.
    void MakeBlock();
};

class TBlockParQX {
public:
    // Deepest block nesting the reader accepts; deeper text fails like a header without a name.
    static constexpr int32_t MaxDepth = 256;

    TBlockParElQX* FirstEl = nullptr;
    TBlockParElQX* LastEl = nullptr;
    int32_t ElCount = 0;
    int32_t ParCount = 0;
    int32_t BlockCount = 0;
    bool Sorted;
    std::vector<TBlockParElQX*> SortIndex;
    int32_t SortCount = 0;

    explicit TBlockParQX(bool sorted);
    ~TBlockParQX() { Clear(); }
    TBlockParQX(const TBlockParQX&) = delete;
    TBlockParQX& operator=(const TBlockParQX&) = delete;

    // Destroys every element and sub-block; Sorted stays.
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

    TBlockParElQX* Append(int32_t kind, WView name);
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
