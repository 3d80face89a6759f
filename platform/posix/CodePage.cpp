/*
 * Builds a 256-entry table that maps each byte of a named code page to one UTF-16 unit through
 * iconv. It also reports whether every byte converts on its own, which a multi-byte code page does
 * not.
 */
#include "platform/CodePageTable.h"

#include <cerrno>
#include <iconv.h>

namespace os::detail {

bool loadCodePage(const std::string& name, std::array<char16_t, 256>& table) {
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool singleByte = true;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8];
        char* pin = &in;
        char* pout = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        // Resets the converter's state so that each byte is converted alone, not as part of the
        // previous one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &pin, &inLeft, &pout, &outLeft);
        size_t produced = sizeof out - outLeft;
        char16_t unit = static_cast<char16_t>(b);
        // Only a byte that gives exactly one 16-bit unit is mapped; any other byte keeps its own
        // value, so 0x41 stays U+0041 when it does not convert.
        if (r != static_cast<size_t>(-1) && inLeft == 0 && produced == 2) {
            unit = static_cast<char16_t>(out[0] | (out[1] << 8));
        } else if (r == static_cast<size_t>(-1) && errno == EINVAL) {
            singleByte = false;  // a lead byte of a multi-byte code page
        }
        table[b] = unit;
    }
    iconv_close(cd);
    return singleByte;
}

}  // namespace os::detail
