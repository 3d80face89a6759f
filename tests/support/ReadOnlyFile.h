#pragma once
// Makes a file read-only for as long as the object lives: no write permission for anyone, and for a
// process that may write regardless of permissions (root) the file system's immutable attribute as
// well. ok() is false when neither holds for this process, and the test should be skipped.
#include <string>

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool ok() const { return ok_; }

private:
    std::string path_;
    bool immutable_ = false;
    bool ok_ = false;
};
