#pragma once
// Archives made in a test with libarchive's writer (zip, 7z, tar and its compressions), a stored
// RAR made by hand, and a deflate bomb: a zip whose headers declare a small size for an entry that
// inflates to much more.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ArchiveItem {
    enum Type { File, Folder, Symlink, Hardlink };
    ArchiveItem(std::string name, std::string bytes = {}, Type type = File, std::string target = {})
        : name(std::move(name)), bytes(std::move(bytes)), type(type), target(std::move(target)) {}
    std::string name;
    std::string bytes;   // a file's content
    Type type = File;
    std::string target;  // a link's target
};

// Writes items as an archive of format: "zip", "7z", "tar", "tar.gz", "tar.xz", "tar.bz2",
// "zip-encrypted" (traditional zip encryption, passphrase "secret").
void WriteArchive(const std::string& path, const std::string& format, const std::vector<ArchiveItem>& items);

// A RAR (version 4) archive with the files stored, made byte by byte.
void WriteStoredRar(const std::string& path, const std::vector<ArchiveItem>& files);

// A zip holding name with size zero bytes, deflated, whose headers then say declared bytes.
void WriteDeflateBomb(const std::string& path, const std::string& name, int64_t size, uint32_t declared);
