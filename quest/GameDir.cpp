/*
 * Turns a game folder's UTF-8 path into the paths of its files and packages, converts it to and
 * from wide text, and shortens disk paths for display.
 */
#include "quest/GameDir.h"

#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"

TGameFolder TGameFolder::FromWide(WView path) {
    return TGameFolder(os::toUtf8(path));
}

WStr TGameFolder::WidePath() const {
    return os::fromUtf8(path_);
}

std::string TGameFolder::File(WView relative) const {
    if (path_.empty()) return {};
    return os::nativePath(path_ + "\\" + os::toUtf8(relative));
}

std::string TGameFolder::Package(WView packagePath) const {
    // Without a folder, or for an absolute path, the package path is used as given; otherwise it
    // resolves under the folder's "PQuest".
    if (path_.empty() || IsAbsolutePath(packagePath)) return os::nativePath(os::toUtf8(packagePath));
    return File(u"PQuest\\" + WStr(packagePath));
}

bool IsAbsolutePath(WView path) {
    return !path.empty() && os::fsPath(os::nativePath(os::toUtf8(path))).has_root_path();
}

std::string TGameFolder::Shown(const std::string& diskPath) const {
    const std::string quests = Empty() ? std::string() : Quests() + "/";
    // Only a path that begins with the quests folder and "/" loses that prefix; any other path is
    // returned unchanged.
    return !quests.empty() && diskPath.rfind(quests, 0) == 0 ? diskPath.substr(quests.size()) : diskPath;
}
