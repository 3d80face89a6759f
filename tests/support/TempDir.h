#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes to path() + "/" + name and returns that path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // The bytes of a file, or "" when it cannot be read.
    static std::string read(const std::string& path);

private:
    std::string path_;
};
