/*
 * Makes a uniquely named folder under the system temp folder that only its owner can use, and
 * removes the whole tree again in the destructor, ignoring any error. The constructor tries up to
 * 100 names of six random characters and throws if none can be made. `write` and `read` pass every
 * path through `testsys::literalPath`, and `read` returns an empty string when the file cannot be
 * opened.
 */
#include "TempDir.h"

#include "System.h"
#include "platform/Path.h"
#include "platform/Random.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string base = os::tempFolder();
    // `path_` is set only after `create_directory` reports a new folder, so the first success ends
    // the loop; a name that already exists makes `create_directory` return false and another name
    // is tried.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        unsigned char bytes[6];
        os::randomBytes(bytes, sizeof bytes);
        std::string p = base + "/tolvarin-test-";
        for (unsigned char b : bytes)
            p.push_back(letters[b % (sizeof letters - 1)]);
        std::error_code ec;
        if (!std::filesystem::create_directory(testsys::literalPath(p), ec)) continue;
        // The user's own, as a folder from mkdtemp is.
        std::filesystem::permissions(testsys::literalPath(p), std::filesystem::perms::owner_all, ec);
        path_ = p;
    }
    if (path_.empty()) throw std::runtime_error("cannot make a test folder in " + base);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The `error_code` overload keeps the destructor from throwing; a failed removal just leaves
    // the folder behind.
    std::filesystem::remove_all(testsys::literalPath(path_), ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string p = file(name);
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned; a failed open writes nothing and reports nothing.
    std::ofstream(testsys::literalPath(p), std::ios::binary) << bytes;
    return p;
}

std::string TempDir::read(const std::string& path) {
    std::ifstream in(testsys::literalPath(path), std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
