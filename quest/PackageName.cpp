/*
 * Decides whether a package file name can be listed, and turns typed text into a package path. The
 * UTF-8 overload first checks that the name comes back unchanged after conversion to wide text and
 * back, then passes the wide form to the wide overload. The wide overload tests each character in
 * turn, then the blanks at the ends, then the code page, then the length. It returns the first
 * fault it finds. PackageNameFaultText turns a fault into English words, and TypedPackagePath
 * trims the typed text and adds ".pkg" when it lacks it.
 */
#include "quest/PackageName.h"

#include "platform/CodePage.h"

namespace {

// Counted in UTF-8 bytes of the name, not in wide characters.
constexpr size_t kNameMax = 255;

bool forbidden(char16_t c) {
    // The range over the literal includes its terminating zero; the f test keeps that zero from
    // matching.
    for (char16_t f : u"\\/:*?\"<>|")
        if (f && c == f) return true;
    return false;
}

}  // namespace

PackageNameFault PackageNameFaultOf(WView name) {
    for (char16_t c : name) {
        // Characters are checked left to right, so the first offending character decides: "a{"
        // followed by a line end reports Brace, not Control.
        if (c < 0x20 || c == 0x7F) return PackageNameFault::Control;
        if (c == u'{' || c == u'}') return PackageNameFault::Brace;
        if (forbidden(c)) return PackageNameFault::Forbidden;
    }
    // Reached only when every character passed; an empty name passes this test.
    if (!name.empty() && (name.front() == u' ' || name.back() == u' ')) return PackageNameFault::EdgeBlank;
    if (!os::fitsCodePage(name)) return PackageNameFault::CodePage;
    if (os::toUtf8(name).size() > kNameMax) return PackageNameFault::TooLong;
    return PackageNameFault::None;
}

PackageNameFault PackageNameFaultOf(const std::string& name) {
    const WStr wide = os::fromUtf8(name);
    // Bytes that do not survive the round trip are reported before any character test runs.
    if (os::toUtf8(wide) != name) return PackageNameFault::Encoding;
    return PackageNameFaultOf(WView(wide));
}

std::string PackageNameFaultText(PackageNameFault fault) {
    switch (fault) {
    case PackageNameFault::None:
        return "";
    case PackageNameFault::Encoding:
        return "name not in UTF-8";
    case PackageNameFault::CodePage:
        return "name not in the code page " + os::codePageName();
    case PackageNameFault::Control:
        return "name holds a control character";
    case PackageNameFault::Brace:
        return "name holds { or }, which the connection list cannot carry";
    case PackageNameFault::Forbidden:
        return "name holds a character Windows forbids in names";
    case PackageNameFault::EdgeBlank:
        return "name starts or ends with a blank";
    case PackageNameFault::TooLong:
        return "name longer than 255 bytes";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

WStr TypedPackagePath(WView typed) {
    const WStr trimmed = TrimQX(typed);
    if (trimmed.empty()) return {};
    // A name typed with its extension keeps it as typed, in any letter case.
    constexpr WView kExt = u".pkg";
    if (trimmed.size() >= kExt.size()) {
        const WView tail = WView(trimmed).substr(trimmed.size() - kExt.size());
        bool same = true;
        for (size_t i = 0; i < kExt.size(); ++i) {
            const char16_t c = tail[i];
            // Only A to Z are folded, so "Quest.PKG" is kept as typed, while "Quest" becomes
            // "Quest.pkg".
            if ((c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) != kExt[i]) same = false;
        }
        if (same) return trimmed;
    }
    // The extension is added to the text as typed, so trailing blanks of typed come before ".pkg".
    return TrimQX(WStr(typed) + u".pkg");
}
