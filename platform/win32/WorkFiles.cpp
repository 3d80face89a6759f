#include "platform/WorkFiles.h"

#include "platform/Path.h"
#include "platform/WorkNames.h"
#include "platform/win32/Win32.h"

#include <cerrno>
#include <ctime>

namespace os {
namespace {

using detail::folderOf;
using detail::join;
using detail::workName;
using win32::failed;
using win32::narrow;
using win32::wide;

constexpr int kAttempts = 100;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A folder held by its writer: open, and sharing everything but deletion, so that nobody may
// remove it (or rename it) while the writer works in it.
HANDLE holdFolder(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The folder at path for its removal, when nobody holds it: a handle with delete access, which a
// writer's hold refuses.
HANDLE takeFolder(const std::wstring& path) {
    return CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Removes the folder that taken holds (with delete access) and what is in it, listing it through
// that handle: no other open of it is needed, so nobody can take it meanwhile. Links inside are
// removed as names, never followed; files marked read-only go too. True when it is gone (at the
// close of taken).
bool removeTaken(HANDLE taken, const std::wstring& path) {
    alignas(8) unsigned char buf[64 * 1024];
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(taken, first ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo, buf,
                                          sizeof buf))
            break;  // ERROR_NO_MORE_FILES, or the listing failed: the disposition below tells
        for (auto* e = reinterpret_cast<FILE_FULL_DIR_INFO*>(buf);;
             e = reinterpret_cast<FILE_FULL_DIR_INFO*>(reinterpret_cast<unsigned char*>(e) + e->NextEntryOffset)) {
            const std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                const std::wstring child = path + L"\\" + name;
                const DWORD a = e->FileAttributes;
                if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(child.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
                if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    win32::Handle sub(takeFolder(child));
                    if (sub.valid()) removeTaken(sub.get(), child);
                } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveDirectoryW(child.c_str());
                } else {
                    DeleteFileW(child.c_str());
                }
            }
            if (e->NextEntryOffset == 0) break;
        }
    }
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(taken, FileDispositionInfo, &gone, sizeof gone) != 0;
}

int64_t fileTimeSeconds(const FILETIME& t) {
    const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return ticks / 10000000 - 11644473600LL;  // from 1601 to 1970
}

}  // namespace

WorkFolder::~WorkFolder() {
    // The hold refuses deletion, this one's own too: it goes first.
    if (fd_ >= 0) CloseHandle(win32::handleOf(fd_));
    if (path_.empty()) return;
    const std::wstring name = wide(path_);
    win32::Handle taken(takeFolder(name));
    if (taken.valid()) removeTaken(taken.get(), name);
}

bool WorkFolder::create(const std::string& folder) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string path = join(native, workName());
        const std::wstring name = wide(path);
        if (!CreateDirectoryW(name.c_str(), nullptr)) {
            if (failed() == EEXIST) continue;
            return false;
        }
        // A clean-up that took the new folder first has it, or has removed it: another name.
        HANDLE h = holdFolder(name);
        if (h == INVALID_HANDLE_VALUE) continue;
        path_ = path;
        fd_ = win32::handleValue(h);
        return true;
    }
    errno = EEXIST;
    return false;
}

std::string replacementTarget(const std::string& path) {
    const std::string native = nativePath(path);
    const std::wstring name = wide(native);
    const DWORD attributes = win32::attributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return native;
    // A link at the name: the file it leads to, when it leads to one.
    win32::Handle h(CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return native;
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= buf.size()) return native;
    buf.resize(n);
    if (buf.compare(0, 4, L"\\\\?\\") == 0) buf.erase(0, 4);
    return narrow(buf);
}

unsigned keptMode(const std::string& path) {
    // Windows keeps one permission of its own: read-only. A new file may be written.
    const DWORD attributes = win32::attributesOf(wide(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return 0666;
}

bool syncFolder(const std::string&) {
    // A folder cannot be flushed on this system; every rename is written through instead.
    return true;
}

namespace {

// The read-only mark that stands for a permission without write access.
bool markReadOnly(const std::wstring& name, unsigned mode) {
    const DWORD attributes = win32::attributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failed();
        return false;
    }
    const DWORD wanted =
        (mode & 0222) ? attributes & ~FILE_ATTRIBUTE_READONLY : attributes | FILE_ATTRIBUTE_READONLY;
    if (wanted != attributes && !SetFileAttributesW(name.c_str(), wanted)) {
        failed();
        return false;
    }
    return true;
}

}  // namespace

bool publishFile(const std::string& temp, const std::string& target, unsigned mode, bool& renamed) {
    renamed = false;
    // The work file takes the permission before the rename (replaceFile makes its bytes durable).
    const std::wstring name = wide(temp);
    if (!markReadOnly(name, mode)) return false;
    if (!win32::replaceFile(temp, nativePath(target))) return false;
    renamed = true;
    return true;
}

namespace {

// Renames source to target only while nothing, a link included, stands at target (no
// MOVEFILE_REPLACE_EXISTING), written through.
bool moveToNewName(const std::wstring& source, const std::string& target) {
    if (MoveFileExW(source.c_str(), wide(nativePath(target)).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    failed();
    return false;
}

}  // namespace

bool publishNewFile(const std::string& temp, const std::string& target, unsigned mode) {
    // The bytes reach the disk before a read-only mark would refuse the write access for it.
    const std::wstring name = wide(temp);
    if (!win32::flushFile(name)) return false;
    if (!markReadOnly(name, mode)) return false;
    return moveToNewName(name, target);
}

bool placeNewFile(const std::string& temp, const std::string& target) {
    const std::wstring name = wide(temp);
    return win32::flushFile(name) && moveToNewName(name, target);
}

int removeLeftovers(const std::string& folder, const std::vector<std::string>& legacyPatterns, long minAgeSeconds) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    struct Entry {
        std::string name;
        DWORD attributes;
        int64_t modified;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW(wide(native + "/*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        entries.push_back({narrow(data.cFileName, wcslen(data.cFileName)), data.dwFileAttributes,
                           fileTimeSeconds(data.ftLastWriteTime)});
    } while (FindNextFileW(find, &data));
    FindClose(find);

    const int64_t now = static_cast<int64_t>(time(nullptr));
    int removed = 0;
    for (const Entry& e : entries) {
        bool work = isWorkName(e.name), legacyFile = false, legacyFolder = false;
        for (const std::string& pattern : legacyPatterns) {
            const bool folderPattern = !pattern.empty() && pattern.back() == '/';
            if (matchPattern(e.name, folderPattern ? pattern.substr(0, pattern.size() - 1) : pattern))
                (folderPattern ? legacyFolder : legacyFile) = true;
        }
        if (!work && !legacyFile && !legacyFolder) continue;
        // Links are left alone, as names and as what they lead to.
        if (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (!work && now - e.modified < minAgeSeconds) continue;
        const std::wstring path = wide(join(native, e.name));
        if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!work && !legacyFolder) continue;
            // A writer's hold refuses the delete access: a held folder stays. The folder is held
            // while it is emptied, and goes when that hold closes.
            bool gone = false;
            {
                win32::Handle taken(takeFolder(path));
                if (!taken.valid()) continue;
                gone = removeTaken(taken.get(), path);
            }
            if (gone) ++removed;
        } else if (work || legacyFile) {
            // Held while open for writing: a writer's hold refuses this write access. The file is
            // removed through the handle that proved it free, so no other file can take its place.
            win32::Handle h(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            BY_HANDLE_FILE_INFORMATION info{};
            if (!h.valid() || !GetFileInformationByHandle(h.get(), &info) || info.nNumberOfLinks != 1) continue;
            if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) continue;
            FILE_DISPOSITION_INFO gone{TRUE};
            if (SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone)) ++removed;
        }
    }
    return removed;
}

}  // namespace os
