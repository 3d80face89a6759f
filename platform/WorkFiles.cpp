/*
 * Makes and recognises work names and creates work files under them. A name is ".tolvarin-" plus
 * six characters drawn from random bytes. createWorkFile keeps drawing fresh names until an
 * exclusive create succeeds, so names already taken are skipped rather than reused.
 */
#include "platform/WorkFiles.h"

#include "platform/Path.h"
#include "platform/Random.h"
#include "platform/WorkNames.h"

#include <cerrno>

namespace os {
namespace {

const char kPrefix[] = ".tolvarin-";
// sizeof counts the terminating null, which the length leaves out.
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr size_t kUniqueLength = 6;
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr int kAttempts = 100;

}  // namespace

namespace detail {

std::string workName() {
    unsigned char bytes[kUniqueLength];
    randomBytes(bytes, sizeof bytes);
    std::string name = kPrefix;
    for (unsigned char b : bytes)
        name.push_back(kLetters[b % (sizeof kLetters - 1)]);
    return name;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& folder, const std::string& name) {
    // For "" or ".", the bare name keeps a relative path as given; a folder ending in "/" gets no
    // second one, so ("/", "f") gives "/f".
    return folder.empty() || folder == "." ? name : folder + (folder.back() == '/' ? "" : "/") + name;
}

std::string markerText(const std::string& name, unsigned long long volume, unsigned long long index) {
    return "Tolvarin work folder\n" + name + "\n" + std::to_string(volume) + " " + std::to_string(index) + "\n";
}

}  // namespace detail

bool isWorkName(const std::string& name) {
    // The name must be the prefix plus exactly six more bytes before any of them is checked.
    if (name.size() != kPrefixLength + kUniqueLength || name.compare(0, kPrefixLength, kPrefix) != 0)
        return false;
    for (size_t i = kPrefixLength; i < name.size(); ++i)
        if (!isLetterOrDigit(name[i])) return false;
    return true;
}

std::string createWorkFile(const std::string& folder, File& file) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string path = detail::join(native, detail::workName());
        if (!file.open(path, Access::ReadWrite, Disposition::CreateNew)) {
            // A taken name is no failure: another random name is tried, up to 100 in all, after
            // which EEXIST is reported.
            if (file.error() == EEXIST || file.error() == EBUSY) continue;
            errno = file.error();
            return {};
        }
        FileInfo info;
        // A file with no links lost its name between the create and this check; it is closed and
        // another name is tried, as when its info cannot be read.
        if (file.info(info) && info.links > 0) return path;
        file.close();
    }
    errno = EEXIST;
    return {};
}

}  // namespace os
