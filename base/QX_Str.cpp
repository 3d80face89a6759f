/*
 * Keeps a doubly linked list of UTF-16 strings reached by index, and free functions that split
 * UTF-16 text at separator sets with 1-based positions, handle "//" comments, trim, convert
 * numbers and split paths. GetSmeParQX finds where a parameter starts, GetLenParQX how long it
 * runs and CopyQX cuts it out; the path functions are those calls with "\\/" as the separators.
 */
#include "base/QX_Str.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"

// ---- TStringsQX

void TStringsQX::Clear() {
    while (LastEl)
        El_Delete(LastEl);
}

// el must be linked in this list; at either end, FirstEl or LastEl takes the neighbour in place of
// a missing neighbour's link.
void TStringsQX::Unlink(TStringsElQX* el) {
    (el->PrevEl ? el->PrevEl->NextEl : FirstEl) = el->NextEl;
    (el->NextEl ? el->NextEl->PrevEl : LastEl) = el->PrevEl;
    el->PrevEl = el->NextEl = nullptr;
}

TStringsElQX* TStringsQX::El_Add() {
    auto* el = new TStringsElQX;
    El_Link(el);
    return el;
}

void TStringsQX::El_Link(TStringsElQX* el) {
    El_Link(nullptr, el);
}

// A null before appends; otherwise el goes just ahead of before, which must be in this list. el
// itself must not be linked.
void TStringsQX::El_Link(TStringsElQX* before, TStringsElQX* el) {
    if (!before) {
        el->PrevEl = LastEl;
        el->NextEl = nullptr;
        (LastEl ? LastEl->NextEl : FirstEl) = el;
        LastEl = el;
        return;
    }
    el->NextEl = before;
    el->PrevEl = before->PrevEl;
    (before->PrevEl ? before->PrevEl->NextEl : FirstEl) = el;
    before->PrevEl = el;
}

TStringsElQX* TStringsQX::El_Insert(TStringsElQX* before) {
    auto* el = new TStringsElQX;
    El_Link(before, el);
    return el;
}

void TStringsQX::El_Delete(TStringsElQX* el) {
    Unlink(el);
    delete el;
}

// Walks i steps from FirstEl; an i that is negative or at least the count raises, e.g. i=3 in a
// list of three.
TStringsElQX* TStringsQX::El_Get(int32_t i) const {
    TStringsElQX* el = i >= 0 ? FirstEl : nullptr;
    for (int32_t k = 0; el && k < i; ++k)
        el = el->NextEl;
    if (!el) RaiseQX("TStringsQX.El_Get. i=" + std::to_string(i));
    return el;
}

// Appends empty elements as needed instead of raising: i=2 on an empty list makes three elements
// and returns the third.
TStringsElQX* TStringsQX::El_GetEx(int32_t i) {
    if (i < 0) RaiseQX("TStringsQX.El_GetEx. i=" + std::to_string(i));
    TStringsElQX* el = FirstEl ? FirstEl : El_Add();
    for (int32_t k = 0; k < i; ++k)
        el = el->NextEl ? el->NextEl : El_Add();
    return el;
}

int32_t TStringsQX::El_Count() const {
    int32_t n = 0;
    for (auto* el = FirstEl; el; el = el->NextEl)
        ++n;
    return n;
}

// An i inside the list puts the string ahead of element i, so it gets index i; a negative i or one
// at or past the count appends.
void TStringsQX::Str_Insert(int32_t i, WView s) {
    if (i >= 0 && i < El_Count())
        El_Insert(El_Get(i))->Text = WStr(s);
    else
        Str_Add(s);
}

// ---- Parameters

namespace {

bool isSep(char16_t c, WView seps) {
    return seps.find(c) != WView::npos;
}

}  // namespace

// CopyQX(u"abcdef", 0, 3) counts start as 1 and gives "abc"; substr shortens a length that runs
// past the end.
WStr CopyQX(WView s, int32_t start, int32_t len) {
    if (start < 1) start = 1;
    const int64_t from = start - 1;
    if (len <= 0 || from >= static_cast<int64_t>(s.size())) return {};
    return WStr(s.substr(static_cast<size_t>(from), static_cast<size_t>(len)));
}

// Separators plus one: "a,,b" at "," counts 3, "," alone counts 2 empty ones, and only "" counts
// 0.
int32_t GetCountParQX(WView s, WView seps) {
    if (s.empty()) return 0;
    int32_t n = 1;
    for (char16_t c : s)
        if (isSep(c, seps)) ++n;
    return n;
}

// np counts from 0; the result is the position just after the np-th separator: "ab,cd" with np=1
// finds the comma at index 2 and returns 4. Raises when s has fewer than np separators.
int32_t GetSmeParQX(WView s, int32_t np, WView seps) {
    if (np <= 0) return 1;
    int32_t found = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (isSep(s[i], seps) && ++found == np) return static_cast<int32_t>(i) + 2;
    }
    RaiseQX(u"GetSmeParQX. Str=" + WStr(s) + u" np=" + IntToDecQX(np) + u" raz=" + WStr(seps));
}

// In "ab,cd" start 1 stops at the comma and gives 2; start 4 runs to the end and gives 5 - 4 + 1 =
// 2.
int32_t GetLenParQX(WView s, int32_t start, WView seps) {
    const int32_t len = static_cast<int32_t>(s.size());
    for (int32_t i = start < 1 ? 1 : start; i <= len; ++i)
        if (isSep(s[i - 1], seps)) return i - start;
    return len - start + 1;
}

WStr GetStrParQX(WView s, int32_t np, WView seps) {
    const int32_t a = GetSmeParQX(s, np, seps);
    return CopyQX(s, a, GetLenParQX(s, a, seps));
}

// Keeps the separators in between: "a,b,c" from 0 to 1 gives a=1, b=3 and length 3 + 1 - 1 = 3, so
// "a,b".
WStr GetStrParQX(WView s, int32_t npFrom, int32_t npTo, WView seps) {
    const int32_t a = GetSmeParQX(s, npFrom, seps);
    const int32_t b = GetSmeParQX(s, npTo, seps);
    return CopyQX(s, a, b + GetLenParQX(s, b, seps) - a);
}

// ---- Comments, trimming

namespace {
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}
bool isTrimmed(char16_t c) {
    return c == 0 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}
}  // namespace

// Keeps the blanks before the first "//": "x  // c" gives "  // c"; no "//" gives "".
WStr GetCommentQX(WView s) {
    size_t p = s.find(u"//");
    if (p == WView::npos) return {};
    while (p > 0 && isBlank(s[p - 1]))
        --p;
    return WStr(s.substr(p));
}

// Also drops every unit up to space before the "//", a wider set than isBlank.
WStr CutCommentQX(WView s) {
    size_t p = s.find(u"//");
    if (p == WView::npos) return WStr(s);
    size_t end = p;
    while (end > 0 && s[end - 1] <= u' ')
        --end;
    return WStr(s.substr(0, end));
}

WStr TrimQX(WView s) {
    size_t a = 0, b = s.size();
    while (a < b && isTrimmed(s[a]))
        ++a;
    while (b > a && isTrimmed(s[b - 1]))
        --b;
    return WStr(s.substr(a, b - a));
}

// ---- Numbers

bool IsIntQX(WView s) {
    if (s.empty()) return false;
    for (char16_t c : s)
        if (!((c >= u'0' && c <= u'9') || c == u'-')) return false;
    return true;
}

// Non-digits are skipped and the remaining digits joined, so "1a2" gives 12; the sum wraps modulo
// 2^32 before the cast.
int32_t StrToIntQX(WView s) {
    uint32_t v = 0;  // unsigned: the wrap-around is defined
    for (char16_t c : s)
        if (c >= u'0' && c <= u'9') v = v * 10u + static_cast<uint32_t>(c - u'0');
    return static_cast<int32_t>(v);
}

// 42 at width 5 gives "00042", 12345 at width 3 keeps the leftmost digits, "123"; an n of 0 or
// below yields no digits, so only zeros.
WStr IntToStrQX(int32_t n, int32_t width) {
    WStr digits;
    while (n > 0) {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    }
    const int32_t have = static_cast<int32_t>(digits.size());
    if (have < width) return WStr(static_cast<size_t>(width - have), u'0') + digits;
    return digits.substr(0, static_cast<size_t>(width < 0 ? 0 : width));
}

WStr IntToDecQX(int32_t n) {
    const std::string d = std::to_string(n);
    return WStr(d.begin(), d.end());
}

int CmpQX(WView a, WView b) {
    const int c = a.compare(b);  // char16_t compares as unsigned 16-bit units
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---- Paths

WStr FileNameQX(WView path) {
    return GetStrParQX(path, GetCountParQX(path, u"\\/") - 1, u"\\/");
}

// "a/b/c.txt" has k=3, so parts 0 to 1 with the separator between them: "a/b".
WStr FilePathQX(WView path) {
    const int32_t k = GetCountParQX(path, u"\\/");
    if (k == 0) return {};
    return GetStrParQX(path, 0, k - 2, u"\\/");
}
