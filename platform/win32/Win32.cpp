/*
 * Converts between the program's UTF-8, '/'-separated paths and the system's wide, '\'-separated
 * ones, and maps system error codes to errno values; failed() stores the mapped code in errno,
 * where lastError reads it.
 */
#include "platform/win32/Win32.h"

#include "platform/CodePage.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>

namespace os::win32 {

std::wstring wide(const std::string& path) {
    const std::u16string w = fromUtf8(path);
    std::wstring r(w.begin(), w.end());
    std::replace(r.begin(), r.end(), L'/', L'\\');
    // A path near MAX_PATH (260, less room for a folder's 8.3 name) goes to the system in its long
    // form: absolute, "." and ".." resolved, "\\?\" before it.
    if (r.size() < 240 || r.rfind(L"\\\\?\\", 0) == 0) return r;
    // The first call asks the size needed, terminator counted; the second fills the buffer, and an
    // answer not below n means the size changed meanwhile, so the short form is kept.
    const DWORD n = GetFullPathNameW(r.c_str(), 0, nullptr, nullptr);
    if (n == 0) return r;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(r.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return r;
    full.resize(got);
    // "\\server\share\x" becomes "\\?\UNC\server\share\x"; a drive path such as "C:\x" becomes
    // "\\?\C:\x".
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string narrow(const wchar_t* text, size_t length) {
    std::string r = toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
    // Back to '/' so each answer matches the paths the program builds itself.
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

std::string narrow(const std::wstring& text) {
    return narrow(text.data(), text.size());
}

int errnoOf(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        // A file or range held by another process gives kLockedError, not a generic code.
        return kLockedError;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
        return EPERM;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
    case ERROR_NEGATIVE_SEEK:
        return EFBIG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_HANDLE:
        return EINVAL;
    default:
        return EIO;
    }
}

// Reads the last error once, so it must come straight after the failing system call, before any
// other call can overwrite it.
int failed() {
    const int code = errnoOf(GetLastError());
    errno = code;
    return code;
}

DWORD attributesOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A missing entry and an unreadable one fail alike here; callers tell them apart by
    // GetLastError, as standingAt does.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
    return data.dwFileAttributes;
}

}  // namespace os::win32
