// Random trees within the limits of the format read back equal from their own text, in both
// encodings, with and without comments.
#include "params/QX_BlockPar.h"

#include "TreeCheck.h"
#include "base/QX_Buf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

bool trimmed(char16_t c) {
    return c == 0 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

class TreeGen {
public:
    TreeGen(uint32_t seed, bool wide, bool comments) : rng_(seed), comments_(comments) {
        // The 8-bit alphabet stays inside the code page and leaves out "ю": an 8-bit text that
        // starts with "яю" (bytes FF FE) is taken for UTF-16, a limit of the format.
        alphabet_ = u"abcXYZ019 _-.,:;!?/\\^~=\t\v\x01АБВяё№{}";
        if (wide) alphabet_ += u"é中\uFEFF\u2028\U0001F600";
    }

    void Fill(TBlockParQX& b, int depth) {
        const int n = static_cast<int>(rng_() % 7);
        for (int i = 0; i < n; ++i) {
            const uint32_t r = rng_() % 10;
            if (r < 2 && depth < 3) {
                TBlockParQX* sub = b.Block_Add(Name());
                sub->Sorted = rng_() % 2;
                Fill(*sub, depth + 1);
            } else if (r < 4 && comments_) {
                b.El_Add()->ElComment = rng_() % 3 ? u"//" + Text(u"\r\n", 8) : u"";
            } else {
                const bool withComment = comments_ && rng_() % 3 == 0;
                TBlockParElQX* el = b.Par_Add(Name(), Value(withComment));
                if (withComment)
                    el->ElComment = WStr(rng_() % 3, rng_() % 2 ? u' ' : u'\t') + u"//" + Text(u"\r\n", 6);
            }
        }
    }

private:
    // Up to max characters not in `banned`, with no "//" and nothing that is trimmed at the end.
    WStr Text(WView banned, int max) {
        WStr s;
        const int n = static_cast<int>(rng_() % (max + 1));
        while (static_cast<int>(s.size()) < n) {
            size_t i = rng_() % alphabet_.size();
            if (alphabet_[i] >= 0xD800 && alphabet_[i] < 0xDC00) {
                s += alphabet_.substr(i, 2);  // a surrogate pair stays whole
                continue;
            }
            if (alphabet_[i] >= 0xDC00 && alphabet_[i] < 0xE000) continue;
            const char16_t c = alphabet_[i];
            if (banned.find(c) != WView::npos || (c == u'/' && !s.empty() && s.back() == u'/')) continue;
            s += c;
        }
        while (!s.empty() && trimmed(s.back()))
            s.pop_back();
        return s;
    }
    WStr Name() {
        WStr s = Text(u"={}\r\n", 6);
        return TrimQX(s);
    }
    WStr Value(bool beforeComment) {
        WStr s = Text(u"{}\r\n", 8);
        // A comment cuts every trailing character up to the space, and a "/" would join its "//".
        if (beforeComment)
            while (!s.empty() && (s.back() <= u' ' || s.back() == u'/'))
                s.pop_back();
        return s;
    }

    std::mt19937 rng_;
    bool comments_;
    WStr alphabet_;
};

}  // namespace

TEST(ParamTextProperty, RandomTreesReadBackEqual) {
    int checked = 0;
    for (bool ansi : {true, false}) {
        for (bool comments : {false, true}) {
            for (uint32_t seed = 0; seed < 300; ++seed) {
                TreeGen gen(seed * 4 + ansi * 2 + comments, !ansi, comments);
                TBlockParQX tree(seed % 2 == 0);
                gen.Fill(tree, 0);
                if (ansi && tree.ElCount == 1 && tree.FirstEl->Kind == TBlockParElQX::KindComment &&
                    tree.FirstEl->ElComment.empty())
                    tree.Par_Add(u"x", u"y");  // a lone empty line is 2 bytes, too short to be read

                TBufQX buf;
                tree.SaveToBuf(buf, ansi);
                buf.PointerSet(0);
                TBlockParQX back(tree.Sorted);
                back.LoadFromBuf(buf, comments);
                ASSERT_TRUE(SameTree(tree, back))
                    << "seed " << seed << " ansi " << ansi << " comments " << comments << "\n"
                    << Dump(tree) << "\n"
                    << Dump(back);
                ASSERT_EQ(TreeFault(back), "");
                TBufQX again;
                back.SaveToBuf(again, ansi);
                ASSERT_EQ(again.Len, buf.Len);
                ASSERT_EQ(std::memcmp(again.Data, buf.Data, static_cast<size_t>(buf.Len)), 0);
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 1200);
}
