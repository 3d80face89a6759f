#pragma once
// The package's disk format as the package's own files share it: the reach of positions, the
// record image, names and paths in the code page, and positioned writes. Not part of the interface.
#include "pack/QX_HsFile.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"

#include <memory>
#include <string>
#include <string_view>

namespace hs {

// Readers of packages hand file positions to the system as signed 32-bit values, so nothing at or
// beyond 2 GiB belongs to a package: no position there is sought, no write reaches past it.
constexpr int64_t kReach = int64_t{1} << 31;
constexpr int64_t kHeaderSize = 12;
constexpr char kSeparators[] = "\\/";

inline int64_t tableBytes(uint32_t count) {
    return kHeaderSize + int64_t{kHsRecordSize} * count;
}

std::string upperAscii(std::string_view s);

// A name field up to its first NUL.
std::string_view fieldView(const char* field);

// The first component of a path and what follows the separator after it.
struct Split {
    std::string_view first;
    std::string_view rest;
};

Split split(std::string_view path);

inline std::string bytesOf(WView text) {
    return os::toCodePage(text);
}
inline WStr wideOf(std::string_view bytes) {
    return os::fromCodePage(bytes);
}
inline std::string diskName(WView path) {
    return os::toUtf8(path);
}

// A failure of a system call carries its error code, which the user sees as the cause.
[[noreturn]] inline void raise(const WStr& message, int code = 0) {
    RaiseQX(WView(message), code);
}

bool seekTo(os::File& f, int64_t pos);
// Writes at the current position, which the caller knows to be pos.
bool writeHere(os::File& f, int64_t pos, const void* buffer, int64_t count);
bool writeAt(os::File& f, int64_t pos, const void* buffer, int64_t count);

// The 158-byte image of a record and back.
void decode(const uint8_t* r, THsEntryQX& e);
void encode(const THsEntryQX& e, uint8_t* r);

inline std::unique_ptr<uint8_t[]> buffer(size_t size) {
    return std::make_unique_for_overwrite<uint8_t[]>(size);
}

}  // namespace hs
