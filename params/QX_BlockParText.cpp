// Parameter text: the reader and the two writers of the tree.
//
// Each line is trimmed; a "//" starts a comment. A line with "{" opens a block named by the text
// before it ("^" or "~" at the end of the name: sorted or not; the text after "{" is the block's
// first line). Otherwise "}" closes the block (at the top level it ends the reading), "=" makes a
// parameter (name trimmed, value kept as it stands), and anything else is a comment line when
// comments are kept. The reader never rejects a line but a header without a name.
#include "params/QX_BlockPar.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isTrimmed(char16_t c) {
    return c == 0 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// TrimQX without the copy.
inline WView trimView(WView s) {
    size_t a = 0, b = s.size();
    while (a < b && isTrimmed(s[a]))
        ++a;
    while (b > a && isTrimmed(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// Where a line holds its first "{", "}" and "=", found in one pass that stops at a "//".
struct Marks {
    size_t open = WView::npos;
    size_t close = WView::npos;
    size_t equals = WView::npos;
    size_t comment = WView::npos;
};

Marks marksOf(WView s) {
    Marks m;
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
#if defined(__SSE2__)
        // Eight characters at a time pass when none of them is one of the four.
        if (i + 8 <= n) {
            __m128i v;
            std::memcpy(&v, s.data() + i, sizeof v);
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'{')),
                                                          _mm_cmpeq_epi16(v, _mm_set1_epi16(u'}'))),
                                             _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'=')),
                                                          _mm_cmpeq_epi16(v, _mm_set1_epi16(u'/'))));
            if (_mm_movemask_epi8(hit) == 0) {
                i += 8;
                continue;
            }
        }
#endif
        for (const size_t stop = std::min(n, i + 8); i < stop; ++i) {
            const char16_t c = s[i];
            if (c == u'{') {
                if (m.open == WView::npos) m.open = i;
            } else if (c == u'}') {
                if (m.close == WView::npos) m.close = i;
            } else if (c == u'=') {
                if (m.equals == WView::npos) m.equals = i;
            } else if (c == u'/' && i + 1 < n && s[i + 1] == u'/') {
                m.comment = i;
                return m;
            }
        }
    }
    return m;
}

[[noreturn]] void raiseHeader(WView line) {
    RaiseQX(u"TBlockParQX.LoadFromBuf_r. tstr=" + WStr(line));
}

}  // namespace

struct TBlockParQX::Reader {
    TBufQX& buf;
    bool ansi;
    bool keepComments;
    IncludeQX includes;

    WStr line;  // the line last read; its memory serves every line

    // A UTF-16 text ends where fewer than two bytes remain: a final odd byte is never read.
    bool More() const { return !buf.IsEnd() && (ansi || buf.Len - buf.Pointer >= 2); }
    // The next line, valid until the next call.
    WView Line() {
        if (ansi)
            os::fromCodePage(buf.LineView(), line);
        else
            buf.WLineGet(line);
        return line;
    }
};

void TBlockParQX::LoadFromBuf(TBufQX& buf, bool keepComments, IncludeQX includes) {
    LoadBuf(buf, keepComments, includes, 0);
}

void TBlockParQX::LoadFromFile(const std::string& fileName, bool keepComments, IncludeQX includes) {
    LoadFile(fileName, keepComments, includes, 0);
}

void TBlockParQX::LoadFromBuf_r(TBufQX& buf, WView firstLine, bool ansi, bool keepComments,
                                IncludeQX includes) {
    Reader rd{buf, ansi, keepComments, includes, {}};
    Read_r(rd, firstLine, 0);
}

void TBlockParQX::LoadBuf(TBufQX& buf, bool keepComments, IncludeQX includes, int32_t depth) {
    if (buf.Len - buf.Pointer < 3) return;
    const bool ansi = buf.WordGet() != 0xFEFF;
    if (ansi) buf.PointerSet(buf.Pointer - 2);
    Reader rd{buf, ansi, keepComments, includes, {}};
    Read_r(rd, {}, depth);
}

void TBlockParQX::LoadFile(const std::string& fileName, bool keepComments, IncludeQX includes,
                           int32_t depth) {
    TBufQX buf;
    buf.LoadFromFile(fileName);
    LoadBuf(buf, keepComments, includes, depth);
}

// Reads lines into this block, `pending` first, until its "}" or the end of the text. `pending` is
// the rest of a header line, whose comment was cut already. Elements are indexed when the block's
// reading ends (also when it fails), all at once.
void TBlockParQX::Read_r(Reader& rd, WView pending, int32_t depth) {
    TBlockParElQX* const before = LastEl;
    try {
        WStr cut;  // when the current line has a comment, the line without it
        WView line = trimView(pending);
        while (rd.More()) {
            WStr comment;
            Marks marks;
            if (line.empty()) {
                line = trimView(rd.Line());
                marks = marksOf(line);
                if (marks.comment != WView::npos) {
                    cut = CutCommentQX(line);
                    // The comment is everything after the text, control characters before "//"
                    // included, so that the line is written back as it was read: dropped, they
                    // could join a "/" at the end of a value to the "//" and move the comment.
                    comment = WStr(line.substr(cut.size()));
                    line = trimView(cut);  // the same start: the marks before the comment stay
                }
            } else {
                marks = marksOf(line);  // the rest of a header line, whose comment was cut
            }
            if (const size_t brace = marks.open; brace != WView::npos) {
                WView head = trimView(line.substr(0, brace));
                if (head.empty()) raiseHeader(line);
                if (depth >= MaxDepth)
                    throw TBlockParDepthErrorQX(os::toUtf8(u"TBlockParQX.LoadFromBuf_r. tstr=" + WStr(line)));
                bool sorted = true;
                if (head.back() == u'^' || head.back() == u'~') {
                    sorted = head.back() == u'^';
                    head = trimView(head.substr(0, head.size() - 1));
                }
                WStr include;  // a copy: the block's reading reuses the memory of this line
                if (rd.includes == IncludeQX::Allow) {
                    const size_t eq = head.find(u'=');
                    if (eq != WView::npos && head.find(u'=', eq + 1) == WView::npos) {
                        include = trimView(head.substr(eq + 1));
                        head = trimView(head.substr(0, eq));
                    }
                }
                TBlockParElQX* el = Append(TBlockParElQX::KindBlock, head);
                el->MakeBlock();
                TBlockParQX* sub = el->SubBlock.get();
                sub->Sorted = sorted;
                sub->Read_r(rd, line.substr(brace + 1), depth + 1);
                // The included file follows the block's own lines; relative names resolve against
                // the current folder.
                if (!include.empty()) sub->LoadFile(os::toUtf8(include), false, rd.includes, depth + 1);
            } else if (marks.close != WView::npos) {
                break;
            } else if (const size_t eq = marks.equals; eq != WView::npos) {
                TBlockParElQX* el = Append(TBlockParElQX::KindPar, trimView(line.substr(0, eq)));
                el->ElValue = line.substr(eq + 1);
                if (rd.keepComments) el->ElComment = std::move(comment);
            } else if (rd.keepComments) {
                El_Add()->ElComment = std::move(comment);
            }
            line = {};
        }
    } catch (...) {
        if (Sorted) Sort_AddFrom(before ? before->NextEl : FirstEl);
        throw;
    }
    if (Sorted) Sort_AddFrom(before ? before->NextEl : FirstEl);
}

// ---- Writing

void TBlockParQX::SaveToBuf(TBufQX& buf, bool ansi) const {
    if (ansi) {
        SaveToBufA_r(buf, 0);
    } else {
        buf.WordAdd(0xFEFF);
        SaveToBufW_r(buf, 0);
    }
}

void TBlockParQX::SaveToFile(const std::string& fileName, bool ansi) const {
    TBufQX buf;
    SaveToBuf(buf, ansi);
    buf.SaveToFile(fileName);
}

void TBlockParQX::SaveToBufW_r(TBufQX& buf, int32_t depth) const {
    Save_r<true>(buf, depth);
}

void TBlockParQX::SaveToBufA_r(TBufQX& buf, int32_t depth) const {
    Save_r<false>(buf, depth);
}

template <bool Wide> void TBlockParQX::Save_r(TBufQX& buf, int32_t depth) const {
    const auto put = [&buf](WView s) {
        if constexpr (Wide)
            buf.WStrAdd(s);
        else
            buf.StrAdd(os::toCodePage(s));
    };
    const auto putChar = [&buf](char16_t c) {
        if constexpr (Wide)
            buf.WordAdd(c);
        else
            buf.ByteAdd(static_cast<uint8_t>(c));
    };
    const WStr indent(static_cast<size_t>(depth) * 4, u' ');
    for (const TBlockParElQX* el = FirstEl; el; el = el->NextEl) {
        if (el->Kind == TBlockParElQX::KindPar) {
            put(indent);
            put(el->ElName);
            putChar(u'=');
            put(el->ElValue);
            put(el->ElComment);
        } else if (el->Kind == TBlockParElQX::KindBlock && el->SubBlock) {
            put(indent);
            put(el->ElName);
            putChar(u' ');
            putChar(el->SubBlock->Sorted ? u'^' : u'~');
            putChar(u'{');
            putChar(u'\r');
            putChar(u'\n');
            el->SubBlock->Save_r<Wide>(buf, depth + 1);
            put(indent);
            putChar(u'}');
            put(el->ElComment);
        } else {  // a comment line is never indented
            put(el->ElComment);
        }
        putChar(u'\r');
        putChar(u'\n');
    }
}
