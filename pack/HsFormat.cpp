/*
 * Helpers shared by the package code: ASCII-only upper-casing, bounded views of fixed name fields,
 * splitting paths at either separator, seeks and writes held below kReach, and the record image.
 * decode and encode write and read every field at the same offset, so a record read and written
 * back keeps its bytes.
 */
#include "pack/HsFormat.h"

#include <cstring>

namespace hs {

std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string_view fieldView(const char* field) {
    size_t n = 0;
    // A field with no NUL gives all kHsNameField bytes.
    while (n < kHsNameField && field[n])
        ++n;
    return {field, n};
}

Split split(std::string_view path) {
    // Either separator splits: "A/B\C" gives "A" and "B\C". A trailing separator leaves an empty
    // rest, so "A\" is treated like "A".
    const size_t at = path.find_first_of(kSeparators);
    if (at == std::string_view::npos) return {path, {}};
    return {path.substr(0, at), path.substr(at + 1)};
}

bool seekTo(os::File& f, int64_t pos) {
    return pos >= 0 && pos < kReach && f.seek(pos, 0) == pos;
}

bool writeHere(os::File& f, int64_t pos, const void* buffer, int64_t count) {
    // Writes may end exactly at kReach: at kReach - 4, a count of 4 passes and a count of 5 fails.
    return pos + count <= kReach && f.write(buffer, count) == count;
}

bool writeAt(os::File& f, int64_t pos, const void* buffer, int64_t count) {
    return seekTo(f, pos) && writeHere(f, pos, buffer, count);
}

void decode(const uint8_t* r, THsEntryQX& e) {
    e.PackSize = GetDwordLE(r);
    e.Size = GetDwordLE(r + 4);
    std::memcpy(e.NameUp, r + 8, kHsNameField);
    std::memcpy(e.Name, r + 71, kHsNameField);
    e.Kind = GetDwordLE(r + 134);
    e.KindNext = GetDwordLE(r + 138);
    e.Free = GetDwordLE(r + 142);
    e.Reserved = GetDwordLE(r + 146);
    e.Offset = GetDwordLE(r + 150);
    e.Link = GetDwordLE(r + 154);
}

void encode(const THsEntryQX& e, uint8_t* r) {
    SetDwordLE(r, e.PackSize);
    SetDwordLE(r + 4, e.Size);
    std::memcpy(r + 8, e.NameUp, kHsNameField);
    std::memcpy(r + 71, e.Name, kHsNameField);
    SetDwordLE(r + 134, e.Kind);
    SetDwordLE(r + 138, e.KindNext);
    SetDwordLE(r + 142, e.Free);
    SetDwordLE(r + 146, e.Reserved);
    SetDwordLE(r + 150, e.Offset);
    SetDwordLE(r + 154, e.Link);
}

}  // namespace hs
