#include "platform/WorkFiles.h"

#include "platform/Path.h"
#include "platform/WorkNames.h"
#include "platform/win32/Win32.h"

#include <cerrno>

namespace os {
namespace {

using detail::folderOf;
using detail::join;
using detail::kMarkerMaxSize;
using detail::kMarkerName;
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

// The marker's bytes for the folder named name, open in h; "" when they cannot be told.
std::string markerFor(HANDLE h, const std::string& name) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return {};
    const unsigned long long index =
        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return detail::markerText(name, info.dwVolumeSerialNumber, index);
}

std::wstring markerPath(const std::wstring& folder) {
    return folder + L"\\" + wide(kMarkerName);
}

// Writes the marker into the new folder at path, held in folder. False (errno set) on failure, and
// then no marker is left.
bool writeMarker(HANDLE folder, const std::wstring& path, const std::string& name) {
    const std::string text = markerFor(folder, name);
    if (text.empty()) {
        failed();
        return false;
    }
    const std::wstring marker = markerPath(path);
    HANDLE m = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m == INVALID_HANDLE_VALUE) {
        failed();
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(m, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == static_cast<DWORD>(text.size());
    if (!ok) failed();
    if (!CloseHandle(m) && ok) {
        failed();
        ok = false;
    }
    if (!ok) {
        const int saved = errno;
        DeleteFileW(marker.c_str());
        errno = saved;
    }
    return ok;
}

// True when the folder at path, open in h and named name, holds a marker that names it: a plain
// file (not a link, not a folder) no larger than a marker.
bool provenOurs(HANDLE h, const std::wstring& path, const std::string& name) {
    const std::string expected = markerFor(h, name);
    if (expected.empty()) return false;
    win32::Handle m(CreateFileW(markerPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!m.valid() || GetFileType(m.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(m.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        info.nFileSizeHigh != 0 || info.nFileSizeLow > kMarkerMaxSize)
        return false;
    char buf[kMarkerMaxSize + 1];
    DWORD n = 0;
    return ReadFile(m.get(), buf, sizeof buf, &n, nullptr) && std::string(buf, n) == expected;
}

bool removeWorkFolder(const std::wstring& path, const std::string& shown, const std::string& name, DWORD attributes,
                      std::vector<std::string>* leftAlone);

// Removes the folder at path when it holds nothing but an empty marker and nobody holds it: what a
// writer killed while making it leaves. For use inside a proven work folder only, where everything
// is ours; true when it went. (A live writer's hold refuses the removal, its open marker the
// deletion.)
bool removeHalfMade(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA marker{};
    if (!GetFileAttributesExW(markerPath(path).c_str(), GetFileExInfoStandard, &marker) ||
        (marker.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        marker.nFileSizeHigh != 0 || marker.nFileSizeLow != 0)
        return false;
    return DeleteFileW(markerPath(path).c_str()) && RemoveDirectoryW(path.c_str());
}

// Empties the folder that taken holds (with delete access) and marks it for deletion, listing it
// through that handle: no other open of it is needed, so nobody can take it meanwhile. Files and
// links go as names, never followed (files marked read-only too); folders whole when the tree is
// the caller's own (ownTree), else only empty ones and the proven work folders of nested writers.
// The marker goes last, and only when nothing else stayed. True when the folder is gone (at the
// close of taken). shown is path in the layer's "/" form, for the report.
bool removeTaken(HANDLE taken, const std::wstring& path, const std::string& shown, bool ownTree,
                 std::vector<std::string>* leftAlone) {
    alignas(8) unsigned char buf[64 * 1024];
    bool stays = false;
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(taken, first ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo, buf,
                                          sizeof buf))
            break;  // ERROR_NO_MORE_FILES, or the listing failed: the disposition below tells
        for (auto* e = reinterpret_cast<FILE_FULL_DIR_INFO*>(buf);;
             e = reinterpret_cast<FILE_FULL_DIR_INFO*>(reinterpret_cast<unsigned char*>(e) + e->NextEntryOffset)) {
            const std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L".." && name != wide(kMarkerName)) {
                const std::wstring child = path + L"\\" + name;
                const DWORD a = e->FileAttributes;
                const bool folder = (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
                if (!folder && (a & FILE_ATTRIBUTE_READONLY))
                    SetFileAttributesW(child.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
                if (folder && ownTree) {
                    win32::Handle sub(takeFolder(child));
                    stays = !(sub.valid() && removeTaken(sub.get(), child, {}, true, nullptr)) || stays;
                } else if (folder) {
                    // An empty folder goes (nothing is lost with it), so does a nested writer's cut
                    // short while it was being made; another nested writer's only when proven.
                    const std::string leaf = narrow(name);
                    const bool gone =
                        RemoveDirectoryW(child.c_str()) ||
                        (isWorkName(leaf) &&
                         (removeHalfMade(child) || removeWorkFolder(child, join(shown, leaf), leaf, a, leftAlone)));
                    stays = !gone || stays;
                } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
                    stays = !RemoveDirectoryW(child.c_str()) || stays;  // a link to a folder, as a name
                } else {
                    stays = !DeleteFileW(child.c_str()) || stays;
                }
            }
            if (e->NextEntryOffset == 0) break;
        }
    }
    if (stays) return false;
    if (!DeleteFileW(markerPath(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(taken, FileDispositionInfo, &gone, sizeof gone) != 0;
}

// Removes the work folder at path (shown in "/" form; named name, with the listed attributes) when
// it is unheld and proven; true when it went. One that stays for want of proof is added to
// leftAlone.
bool removeWorkFolder(const std::wstring& path, const std::string& shown, const std::string& name, DWORD attributes,
                      std::vector<std::string>* leftAlone) {
    const auto unproven = [&] {
        if (leftAlone) leftAlone->push_back(shown);
        return false;
    };
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return unproven();
    // A writer's hold refuses the delete access: a held folder stays, a live writer's.
    win32::Handle taken(takeFolder(path));
    if (!taken.valid()) {
        const int error = failed();
        return error == kLockedError || error == ENOENT ? false : unproven();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(taken.get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !provenOurs(taken.get(), path, name))
        return unproven();
    // Emptied while held, gone when that hold closes.
    return removeTaken(taken.get(), path, shown, false, leftAlone);
}

}  // namespace

WorkFolder::~WorkFolder() {
    // The hold refuses deletion, this one's own too: it goes first.
    if (fd_ >= 0) CloseHandle(win32::handleOf(fd_));
    if (path_.empty()) return;
    const std::wstring name = wide(path_);
    win32::Handle taken(takeFolder(name));
    if (taken.valid()) removeTaken(taken.get(), name, path_, true, nullptr);
}

bool WorkFolder::create(const std::string& folder) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string leaf = workName();
        const std::string path = join(native, leaf);
        const std::wstring name = wide(path);
        if (!CreateDirectoryW(name.c_str(), nullptr)) {
            if (failed() == EEXIST) continue;
            return false;
        }
        // Held at once; a clean-up that looks at the new folder meanwhile finds no marker and lets
        // go soon. Then proven.
        HANDLE h = holdFolder(name);
        for (int wait = 0; h == INVALID_HANDLE_VALUE && failed() == kLockedError && wait < 100; ++wait) {
            Sleep(10);
            h = holdFolder(name);
        }
        if (h == INVALID_HANDLE_VALUE || !writeMarker(h, name, leaf)) {
            const int saved = h == INVALID_HANDLE_VALUE ? failed() : errno;
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            RemoveDirectoryW(name.c_str());
            errno = saved;
            return false;
        }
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
    // Windows keeps one permission of its own: read-only, and no set-user-ID or set-group-ID bit.
    // A new file may be written.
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

int removeLeftovers(const std::string& folder, std::vector<std::string>* leftAlone) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    struct Entry {
        std::string name;
        DWORD attributes;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW(wide(native + "/*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        entries.push_back({narrow(data.cFileName, wcslen(data.cFileName)), data.dwFileAttributes});
    } while (FindNextFileW(find, &data));
    FindClose(find);

    int removed = 0;
    for (const Entry& e : entries)
        if (isWorkName(e.name) &&
            removeWorkFolder(wide(join(native, e.name)), join(native, e.name), e.name, e.attributes, leftAlone))
            ++removed;
    return removed;
}

}  // namespace os
