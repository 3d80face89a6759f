#pragma once
// The program's settings in a folder of the test's own. On Linux they are files there already; on
// Windows they live in the registry, which a test cannot move, so the tests there keep them in
// files in that folder instead (the registry itself is checked by GlobalTest).
#include <QSettings>
#include <QString>
#include <string>

namespace testsys {

inline void useSettingsFolder(const std::string& folder) {
#ifdef _WIN32
    QSettings::setDefaultFormat(QSettings::IniFormat);
#endif
    QSettings::setPath(QSettings::defaultFormat(), QSettings::UserScope, QString::fromStdString(folder));
}

// The file name useSettingsFolder's folder holds the program's settings under.
#ifdef _WIN32
inline constexpr const char* kSettingsFile = "Korvantic/Zarvane.ini";
#else
inline constexpr const char* kSettingsFile = "Korvantic/Zarvane.conf";
#endif

}  // namespace testsys
