// Damaged and hostile parameter text: the reader either reads it or fails with its message, never
// touches memory it does not own, and always leaves a consistent tree. Built with ASan and UBSan too.
#include "params/QX_BlockPar.h"

#include "TreeCheck.h"
#include "base/QX_Buf.h"
#include "base/QX_Mem.h"

#include <gtest/gtest.h>

#include <random>

// Each round takes a seed, may widen it to UTF-16, applies up to seven random edits with special
// bytes, reads it into a tree, and saves the tree back.
TEST(ParamTextHostile, MutatedTextNeverBreaksTheTree) {
    const std::string seeds[] = {
        "Rus {\r\n\tCaption=Text\r\n  Sub ~{ a=1 // c\r\n}\r\n}\r\nNext=10000\r\n// end\r\n",
        "A=B=C {\r\nx = y // z\r\n^{\r\n}\r\n}\r\n} trailing",
        "Id=1\r\nName=Q\r\nImages ^{\r\n    000000=a\r\n    000001=b\r\n}\r\n",
    };
    const char specials[] = {'{', '}', '=', '/', '\r', '\n', '\0', '^', '~', ' ', '\t', ':', '\xFF', '\xFE'};
    std::mt19937 rng(11);
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[rng() % 3];
        // FF FE followed by each byte paired with a zero byte gives UTF-16 little-endian text with
        // a byte-order mark.
        if (rng() % 2) {  // as UTF-16
            std::string wide = "\xFF\xFE";
            for (char c : text)
                wide += std::string{c, '\0'};
            text = wide;
        }
        for (int m = static_cast<int>(rng() % 8); m > 0 && !text.empty(); --m) {
            const size_t at = rng() % text.size();
            // Replace, insert or delete one byte, or cut the text at that position.
            switch (rng() % 4) {
            case 0:
                text[at] = specials[rng() % sizeof specials];
                break;
            case 1:
                text.insert(at, 1, specials[rng() % sizeof specials]);
                break;
            case 2:
                text.erase(at, 1);
                break;
            default:
                text.resize(at);
                break;
            }
        }
        TBufQX buf;
        if (!text.empty()) buf.BufAdd(text.data(), static_cast<int32_t>(text.size()));
        buf.PointerSet(0);
        TBlockParQX t(rng() % 2);
        try {
            t.LoadFromBuf(buf, rng() % 2);
        } catch (const ErrorQX& e) {
            // Any failure must be the reader's own error, recognised by its message prefix.
            ASSERT_EQ(std::string(e.message()).rfind("TBlockParQX.LoadFromBuf_r. tstr=", 0), 0u)
                << e.message();
        }
        ASSERT_EQ(TreeFault(t), "") << "round " << round;
        // The reader never moves the pointer past the end of the buffer.
        ASSERT_LE(buf.Pointer, buf.Len);
        TBufQX out;
        t.SaveToBuf(out, rng() % 2);
    }
}

TEST(ParamTextHostile, HugeLinesAndDeepNestingEndCleanly) {
    // 200000 nested openings test depth, and the other two texts are megabyte-long lines.
    std::string line;
    for (int i = 0; i < 200000; ++i)
        line += "a{";
    // Each is followed by one more line, so that the text after "{" is read.
    for (std::string text : {line, std::string(1 << 20, '='), std::string(1 << 20, 'x') + "{"}) {
        text += "\r\nz=1";
        TBufQX buf;
        buf.BufAdd(text.data(), static_cast<int32_t>(text.size()));
        buf.PointerSet(0);
        TBlockParQX t(true);
        try {
            t.LoadFromBuf(buf, true);
        } catch (const ErrorQX&) {
        }
        EXPECT_EQ(TreeFault(t), "");
    }
}
