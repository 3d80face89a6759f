#pragma once
// A disk file opened with an access and a sharing mode.
//
// Sharing: every open takes advisory locks that belong to the open file description (Linux OFD
// locks), so they hold between two opens in one process as between two processes, and go with
// the last close. They sit on two bytes far past any content, so they never touch the data:
//   Read       shares with everyone: readers, keepers and writers. Every replacement of a file is
//              a rename, so a reader keeps the file it opened whole.
//   ReadKeep   reads and keeps the file as it is: shares with readers and keepers, but no writer
//              may open it meanwhile, and it cannot be opened while a writer holds it.
//   ReadWrite  reads and writes: excludes other writers and keepers; readers may still read.
// An open that meets a conflicting lock fails at once with error() == kLockedError.
#include <cstdint>
#include <string>

namespace os {

enum class Access {
    Read,       // read only; shares with every other opener
    ReadKeep,   // read only; others may read, nobody may write while it is open
    ReadWrite,  // read and write; others may read, nobody else may write
};

// The error() of an open refused because another open file holds a conflicting lock.
constexpr int kLockedError = 16;  // EBUSY

enum class Disposition {
    OpenExisting,  // fail when missing
    CreateAlways,  // create, or empty an existing file
    CreateNew,     // a new file readable by the user alone; fails when anything, a link included,
                   // stands at the name, so that nothing planted there is ever written through
};

// What the system knows of a file.
struct FileInfo {
    uint64_t device = 0;
    uint64_t inode = 0;
    unsigned mode = 0;  // type and permission bits
    uint64_t links = 0;
    unsigned owner = 0;

    bool regular() const { return (mode & 0170000) == 0100000; }
    // The same file (device and inode).
    bool sameFile(const FileInfo& other) const { return device == other.device && inode == other.inode; }
};

// What the system knows of the file at path (links followed); false when there is none.
bool fileInfo(const std::string& path, FileInfo& out);

class File {
public:
    File() = default;
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;

    // Opens path (UTF-8, "\" or "/" separators). False on failure; error() tells why.
    bool open(const std::string& path, Access access, Disposition disposition = Disposition::OpenExisting);
    // The same, but while the file is locked against this access, tries again for up to waitMs
    // milliseconds; then fails with kLockedError.
    bool openWaiting(const std::string& path, Access access, int waitMs,
                     Disposition disposition = Disposition::OpenExisting);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Moves the position (whence 0 start, 1 current, 2 end); the new position or -1.
    int64_t seek(int64_t distance, int whence);
    int64_t position() { return seek(0, 1); }
    // The size in bytes or -1.
    int64_t size();
    // Reads up to count bytes, retrying short reads until the end of the file; bytes read or -1.
    int64_t read(void* buffer, int64_t count);
    // Writes count bytes; bytes written or -1.
    int64_t write(const void* buffer, int64_t count);
    // Shortens or lengthens the file to size bytes.
    bool resize(int64_t size);
    // Forces the written data to the disk.
    bool flush();
    // The open file's device, inode, mode, link count and owner.
    bool info(FileInfo& out);
    // Sets the open file's permission bits.
    bool setMode(unsigned mode);

    // The system error code of the last failed call, 0 when none.
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// True when the file at path exists and may not be written: no write permission for anyone (the
// user marked it read-only), or the system refuses this process write access.
bool fileReadOnly(const std::string& path);

}  // namespace os
