/*
 * Builds archive files on disk for tests. WriteArchive drives libarchive's writer for zip,
 * encrypted zip, 7z and tar with an optional gzip, xz or bzip2 filter. WriteStoredRar assembles a
 * RAR 4 file block by block in a string. WriteDeflateBomb writes a real deflated zip and then
 * rewrites its size fields in place. The anonymous helpers are shared: check turns a failed
 * libarchive status into std::runtime_error, put16 and put32 append little-endian fields, crc32Of
 * supplies the RAR checksums, and readFile and writeFile carry the bomb's bytes through the patch.
 */
#include "ArchiveFixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>

namespace {

// Only statuses below ARCHIVE_WARN, that is failures, throw; warnings pass. The message is what
// followed by libarchive's error text, or "?" when it has none.
void check(archive* a, int status, const char* what) {
    if (status < ARCHIVE_WARN) throw std::runtime_error(std::string(what) + ": " + (archive_error_string(a) ?: "?"));
}

uint32_t crc32Of(const std::string& bytes) {
    // Reflected CRC-32 with the polynomial 0xEDB88320, an all-ones start and an inverted result,
    // the checksum zip and RAR use.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only then, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the low 16 bits low byte first; any higher bits are dropped.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    // Low half, then high half, so all 32 bits also go out little-endian.
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A RAR 4 block: its CRC (the low half of the CRC-32 of the rest) in front.
std::string rarBlock(const std::string& rest) {
    std::string block;
    // Only the low 16 bits of the CRC are kept, written in front of rest.
    put16(block, crc32Of(rest) & 0xFFFF);
    return block + rest;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a path that cannot be opened yields an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Tested after the write, so a failed open and a short write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteArchive(const std::string& path, const std::string& format, const std::vector<ArchiveItem>& items) {
    archive* a = archive_write_new();
    if (format == "zip" || format == "zip-encrypted") {
        check(a, archive_write_set_format_zip(a), "zip");
        if (format == "zip-encrypted") {
            check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"), "encryption");
            check(a, archive_write_set_passphrase(a, "secret"), "passphrase");
        }
    } else if (format == "7z") {
        check(a, archive_write_set_format_7zip(a), "7z");
    } else {
        // Any other format string gives a pax-restricted tar. Only the three names below add a
        // filter, so "tar" or an unknown name stays uncompressed.
        check(a, archive_write_set_format_pax_restricted(a), "tar");
        if (format == "tar.gz") check(a, archive_write_add_filter_gzip(a), "gzip");
        if (format == "tar.xz") check(a, archive_write_add_filter_xz(a), "xz");
        if (format == "tar.bz2") check(a, archive_write_add_filter_bzip2(a), "bzip2");
    }
    check(a, archive_write_open_filename(a, path.c_str()), "open");
    for (const ArchiveItem& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        archive_entry_set_perm(e, 0644);
        // A fixed time makes the entries independent of the clock.
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (item.type) {
        case ArchiveItem::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, static_cast<la_int64_t>(item.bytes.size()));
            break;
        case ArchiveItem::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case ArchiveItem::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, item.target.c_str());
            break;
        // A hard link goes out as a regular entry that names its target, with a size of zero and
        // no data of its own.
        case ArchiveItem::Hardlink:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, item.target.c_str());
            archive_entry_set_size(e, 0);
            break;
        }
        check(a, archive_write_header(a, e), "header");
        // Only non-empty files carry data. A write that returns fewer bytes than asked is routed
        // through check as ARCHIVE_FATAL, so it throws with libarchive's message.
        if (item.type == ArchiveItem::File && !item.bytes.empty() &&
            archive_write_data(a, item.bytes.data(), item.bytes.size()) != static_cast<la_ssize_t>(item.bytes.size()))
            check(a, ARCHIVE_FATAL, "data");
        archive_entry_free(e);
    }
    // Closing finishes the archive and can fail on its own, so it is checked before the handle is
    // freed.
    check(a, archive_write_close(a), "close");
    archive_write_free(a);
}

void WriteStoredRar(const std::string& path, const std::vector<ArchiveItem>& files) {
    // Built from a char pointer, the string stops at the embedded zero and holds six characters;
    // resize(7) adds the seventh as a zero.
    std::string rar = "Rar!\x1a\x07\x00";
    rar.resize(7);
    rar[6] = 0;
    {
        // The 13 counts the whole block: the two CRC bytes that rarBlock adds plus the 11
        // assembled here (1 + 2 + 2 + 2 + 4).
        std::string main;
        main += '\x73';
        put16(main, 0);   // flags
        put16(main, 13);  // header size
        put16(main, 0);
        put32(main, 0);
        rar += rarBlock(main);
    }
    // Only each item's name and bytes are used; type and target are ignored, so every item becomes
    // a stored file.
    for (const ArchiveItem& f : files) {
        std::string h;
        h += '\x74';
        put16(h, 0x8000);  // a long block: the data follows
        // The block has 2 CRC bytes and 30 fixed bytes (1+2+2+4+4+1+4+4+1+1+2+4) before the name,
        // hence 32 plus the name's length: "a.txt" gives 37.
        put16(h, static_cast<uint32_t>(32 + f.name.size()));
        put32(h, static_cast<uint32_t>(f.bytes.size()));  // packed
        put32(h, static_cast<uint32_t>(f.bytes.size()));  // unpacked
        h += '\x02';                                      // made on Windows
        put32(h, crc32Of(f.bytes));
        put32(h, 0x5A210000);  // a DOS date
        h += '\x14';           // version 2.0 to unpack
        h += '\x30';           // stored
        put16(h, static_cast<uint32_t>(f.name.size()));
        put32(h, 0x20);  // archive attribute
        h += f.name;
        // Stored data follows its header unchanged, which is why the packed and unpacked sizes are
        // equal.
        rar += rarBlock(h) + f.bytes;
    }
    std::string end;
    end += '\x7b';
    put16(end, 0x4000);
    // 7 again counts the two CRC bytes plus the five bytes here.
    put16(end, 7);
    rar += rarBlock(end);
    writeFile(path, rar);
}

void WriteDeflateBomb(const std::string& path, const std::string& name, int64_t size, uint32_t declared) {
    archive* a = archive_write_new();
    check(a, archive_write_set_format_zip(a), "zip");
    check(a, archive_write_open_filename(a, path.c_str()), "open");
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, size);
    check(a, archive_write_header(a, e), "header");
    // One MiB of zeros is written over and over, and the last write takes only what is left: for
    // size 2.5 MiB that is 1 MiB, 1 MiB, then 0.5 MiB.
    const std::string zeros(1 << 20, '\0');
    for (int64_t left = size; left > 0; left -= static_cast<int64_t>(zeros.size()))
        archive_write_data(a, zeros.data(), static_cast<size_t>(std::min<int64_t>(left, zeros.size())));
    archive_entry_free(e);
    check(a, archive_write_close(a), "close");
    archive_write_free(a);
    // Every size field that says size now says declared: the local header's, the data
    // descriptor's and the central directory's.
    std::string bytes = readFile(path);
    const auto patch = [&](size_t at) { std::memcpy(&bytes[at], &declared, 4); };
    const uint32_t real = static_cast<uint32_t>(size);
    // Every 4-byte window at any offset whose value equals the low 32 bits of size is overwritten
    // with declared, in host byte order.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        if (v == real) patch(at);
    }
    // Replaces the archive libarchive closed with the patched bytes.
    writeFile(path, bytes);
}
