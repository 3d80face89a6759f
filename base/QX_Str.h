#pragma once
// Wide strings (UTF-16; positions from 1, counts in code units): the string list TStringsQX and
// the free string functions (parameters at separator sets, comments, trimming, numbers, paths).
#include <cstdint>
#include <string>
#include <string_view>

using WStr = std::u16string;
using WView = std::u16string_view;

struct TStringsElQX {
    TStringsElQX* PrevEl = nullptr;
    TStringsElQX* NextEl = nullptr;
    WStr Text;
};

class TStringsQX {
public:
    TStringsElQX* FirstEl = nullptr;
    TStringsElQX* LastEl = nullptr;

    TStringsQX() = default;
    ~TStringsQX() { Clear(); }
    TStringsQX(const TStringsQX&) = delete;
    TStringsQX& operator=(const TStringsQX&) = delete;

    void Clear();
    TStringsElQX* El_Add();
    void El_Link(TStringsElQX* el);
    void El_Link(TStringsElQX* before, TStringsElQX* el);
    TStringsElQX* El_Insert(TStringsElQX* before);
    void El_Delete(TStringsElQX* el);
    TStringsElQX* El_Get(int32_t i) const;
    TStringsElQX* El_GetEx(int32_t i);
    int32_t El_Count() const;

    WStr Str_Get(int32_t i) { return El_GetEx(i)->Text; }
    void Str_Set(int32_t i, WView s) { El_GetEx(i)->Text = WStr(s); }
    void Str_Add(WView s) { El_Add()->Text = WStr(s); }
    void Str_Insert(int32_t i, WView s);
    void Str_Delete(int32_t i) { El_Delete(El_Get(i)); }

private:
    void Unlink(TStringsElQX* el);
};

int32_t GetCountParQX(WView s, WView seps);
int32_t GetSmeParQX(WView s, int32_t np, WView seps);
int32_t GetLenParQX(WView s, int32_t start, WView seps);
WStr GetStrParQX(WView s, int32_t np, WView seps);
WStr GetStrParQX(WView s, int32_t npFrom, int32_t npTo, WView seps);

WStr GetCommentQX(WView s);
WStr CutCommentQX(WView s);
WStr TrimQX(WView s);

bool IsIntQX(WView s);
int32_t StrToIntQX(WView s);
WStr IntToStrQX(int32_t n, int32_t width);
// The decimal digits of n, with "-" in front when it is negative.
WStr IntToDecQX(int32_t n);
int CmpQX(WView a, WView b);

WStr FileNameQX(WView path);
WStr FilePathQX(WView path);

// The substring from the 1-based position start with at most len code units: a start below 1
// counts as 1, the length is cut to what remains, a negative length gives "".
WStr CopyQX(WView s, int32_t start, int32_t len);
