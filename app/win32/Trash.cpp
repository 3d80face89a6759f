#include "app/Trash.h"

#include "platform/File.h"
#include "platform/FsPath.h"
#include "platform/Path.h"

#include <cerrno>
#include <filesystem>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

namespace {

// The shell's answer as errno. SHFileOperationW gives either a system error code or one of its
// own DE_* codes (winerror values do not tell them apart, so both are listed).
int errnoOfShell(int code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case 0x7C:  // DE_INVALIDFILES
    case 0x402:  // an unknown error on the source, given for a missing file
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case 0x78:  // DE_ACCESSDENIEDSRC
    case 0x86:  // DE_SRC_IS_CDROM
    case 0x87:  // DE_SRC_IS_DVD
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return os::kLockedError;
    case 0x75:  // DE_OPCANCELLED
        return ECANCELED;
    default:
        return EIO;
    }
}

// An absolute Windows path: "C:/..." or "//server/share/...", with either separator.
bool isAbsolute(const std::string& path) {
    const std::string p = os::nativePath(path);
    return (p.size() >= 3 && p[1] == ':' && p[2] == '/') || p.rfind("//", 0) == 0;
}

}  // namespace

bool MoveToTrash(const std::string& path) {
    if (!isAbsolute(path)) {
        errno = EINVAL;
        return false;
    }
    const os::Standing standing = os::standingAt(path);
    if (standing == os::Standing::None) {
        errno = ENOENT;
        return false;
    }
    if (standing == os::Standing::Other) return false;
    // The shell wants "\" between names and a list of paths, each ended by a zero and the list by
    // another.
    std::wstring from = os::fsPath(os::nativePath(path)).make_preferred().wstring();
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // No question and no progress window; but where the Recycle Bin cannot take the file (a
    // network drive, a bin that is full or switched off) the shell would delete it for good
    // without a word, and asks the user first instead.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    const int result = SHFileOperationW(&op);
    if (result != 0) {
        errno = errnoOfShell(result);
        return false;
    }
    if (op.fAnyOperationsAborted) {
        errno = ECANCELED;
        return false;
    }
    // The shell answers success for a file it could not take as well on some systems.
    if (os::standingAt(path) != os::Standing::None) {
        errno = os::kLockedError;
        return false;
    }
    return true;
}

bool MoveToTrashOnVolume(const std::string& path, const std::string& topdir) {
    std::error_code ec;
    const std::filesystem::path top = std::filesystem::weakly_canonical(os::fsPath(topdir), ec);
    const std::filesystem::path file = std::filesystem::weakly_canonical(os::fsPath(path), ec);
    const std::filesystem::path relative = file.lexically_relative(top);
    if (ec || relative.empty() || *relative.begin() == "..") {
        errno = EXDEV;  // not below the top folder
        return false;
    }
    return MoveToTrash(path);
}

bool MoveToTrashNoting(const std::string& path, TrashedFile& where) {
    if (!MoveToTrash(path)) return false;
    // The Recycle Bin keeps its own names for what it holds; only the old path is known here.
    where = TrashedFile{path, {}, {}, 0, 0};
    return true;
}

bool TrashRestores() {
    return false;
}

bool RestoreFromTrash(const TrashedFile&) {
    // Taking a file back out of the Recycle Bin goes through the shell's folder of the bin, which
    // this side does not read yet: the user puts it back from the bin itself.
    errno = ENOTSUP;
    return false;
}
