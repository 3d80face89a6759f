// Parameter text read, written, read and written again, in the two ways the program uses it: the
// connection files (8-bit text with comments kept, unsorted tree) and the description (comments
// dropped, sorted tree); UTF-16 input (FF FE) is written back as UTF-16, any other as 8-bit.
//
// The first writing is the text's normal form. Reading it back gives the same tree and writing
// that the same text, with exactly three exceptions the format makes and stored files keep:
//   - a comment line's leading blanks (the blanks before "//" on a line without a parameter) are
//     written at the start of the line and dropped when it is read again;
//   - a text of fewer than three bytes reads as nothing;
//   - an 8-bit text whose first two bytes are FF FE (a first name starting with "яю" in CP1251)
//     reads back as UTF-16.
#include "FuzzSupport.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"
#include "params/TreeCheck.h"

namespace {

struct Mode {
    bool keepComments;
    bool sorted;
};
constexpr Mode kModes[] = {{true, false}, {false, true}};

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Applies the first exception to the tree: comment lines lose their leading blanks.
void dropCommentLineBlanks(TBlockParQX& block) {
    for (TBlockParElQX* el = block.FirstEl; el; el = el->NextEl) {
        if (el->Kind == TBlockParElQX::KindComment) {
            size_t n = 0;
            while (n < el->ElComment.size() && isBlank(el->ElComment[n]))
                ++n;
            el->ElComment.erase(0, n);
        } else if (el->Kind == TBlockParElQX::KindBlock) {
            dropCommentLineBlanks(*el->SubBlock);
        }
    }
}

// A buffer grows by 256 bytes at a time, and the sanitizer's realloc always copies: a text nested
// 256 deep, written with its indentation, would cost a copy per 256 bytes and make each run of a
// 1 KB input take milliseconds. A larger reserve keeps the writes as they are and the copies few.
void save(const TBlockParQX& tree, bool ansi, TBufQX& out) {
    out.Clear();
    out.Reserve = 1 << 16;
    tree.SaveToBuf(out, ansi);
}

void roundTrip(const uint8_t* data, size_t size, Mode mode) {
    TBufQX in;
    if (size > 0) in.BufAdd(data, static_cast<int32_t>(size));
    in.PointerSet(0);
    const bool ansi = !(size >= 3 && data[0] == 0xFF && data[1] == 0xFE);

    TBlockParQX first(mode.sorted);
    try {
        first.LoadFromBuf(in, mode.keepComments, IncludeQX::Forbid);
    } catch (const ErrorQX&) {
        // A block header without a name; what was read before it stays in the tree.
    }
    FUZZ_CHECK(TreeFault(first).empty(), "tree read from the input: " + TreeFault(first));

    TBufQX text1;
    save(first, ansi, text1);
    // Third exception: 8-bit text that starts like a UTF-16 mark is read as UTF-16.
    const bool looksWide = ansi && text1.Len >= 2 && text1.Data[0] == 0xFF && text1.Data[1] == 0xFE;

    TBlockParQX second(mode.sorted);
    text1.PointerSet(0);
    try {
        second.LoadFromBuf(text1, mode.keepComments, IncludeQX::Forbid);
    } catch (const ErrorQX& e) {
        FUZZ_CHECK(looksWide, std::string("the writer's text does not read back: ") + e.what());
    }
    FUZZ_CHECK(TreeFault(second).empty(), "tree read from the written text: " + TreeFault(second));
    if (looksWide) return;

    if (text1.Len < 3) {
        // Second exception: too short to read.
        FUZZ_CHECK(second.ElCount == 0, "a text under three bytes read as something");
        return;
    }

    dropCommentLineBlanks(first);
    FUZZ_CHECK(SameTree(first, second), "round trip changed the tree:\n  " + Dump(first) + "\n  " + Dump(second));
    TBufQX normal, text2;
    save(first, ansi, normal);
    save(second, ansi, text2);
    FUZZ_CHECK(fuzz::Bytes(normal.Data, normal.Len) == fuzz::Bytes(text2.Data, text2.Len),
               "second writing differs from the first");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    for (const Mode& mode : kModes)
        roundTrip(data, size, mode);
    return 0;
}
