#include "app/Trash.h"

#include "platform/Path.h"

#include <QDir>
#include <QFile>

bool MoveToTrash(const std::string& path) {
    // The user's trash must exist beforehand: where Qt cannot make it, it fills "files" and "info"
    // folders below the current folder instead, which here is the quest folder.
    const std::string data = os::userDataFolder();
    if (data.empty() || !os::createPrivateFolders(data + "/Trash/files") ||
        !os::createPrivateFolders(data + "/Trash/info"))
        return false;
    QString where;
    if (!QFile::moveToTrash(QString::fromStdString(os::nativePath(path)), &where)) return false;
    return QDir::isAbsolutePath(where);
}
