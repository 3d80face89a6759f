#pragma once
// A path as the windows show it to the user: with the system's own separators ("C:\Games" on
// Windows; unchanged on POSIX).
#include <QDir>
#include <QString>
#include <string>

inline QString ShownPath(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path));
}
