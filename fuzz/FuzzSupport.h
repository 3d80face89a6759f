#pragma once
// What the fuzz targets share: the check that stops a run, a file held in memory that the file
// layer opens by path, input split into parts, and a package image built in memory.
//
// Each target defines LLVMFuzzerTestOneInput. Built with -DTOLVARIN_FUZZ=ON it is linked to libFuzzer;
// in the ordinary build the same code is linked to Replay.cpp, which feeds it the seed and find files.
#include "base/QX_Str.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Stops the run with a message: the input broke an invariant. libFuzzer keeps it as a crash.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

#define FUZZ_CHECK(cond, what)                                         \
    do {                                                               \
        if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, (what));         \
    } while (0)

// Marks a target's own check that walks big data (every pixel of a picture) as no code to cover:
// libFuzzer's tracing of its comparisons would cost more than the program's own work.
#if defined(__clang__)
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NO_COVERAGE
#endif

// A file in memory (memfd) with a path, "/proc/self/fd/N", that opens it like a disk file (on Windows
// a temporary file). One per target, kept for the whole run; Set replaces its content.
class MemFile {
public:
    explicit MemFile(const char* name);
    ~MemFile();
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Replaces the content and returns the path.
    const std::string& Set(const void* data, size_t size);
    const std::string& Set(std::string_view bytes) { return Set(bytes.data(), bytes.size()); }
    const std::string& Path() const { return path_; }
    WStr WidePath() const { return WStr(path_.begin(), path_.end()); }

private:
    int fd_ = -1;
    std::string path_;
};

// A buffer for an entry's content, which may declare up to 2 GiB. Large buffers come from the system
// (mmap) and cost only the pages written: the sanitizer's allocator would clear shadow memory for
// the whole declared size at each allocation and release, seconds per input. They end exactly at a
// page that may not be touched, so a write past the end still stops the run. Small buffers, and
// every buffer on Windows, come from new[] and keep the sanitizer's checks on both sides.
class EntryBuffer {
public:
    explicit EntryBuffer(size_t size);
    ~EntryBuffer();
    EntryBuffer(const EntryBuffer&) = delete;
    EntryBuffer& operator=(const EntryBuffer&) = delete;
    uint8_t* data() { return data_; }

private:
    uint8_t* data_ = nullptr;
    void* map_ = nullptr;  // the mapping of a large buffer, its guard page included
    size_t mapSize_ = 0;
};

// The parts of an input joined by kPartSeparator (a dictionary entry of the multi-part targets).
inline constexpr std::string_view kPartSeparator{"\0TLV-PART\0", 10};
std::vector<std::string_view> SplitParts(std::string_view input);
std::string JoinParts(const std::vector<std::string>& parts);

// A package built in memory in the package format: folders as they are needed, file entries plain
// or packed (zlib blocks of 64 KiB), tables and data laid out as a compacted package lays them out.
class PackImage {
public:
    // Adds the file at path ("\" separated). False when a name on the way is empty, 63 bytes or
    // longer in the code page, or already taken (letter case ignored as the package ignores it).
    bool Add(WView path, std::string_view bytes, bool packed);
    // The package file.
    std::string Bytes() const;

private:
    struct Node {
        std::string name;  // code-page bytes
        bool folder = false;
        bool packed = false;
        std::string bytes;
        std::vector<Node> children;
    };
    Node root_{"", true, false, {}, {}};

    static Node* child(Node& folder, std::string_view name);
    static void put(const Node& folder, std::string& out);
};

// The bytes of a buffer-like object as a string, for comparisons.
std::string Bytes(const void* data, int32_t len);

}  // namespace fuzz
