#pragma once
// Helpers for package tests: byte-level access to package files and a builder for packages made
// by hand, so that readers can be tried on layouts and damage the writer never produces.
#include "base/QX_Mem.h"
#include "base/QX_Str.h"
#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace packtest {

inline WStr W(const std::string& utf8) {
    return os::fromUtf8(utf8);
}
// Code-page bytes of a UTF-8 text (names as stored inside a package).
inline std::string CP(const std::string& utf8) {
    return os::toCodePage(os::fromUtf8(utf8));
}

// Names as the tests' own models of a package compare them: ASCII a-z folded to upper case.
inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

inline uint32_t u32(const std::string& bytes, size_t at) {
    return GetDwordLE(bytes.data() + at);
}

inline std::string le32(uint32_t v) {
    std::string s(4, '\0');
    SetDwordLE(s.data(), v);
    return s;
}

inline void put32(std::string& bytes, size_t at, uint32_t v) {
    SetDwordLE(bytes.data() + at, v);
}

// Fields of the entry record at index i of the table at offset t.
struct RecordView {
    const std::string& file;
    size_t at;
    uint32_t PackSize() const { return u32(file, at); }
    uint32_t Size() const { return u32(file, at + 4); }
    std::string NameUp() const { return std::string(file.c_str() + at + 8); }
    std::string Name() const { return std::string(file.c_str() + at + 71); }
    uint32_t Kind() const { return u32(file, at + 134); }
    uint32_t KindNext() const { return u32(file, at + 138); }
    uint32_t Free() const { return u32(file, at + 142); }
    uint32_t Reserved() const { return u32(file, at + 146); }
    uint32_t Offset() const { return u32(file, at + 150); }
    uint32_t Link() const { return u32(file, at + 154); }
    std::string Raw() const { return file.substr(at, 158); }
};
inline RecordView recordAt(const std::string& file, size_t table, size_t i) {
    return {file, table + 12 + 158 * i};
}

// One entry record; names are code-page bytes.
inline std::string record(const std::string& name, uint32_t kind, uint32_t offset, uint32_t packSize,
                          uint32_t size, uint32_t free = 0, uint32_t reserved = 0, uint32_t link = 0) {
    std::string r(158, '\0');
    put32(r, 0, packSize);
    put32(r, 4, size);
    for (size_t i = 0; i < name.size() && i < 63; ++i) {
        char c = name[i];
        r[8 + i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        r[71 + i] = c;
    }
    put32(r, 134, kind);
    put32(r, 138, kind + 7);  // a stale second kind word: readers must take Kind
    put32(r, 142, free);
    put32(r, 146, reserved);
    put32(r, 150, offset);
    put32(r, 154, link);
    return r;
}

inline std::string table(const std::vector<std::string>& records, uint32_t recordSize = 158) {
    std::string t = le32(static_cast<uint32_t>(12 + 158 * records.size())) +
                    le32(static_cast<uint32_t>(records.size())) + le32(recordSize);
    for (const auto& r : records)
        t += r;
    return t;
}

inline std::string zlibStream(const std::string& bytes, int level = 6) {
    std::string out(compressBound(static_cast<uLong>(bytes.size())), '\0');
    uLongf n = static_cast<uLongf>(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), level);
    out.resize(n);
    return out;
}

inline std::string inflate(const std::string& stream, size_t capacity) {
    std::string out(capacity, '\0');
    uLongf n = static_cast<uLongf>(capacity);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(stream.data()),
                   static_cast<uLong>(stream.size())) != Z_OK)
        return "<inflate failed>";
    out.resize(n);
    return out;
}

// Packed entry data: total word, then one zlib block per 65,536 bytes.
inline std::string packedData(const std::string& content) {
    std::string blocks;
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65536, content.size() - at);
        const std::string z = zlibStream(content.substr(at, n));
        blocks += le32(static_cast<uint32_t>(z.size())) + z;
        at += n;
    } while (at < content.size());
    return le32(static_cast<uint32_t>(4 + blocks.size())) + blocks;
}

inline std::string plainData(const std::string& content) {
    return le32(static_cast<uint32_t>(content.size())) + content;
}

// The blocks of the packed entry whose data starts at offset: their stored lengths.
inline std::vector<uint32_t> blockLengths(const std::string& file, size_t offset) {
    std::vector<uint32_t> lengths;
    const uint32_t total = u32(file, offset);
    for (size_t at = offset + 4; at < offset + total; at += 4 + lengths.back())
        lengths.push_back(u32(file, at));
    return lengths;
}

// The whole content of a package entry read through the package, "<absent>" when there is no such
// file (or it has no data yet) and "<read failed>" when it cannot be read.
inline std::string readAll(TPackFileQX& pack, const WStr& path) {
    int32_t n = -1;
    try {
        n = pack.File_Open(path);
    } catch (const ErrorQX&) {
        if (!pack.Root) throw;
        return "<absent>";
    }
    std::string out(static_cast<size_t>(pack.File_Size(n)), '\0');
    bool ok = true;
    try {
        pack.File_Read(n, out.data(), static_cast<int32_t>(out.size()));
    } catch (const ErrorQX&) {
        ok = false;
    }
    pack.File_Close(n);
    return ok ? out : "<read failed>";
}

// Bytes that compress well (patterned) or not at all (random).
inline std::string content(size_t size, uint32_t seed, bool random) {
    std::string s(size, '\0');
    std::mt19937 g(seed);
    if (random) {
        for (char& c : s)
            c = static_cast<char>(g());
    } else {
        for (size_t i = 0; i < size; ++i)
            s[i] = static_cast<char>("Tolvarin package "[i % 17] + (i / 4096) % 3);
    }
    return s;
}

}  // namespace packtest
