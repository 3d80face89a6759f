/*
 * Implements the string-only parts of the path layer: turning "\" into "/", comparing with ASCII
 * case ignored, and matching names against "*" and "?" patterns.
 */
#include "platform/Path.h"

#include <algorithm>

namespace os {
namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// On a mismatch after a "*", the star takes one more name byte and matching restarts after it:
// "ab.pkg" against "*.pkg" lets the star take "", then "a", then "ab" before ".pkg" matches. The
// *p test keeps the pattern's end from matching a name byte, and trailing stars match nothing.
bool matchFrom(const char* n, const char* p) {
    // Iterative wildcard match with one backtrack point for the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && lowerAscii(*p) == lowerAscii(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

}  // namespace

std::string nativePath(const std::string& path) {
    std::string r = path;
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

bool equalsIgnoreAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool matchPattern(const std::string& name, const std::string& pattern) {
    return matchFrom(name.c_str(), pattern.c_str());
}

}  // namespace os
