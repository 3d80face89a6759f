/*
 * Builds a table from each byte of a single-byte Windows code page to its UTF-16 unit, with the
 * code page chosen by a text name. Names are upper-cased and looked up among known iconv names;
 * otherwise they are read as a number after an optional prefix, which the system then checks.
 */
#include "platform/CodePageTable.h"

#include "platform/win32/Win32.h"

#include <cctype>

namespace os::detail {
namespace {

std::string upper(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// The Windows code page a name stands for, 0 when none: a number alone or after "CP", "WINDOWS-"
// or "IBM", or an iconv name of a code page Windows carries under a number.
UINT codePageNumber(const std::string& name) {
    static const struct {
        const char* name;
        UINT number;
    } known[] = {
        {"KOI8-R", 20866},      {"KOI8-U", 21866},      {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592},
        {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},  {"ISO-8859-6", 28596},
        {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},  {"ISO-8859-13", 28603},
        {"ISO-8859-15", 28605}, {"LATIN1", 28591},
    };
    const std::string n = upper(name);
    for (const auto& k : known)
        if (n == k.name) return k.number;
    std::string digits = n;
    for (const char* prefix : {"WINDOWS-", "CP", "IBM"}) {
        const std::string p = prefix;
        // Only the first matching prefix is stripped: "WINDOWS-1252" gives 1252, "cp866" gives
        // 866, and a bare "437" gives 437.
        if (digits.compare(0, p.size(), p) == 0) {
            digits = digits.substr(p.size());
            break;
        }
    }
    // More than five digits is refused, which keeps the number within UINT.
    if (digits.empty() || digits.size() > 5) return 0;
    UINT number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<UINT>(c - '0');
    }
    return number;
}

}  // namespace

bool loadCodePage(const std::string& name, std::array<char16_t, 256>& table) {
    const UINT cp = codePageNumber(name);
    CPINFO info{};
    // A multibyte code page such as UTF-8 is refused, since each byte must give one character.
    if (cp == 0 || !IsValidCodePage(cp) || !GetCPInfo(cp, &info) || info.MaxCharSize != 1) return false;
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[2] = {};
        const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
        // A byte with no mapping, refused under MB_ERR_INVALID_CHARS, stands for itself.
        table[b] = n == 1 ? static_cast<char16_t>(out[0]) : static_cast<char16_t>(b);
    }
    return true;
}

}  // namespace os::detail
