/*
 * Helpers that describe and check parameter trees for the tests. Dump walks each block's element
 * list from FirstEl through NextEl, recursing into sub-blocks, into the compact text form; fault
 * walks the same way but checks back links, owners and counters, then for a sorted block rebuilds
 * the expected index and its groups; SameTree compares two trees element by element. Ansi and
 * Utf16 make parameter text in either encoding from UTF-8 source.
 */
#include "TreeCheck.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <vector>

namespace {

// Any element that is neither a parameter nor a block is written as a comment line.
void dump(const TBlockParQX& b, std::string& out) {
    for (const TBlockParElQX* el = b.FirstEl; el; el = el->NextEl) {
        if (el->Kind == TBlockParElQX::KindPar) {
            out += os::toUtf8(el->ElName) + "=[" + os::toUtf8(el->ElValue) + "]";
            if (!el->ElComment.empty()) out += "#[" + os::toUtf8(el->ElComment) + "]";
        } else if (el->Kind == TBlockParElQX::KindBlock) {
            out += os::toUtf8(el->ElName) + (el->SubBlock->Sorted ? "^{" : "~{");
            dump(*el->SubBlock, out);
            out += "}";
        } else {
            out += "#[" + os::toUtf8(el->ElComment) + "]";
        }
    }
}

// Returns at the first fault, naming its place as a path such as "tree/A/B" built from block
// names.
std::string fault(const TBlockParQX& b, const std::string& where) {
    std::vector<const TBlockParElQX*> list;
    int32_t pars = 0, blocks = 0;
    const TBlockParElQX* prev = nullptr;
    for (const TBlockParElQX* el = b.FirstEl; el; prev = el, el = el->NextEl) {
        if (el->PrevEl != prev) return where + ": broken PrevEl";
        if (el->Owner != &b) return where + ": wrong Owner";
        list.push_back(el);
        if (el->Kind == TBlockParElQX::KindPar) ++pars;
        if (el->Kind == TBlockParElQX::KindBlock) {
            ++blocks;
            if (!el->SubBlock) return where + ": block without SubBlock";
            std::string f = fault(*el->SubBlock, where + "/" + os::toUtf8(el->ElName));
            if (!f.empty()) return f;
        }
    }
    // prev ends as the last element visited, or null for an empty block, so LastEl must equal it.
    if (b.LastEl != prev) return where + ": wrong LastEl";
    if (b.ElCount != static_cast<int32_t>(list.size())) return where + ": wrong ElCount";
    if (b.ParCount != pars || b.BlockCount != blocks) return where + ": wrong ParCount or BlockCount";
    if (b.SortCount != static_cast<int32_t>(b.SortIndex.size())) return where + ": wrong SortCount";
    if (!b.Sorted) return b.SortIndex.empty() ? "" : where + ": unsorted block with an index";

    // The index holds the parameters and blocks, ordered by name, each group in file order.
    std::vector<const TBlockParElQX*> expected;
    for (const TBlockParElQX* el : list)
        if (el->Kind != TBlockParElQX::KindComment) expected.push_back(el);
    // A stable sort keeps elements with equal names in file order, the order each index group must
    // hold.
    std::stable_sort(expected.begin(), expected.end(), [](const TBlockParElQX* x, const TBlockParElQX* y) {
        return CmpQX(x->ElName, y->ElName) < 0;
    });
    if (!std::equal(expected.begin(), expected.end(), b.SortIndex.begin(), b.SortIndex.end()))
        return where + ": index out of order";
    // For names y, z, z the GroupIndex values must be 0, 0, 1, and GroupCount, checked only on
    // each group's first element, must be 1 for y and 2 for z.
    for (size_t i = 0, first = 0; i < expected.size(); ++i) {
        if (i > 0 && expected[i]->ElName != expected[first]->ElName) first = i;
        if (expected[i]->GroupIndex != static_cast<int32_t>(i - first)) return where + ": wrong GroupIndex";
        if (i == first) {
            size_t end = first;
            while (end < expected.size() && expected[end]->ElName == expected[first]->ElName)
                ++end;
            if (expected[first]->GroupCount != static_cast<int32_t>(end - first))
                return where + ": wrong GroupCount";
        }
    }
    return "";
}

}  // namespace

std::string Dump(const TBlockParQX& block) {
    std::string out;
    dump(block, out);
    return out;
}

std::string TreeFault(const TBlockParQX& block) {
    return fault(block, "tree");
}

bool SameTree(const TBlockParQX& a, const TBlockParQX& b) {
    if (a.Sorted != b.Sorted || a.ElCount != b.ElCount) return false;
    for (const TBlockParElQX *x = a.FirstEl, *y = b.FirstEl; x || y; x = x->NextEl, y = y->NextEl) {
        if (!x || !y || x->Kind != y->Kind || x->ElName != y->ElName || x->ElValue != y->ElValue ||
            x->ElComment != y->ElComment)
            return false;
        if (x->Kind == TBlockParElQX::KindBlock && !SameTree(*x->SubBlock, *y->SubBlock)) return false;
    }
    return true;
}

std::string Ansi(const std::string& utf8) {
    return os::toCodePage(os::fromUtf8(utf8));
}

// After the FF FE mark each code unit is written low byte first, so "a" gives FF FE 61 00.
std::string Utf16(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (char16_t c : os::fromUtf8(utf8)) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}
