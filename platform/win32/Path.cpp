#include "platform/Path.h"

#include "platform/CodePage.h"
#include "platform/Random.h"
#include "platform/win32/Win32.h"

#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <system_error>

namespace os {

using win32::failed;
using win32::narrow;
using win32::wide;

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The name of the entry at path as the file system keeps it ("" when there is none); the system
// itself finds names without regard to letter case.
std::string storedName(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return {};
    FindClose(find);
    return narrow(data.cFileName, wcslen(data.cFileName));
}

}  // namespace

std::string findCaseInsensitive(const std::string& path) {
    const std::string native = nativePath(path);
    if (win32::attributesOf(wide(native)) == INVALID_FILE_ATTRIBUTES) return {};
    // The system finds the entry whatever the letter case; the answer carries each name as stored,
    // as the POSIX side gives it. A drive ("C:"), the root and "." or ".." stay as written.
    std::string resolved;
    size_t pos = 0;
    while (pos <= native.size()) {
        size_t slash = native.find('/', pos);
        if (slash == std::string::npos) slash = native.size();
        const std::string part = native.substr(pos, slash - pos);
        std::string next = resolved + part;
        const bool drive = pos == 0 && part.size() == 2 && part[1] == ':';
        if (!part.empty() && part != "." && part != ".." && !drive) {
            const std::string stored = storedName(wide(next));
            if (!stored.empty()) next = resolved + stored;
        }
        resolved = next;
        if (slash < native.size()) resolved += '/';
        pos = slash + 1;
    }
    return resolved;
}

bool fileExists(const std::string& path) {
    const DWORD a = win32::attributesOf(wide(path));
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
    const DWORD a = win32::attributesOf(wide(path));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool deleteFile(const std::string& path) {
    if (DeleteFileW(wide(path).c_str())) return true;
    failed();
    return false;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    failed();
    return false;
}

bool createFolder(const std::string& path) {
    if (CreateDirectoryW(wide(path).c_str(), nullptr)) return true;
    const int code = failed();
    return code == EEXIST && folderExists(path);
}

Standing standingAt(const std::string& path) {
    const DWORD a = win32::attributesOf(wide(path));
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Standing::None;
        failed();
        return Standing::Other;
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return Standing::Link;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? Standing::Folder : Standing::File;
}

bool removeLink(const std::string& path) {
    // A link to a folder and a junction are removed as folders; neither call follows the link.
    const std::wstring name = wide(path);
    const DWORD a = win32::attributesOf(name);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(name.c_str())
                                                                       : DeleteFileW(name.c_str()))
        return true;
    failed();
    return false;
}

bool setCurrentFolder(const std::string& path) {
    if (SetCurrentDirectoryW(wide(path).c_str())) return true;
    failed();
    return false;
}

std::string currentFolder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
        if (n == 0) return {};
        if (n < buf.size()) return narrow(buf.data(), n);
        buf.resize(n + 1);
    }
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    const std::string where = folder.empty() ? std::string(".") : nativePath(folder);
    WIN32_FIND_DATAW data{};
    // Every entry is read and matched here: the system's own patterns also match short names.
    HANDLE find = FindFirstFileExW(wide(where + "/*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = narrow(data.cFileName, wcslen(data.cFileName));
        if (matchPattern(name, pattern)) names.push_back(std::move(name));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::string executablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return narrow(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

std::string tempFolder() {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
    std::string t = n > 0 && n <= MAX_PATH + 1 ? narrow(buf, n) : std::string();
    while (t.size() > 1 && isSeparator(t.back()) && t[t.size() - 2] != ':')
        t.pop_back();
    return t;
}

std::string userDataFolder() {
    // The variable first, as every process of the user has it; the system's own answer otherwise.
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local) {
        const std::string path = narrow(local, wcslen(local));
        const bool absolute = (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) ||
                              (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
        if (absolute) return path;
    }
    wchar_t buf[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK)
        return narrow(buf, wcslen(buf));
    return {};
}

bool createPrivateFolders(const std::string& path) {
    // Each new folder inherits the access list of the one above; the user's profile is private.
    const std::string native = nativePath(path);
    size_t from = 0;  // past the root: "C:/", "//server/share/" or "/"
    if (native.size() >= 2 && native[1] == ':') {
        from = 2;
    } else if (native.rfind("//", 0) == 0) {
        const size_t share = native.find('/', 2);
        from = share == std::string::npos ? native.size() : native.find('/', share + 1);
        if (from == std::string::npos) from = native.size();
    }
    while (from < native.size()) {
        size_t slash = native.find('/', from + 1);
        if (slash == std::string::npos) slash = native.size();
        const std::string part = native.substr(0, slash);
        if (slash > from + 1 && !CreateDirectoryW(wide(part).c_str(), nullptr)) {
            failed();
            if (!folderExists(part)) return false;
        }
        from = slash;
    }
    return folderExists(native);
}

std::string createUniqueFile(const std::string& folder, const std::string& prefix) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[6];
        randomBytes(bytes, sizeof bytes);
        std::string path = nativePath(folder) + "/" + prefix;
        for (unsigned char b : bytes)
            path.push_back(letters[b % (sizeof letters - 1)]);
        // Never over anything that stands at the name, a link included.
        HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return path;
        }
        if (failed() != EEXIST) return {};
    }
    return {};
}

bool syncFileSystem(const std::string& path) {
    // Only administrators may flush a whole volume; each file that relies on this call was flushed
    // as it took its name (placeNewFile).
    if (win32::attributesOf(wide(path)) != INVALID_FILE_ATTRIBUTES) return true;
    failed();
    return false;
}

int lastError() {
    return errno;
}

std::string errorText(int code) {
    // The layer's codes are errno values on this system too.
    return std::generic_category().message(code);
}

std::vector<std::string> programFolders() {
    std::vector<std::string> folders;
    const auto add = [&folders](const std::string& path) {
        if (path.empty() || !folderExists(path)) return;
        for (const std::string& known : folders)
            if (equalsIgnoreAsciiCase(known, path)) return;
        folders.push_back(path);
    };
    // The variables first, as every process of the user has them; the system's own answer else.
    const struct {
        const wchar_t* variable;
        int folder;
    } places[] = {{L"ProgramFiles", CSIDL_PROGRAM_FILES}, {L"ProgramFiles(x86)", CSIDL_PROGRAM_FILESX86}};
    for (const auto& place : places) {
        if (const wchar_t* value = _wgetenv(place.variable); value && *value) {
            add(narrow(value, wcslen(value)));
            continue;
        }
        wchar_t buf[MAX_PATH];
        if (SHGetFolderPathW(nullptr, place.folder, nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK)
            add(narrow(buf, wcslen(buf)));
    }
    const wchar_t* drive = _wgetenv(L"SystemDrive");
    add((drive && *drive ? narrow(drive, wcslen(drive)) : std::string("C:")) + "/Games");
    return folders;
}

std::string registryString(const std::string& key, const std::string& name) {
    const size_t slash = nativePath(key).find('/');
    const std::string root = key.substr(0, slash);
    HKEY hive = nullptr;
    if (root == "HKEY_CURRENT_USER" || root == "HKCU") {
        hive = HKEY_CURRENT_USER;
    } else if (root == "HKEY_LOCAL_MACHINE" || root == "HKLM") {
        hive = HKEY_LOCAL_MACHINE;
    } else {
        return {};
    }
    const std::wstring subKey = slash == std::string::npos ? std::wstring() : wide(key.substr(slash + 1));
    const std::wstring value = wide(name);
    DWORD bytes = 0;
    // RRF_RT_REG_SZ also takes REG_EXPAND_SZ expanded; the size asked first, the value then.
    const DWORD flags = RRF_RT_REG_SZ;
    if (RegGetValueW(hive, subKey.c_str(), value.c_str(), flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(hive, subKey.c_str(), value.c_str(), flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
        return {};
    text.resize(wcsnlen(text.c_str(), text.size()));
    // The text as stored: a value need not be a path, so its "\" stay.
    return toUtf8(std::u16string(text.begin(), text.end()));
}

}  // namespace os
