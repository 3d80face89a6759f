/*
 * Maps the platform's path functions onto POSIX calls, passing callers' paths through nativePath.
 * findCaseInsensitive returns a path as written when it exists; otherwise it walks the components
 * and replaces each missing one with matchInFolder's match that ignores ASCII case. fileExists and
 * deleteFile rely on it. Most functions report failure as false or an empty string and leave errno
 * for lastError and errorText.
 */
#include "platform/Path.h"

#include "platform/Random.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace os {

// The entry of folder whose name equals name ignoring ASCII case; the smallest in byte order among
// several, so that the pick is stable. "" when there is none.
std::string matchInFolder(const std::string& folder, const std::string& name) {
    // An empty folder means the current one.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* e = readdir(dir)) {
        // Example: for name "Data" with entries "data" and "DATA", "DATA" is kept, since 'A' sorts
        // before 'a'.
        if (equalsIgnoreAsciiCase(e->d_name, name) && (found.empty() || std::string(e->d_name) < found))
            found = e->d_name;
    }
    closedir(dir);
    return found;
}

std::string findCaseInsensitive(const std::string& path) {
    const std::string native = nativePath(path);
    struct stat st {};
    if (lstat(native.c_str(), &st) == 0) return native;
    // Walk the components; each one missing as written is looked up ignoring case.
    std::string resolved = native.rfind('/', 0) == 0 ? "/" : "";
    // Example: "docs/Read.me" with only "Docs/README.ME" on disk: "docs" fails lstat and matches
    // "Docs", then "Read.me" matches under it, giving "Docs/README.ME".
    size_t pos = 0;
    // The <= gives one pass after the last slash for the final component; empty parts from doubled
    // or trailing slashes are skipped.
    while (pos <= native.size()) {
        size_t slash = native.find('/', pos);
        if (slash == std::string::npos) slash = native.size();
        const std::string part = native.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        const std::string folder = resolved.empty() ? "." : resolved;
        std::string next = (resolved.empty() || resolved.back() == '/' ? resolved : resolved + "/") + part;
        // A ".." is kept as written; any other missing component without a match fails the whole
        // lookup.
        if (part != ".." && lstat(next.c_str(), &st) != 0) {
            const std::string match = matchInFolder(folder, part);
            if (match.empty()) return {};
            next = (resolved.empty() || resolved.back() == '/' ? resolved : resolved + "/") + match;
        }
        resolved = next;
    }
    return resolved;
}

bool fileExists(const std::string& path) {
    std::string found = findCaseInsensitive(path);
    struct stat st {};
    return !found.empty() && stat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return stat(nativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool deleteFile(const std::string& path) {
    std::string native = nativePath(path);
    if (::unlink(native.c_str()) == 0) return true;
    int saved = errno;
    if (saved == ENOENT) {
        std::string found = findCaseInsensitive(native);
        if (!found.empty() && found != native) return ::unlink(found.c_str()) == 0;
    }
    // errno is put back so the caller sees the first unlink's error rather than one from the
    // lookup.
    errno = saved;
    return false;
}

bool renameFile(const std::string& from, const std::string& to) {
    return ::rename(nativePath(from).c_str(), nativePath(to).c_str()) == 0;
}

bool createFolder(const std::string& path) {
    std::string native = nativePath(path);
    if (::mkdir(native.c_str(), 0755) == 0) return true;
    // An existing name counts as success only when it is a folder.
    return errno == EEXIST && folderExists(native);
}

Standing standingAt(const std::string& path) {
    struct stat st {};
    if (::lstat(nativePath(path).c_str(), &st) != 0) return errno == ENOENT ? Standing::None : Standing::Other;
    if (S_ISLNK(st.st_mode)) return Standing::Link;
    if (S_ISDIR(st.st_mode)) return Standing::Folder;
    return S_ISREG(st.st_mode) ? Standing::File : Standing::Other;
}

bool removeLink(const std::string& path) {
    return ::unlink(nativePath(path).c_str()) == 0;
}

bool setCurrentFolder(const std::string& path) {
    return ::chdir(nativePath(path).c_str()) == 0;
}

std::string currentFolder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::string native = folder.empty() ? std::string(".") : nativePath(folder);
    DIR* dir = opendir(native.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (!matchPattern(name, pattern)) continue;
        struct stat st {};
        // stat follows links, so a link to a regular file is listed; the sort makes the order
        // independent of readdir's.
        if (stat((native + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string executablePath() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so its returned length builds the string.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string userDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only absolute values count; otherwise HOME is tried, then the result is empty.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    return {};
}

bool createPrivateFolders(const std::string& path) {
    const std::string native = nativePath(path);
    // Starting at 1 skips a leading slash: "/a/b" makes "/a" then "/a/b". Existing parts are
    // accepted, and the final check rejects a file at the full path.
    for (size_t from = 1;;) {
        const size_t slash = native.find('/', from);
        const std::string part = slash == std::string::npos ? native : native.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return folderExists(native);
}

std::string tempFolder() {
    std::error_code ec;
    std::string t = std::filesystem::temp_directory_path(ec).string();
    // Trailing slashes go; "/" itself is kept.
    if (ec || t.empty()) t = "/tmp";
    while (t.size() > 1 && t.back() == '/')
        t.pop_back();
    return t;
}

std::string createUniqueFile(const std::string& folder, const std::string& prefix) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[6];
        randomBytes(bytes, sizeof bytes);
        std::string path = nativePath(folder) + "/" + prefix;
        // Six characters come from the 62 letters; e.g. byte 200 gives letters[14], 'O'.
        for (unsigned char b : bytes)
            path.push_back(letters[b % (sizeof letters - 1)]);
        // Never over anything that stands at the name, a planted link included.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is retried; after 100 taken names the result is empty too.
        if (errno != EEXIST) return {};
    }
    return {};
}

bool syncFileSystem(const std::string& path) {
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // syncfs flushes the whole file system holding the path, not only this file.
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

int lastError() {
    return errno;
}

std::string errorText(int code) {
    return std::system_category().message(code);
}

// There are no counterparts here, so both return empty.
std::vector<std::string> programFolders() {
    return {};
}

std::string registryString(const std::string&, const std::string&) {
    return {};
}

}  // namespace os
