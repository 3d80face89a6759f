#pragma once
// Conversions between the program's wide strings and Qt's, and file names for the file layers.
#include "base/QX_Str.h"
#include "platform/CodePage.h"

#include <QString>
#include <string>

inline QString Q(WView s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
inline WStr W(const QString& s) {
    return WStr(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}
// A file name as the file layers take it (UTF-8).
inline std::string DiskName(const QString& s) {
    return os::toUtf8(W(s));
}
