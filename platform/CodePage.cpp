/*
 * Converts text between UTF-16, UTF-8 and one single-byte code page, one character at a time, by
 * table lookup for the code page. The page is built on first use from TOLVARIN_CODEPAGE, or from
 * CP1251 when the variable is empty, unset or names a page the system lacks. setCodePage puts a
 * new page in a separate slot, which is used instead from then on. Malformed UTF-8 and lone
 * surrogates become U+FFFD.
 */
#include "platform/CodePage.h"

#include "platform/CodePageTable.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace os {
namespace {

// A single-byte code page as two tables, built once from what the system knows of it.
struct CodePage {
    std::string name;
    std::array<char16_t, 256> toWide{};
    // Any code unit indexes this directly; -1 marks a code unit that no byte of the page gives.
    std::vector<int16_t> toByte = std::vector<int16_t>(65536, -1);
};

std::unique_ptr<CodePage> build(const std::string& name) {
    auto cp = std::make_unique<CodePage>();
    if (!detail::loadCodePage(name, cp->toWide)) return nullptr;
    cp->name = name;
    // Only entries still at -1 are written, so when two bytes give the same code unit, the lower
    // byte wins and toCodePage returns it.
    for (int b = 0; b < 256; ++b)
        if (cp->toByte[cp->toWide[b]] < 0) cp->toByte[cp->toWide[b]] = static_cast<int16_t>(b);
    return cp;
}

CodePage& current() {
    static std::unique_ptr<CodePage> cp = [] {
        const char* env = std::getenv("TOLVARIN_CODEPAGE");
        std::unique_ptr<CodePage> p;
        if (env && *env) p = build(env);
        if (!p) p = build("CP1251");
        return p;
    }();
    return *cp;
}

std::unique_ptr<CodePage>& slot() {
    static std::unique_ptr<CodePage> replaced;
    return replaced;
}

CodePage& active() {
    return slot() ? *slot() : current();
}

}  // namespace

const std::string& codePageName() {
    return active().name;
}

// The page is built before the slot is touched, so a failing name leaves the active page in place.
bool setCodePage(const std::string& name) {
    auto cp = build(name);
    if (!cp) return false;
    slot() = std::move(cp);
    return true;
}

std::u16string fromCodePage(std::string_view bytes) {
    std::u16string r;
    fromCodePage(bytes, r);
    return r;
}

void fromCodePage(std::string_view bytes, std::u16string& text) {
    const CodePage& cp = active();
    text.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        text[i] = cp.toWide[static_cast<unsigned char>(bytes[i])];
}

std::string toCodePage(std::u16string_view text) {
    const CodePage& cp = active();
    std::string r(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        int16_t b = cp.toByte[text[i]];
        r[i] = b < 0 ? '?' : static_cast<char>(b);
    }
    return r;
}

bool fitsCodePage(std::u16string_view text) {
    // A character without a byte comes back as "?" and makes the two strings differ.
    return fromCodePage(toCodePage(text)) == text;
}

std::u16string fromUtf8(std::string_view s) {
    std::u16string r;
    r.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c < 0xF5) {
            size_t need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // The lead byte keeps the bits under the mask 0x7F >> need: for C3 A9, need is 2, v
            // starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
            char32_t v = c & (0x7F >> need);
            size_t k = 1;
            for (; k < need && i + k < s.size(); ++k) {
                unsigned char d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xC0) != 0x80) break;
                v = (v << 6) | (d & 0x3F);
            }
            if (k == need) {
                const bool overlong = (need == 3 && v < 0x800) || (need == 4 && v < 0x10000);
                const bool bad = overlong || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000);
                len = need;
                if (!bad) cp = v;
            } else {
                // A sequence that is cut short or broken turns its lead and valid continuation
                // bytes into one U+FFFD; the breaking byte is read again as a new start.
                len = k;
            }
        }
        i += len;
        // A value above the BMP becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            r.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            r.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            r.push_back(static_cast<char16_t>(cp));
        }
    }
    return r;
}

std::string toUtf8(std::u16string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one is joined back into one code point.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // a lone surrogate
        }
        if (cp < 0x80) {
            r.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            r.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            r.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            r.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            r.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return r;
}

}  // namespace os
