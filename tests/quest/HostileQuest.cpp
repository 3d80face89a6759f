/*
 * Builds, in memory, a quest package of the form the quest code reads, filled with what a
 * HostileQuest asks for. That is logic as real bytes or as a count of zero bytes, pictures either
 * way, links and image lines. A Node tree is filled from backslash paths by add. writeNode then
 * writes it bottom up: each folder's subfolders, then its files' data, then its own table. The
 * root table's offset is written into the first four bytes at the end. questinfo.txt is made last,
 * from text that carries the CRC of the logic entry.
 */
#include "HostileQuest.h"

#include "base/CrcUnit.h"
#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "quest/Quest.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <zlib.h>

const char* const kHostileId = "0123456789abcdef0123456789abcdef";

namespace {

// Data is cut into blocks of this many bytes, and each block is compressed on its own.
constexpr uint32_t kBlock = 65536;

void put32(std::string& out, uint32_t v) {
    char b[4];
    SetDwordLE(b, v);
    out.append(b, 4);
}

// compressBound is the largest output zlib can produce, and the string is cut back to what
// compress2 actually wrote.
std::string zlibBlock(const char* data, size_t size) {
    uLongf length = compressBound(static_cast<uLong>(size));
    std::string packed(length, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(data),
              static_cast<uLong>(size), 6);
    packed.resize(length);
    return packed;
}

// The stored form of a packed entry (blocks only) for bytes, or for zeros zero bytes.
std::string packedBlocks(const std::string& bytes, int64_t zeros) {
    std::string out;
    auto block = [&out](const std::string& z) {
        put32(out, static_cast<uint32_t>(z.size()));
        out += z;
    };
    if (zeros == 0) {
        size_t at = 0;
        do {
            const size_t n = std::min<size_t>(kBlock, bytes.size() - at);
            block(zlibBlock(bytes.data() + at, n));
            at += n;
        } while (at < bytes.size());
        return out;
    }
    // The zero bytes are never held whole. For 150000 zeros the blocks are 65536, 65536 and 18928
    // bytes of zeros, and the first two reuse the one compressed full block.
    const std::string none(kBlock, '\0');
    const std::string whole = zlibBlock(none.data(), kBlock);
    for (int64_t left = zeros; left > 0; left -= kBlock)
        block(left >= kBlock ? whole : zlibBlock(none.data(), static_cast<size_t>(left)));
    return out;
}

// The zlib CRC of size zero bytes, fed 64 KiB at a time, so a huge count needs no buffer of that
// size.
uint32_t zeroCrc(int64_t size) {
    const std::string none(kBlock, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (int64_t left = size; left > 0; left -= kBlock)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(none.data()),
                    static_cast<uInt>(std::min<int64_t>(left, kBlock)));
    return static_cast<uint32_t>(crc);
}

struct Node {
    std::map<std::string, std::unique_ptr<Node>> folders;
    // Maps keep names sorted, so tables list folders and then files in name order. A path added
    // twice keeps its last content.
    std::map<std::string, std::pair<std::string, int64_t>> files;  // bytes, or zero count
};

// For "data\PQI\id\a.jpg", three folders are made or found and a.jpg is put in the last one.
void add(Node& root, const std::string& path, std::string bytes, int64_t zeros) {
    Node* node = &root;
    size_t at = 0;
    for (size_t sep; (sep = path.find('\\', at)) != std::string::npos; at = sep + 1) {
        auto& sub = node->folders[path.substr(at, sep - at)];
        if (!sub) sub = std::make_unique<Node>();
        node = sub.get();
    }
    node->files[path.substr(at)] = {std::move(bytes), zeros};
}

// One table record is 158 bytes: two 4-byte sizes, the name upper-cased (ASCII only) and as given,
// each cut or padded to 63 bytes, then six 4-byte values.
void record(std::string& out, const std::string& name, uint32_t packSize, uint32_t size, uint32_t kind,
            uint32_t offset) {
    put32(out, packSize);
    put32(out, size);
    std::string up = name;
    for (char& c : up)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    up.resize(63, '\0');
    std::string plain = name;
    plain.resize(63, '\0');
    out += up;
    out += plain;
    for (uint32_t v : {kind, kind, 0u, 0u, offset, 0u})
        put32(out, v);
}

// Writes the node's files and subfolders, then its table; returns the table's offset and size.
std::pair<uint32_t, uint32_t> writeNode(std::string& out, const Node& node) {
    std::string records;
    uint32_t count = 0;
    for (const auto& [name, sub] : node.folders) {
        const auto [offset, size] = writeNode(out, *sub);
        // A folder's record carries its table's size as the packed size, 0 as the size, kind 3 and
        // the table's offset.
        record(records, name, size, 0, 3, offset);
        ++count;
    }
    for (const auto& [name, content] : node.files) {
        const std::string blocks = packedBlocks(content.first, content.second);
        const auto offset = static_cast<uint32_t>(out.size());
        // The stored entry starts with its own total length, those 4 bytes included.
        const auto total = static_cast<uint32_t>(4 + blocks.size());
        put32(out, total);
        out += blocks;
        // The unpacked size is the zero count when one is set, otherwise the byte count.
        const int64_t size = content.second ? content.second : static_cast<int64_t>(content.first.size());
        record(records, name, total, static_cast<uint32_t>(size), 2, offset);
        ++count;
    }
    const auto offset = static_cast<uint32_t>(out.size());
    // 12 bytes of header, made of size, count and record size, plus 158 per record: two entries
    // give 328.
    const uint32_t tableSize = 12 + 158 * count;
    put32(out, tableSize);
    put32(out, count);
    put32(out, 158);
    out += records;
    return {offset, tableSize};
}

}  // namespace

std::string HostilePackage(const HostileQuest& q) {
    const std::string id = kHostileId;
    Node root;
    uint32_t logicCrc = 0;
    // A zero count takes the place of logic bytes. With neither set, no logic entry is written and
    // the CRC stays 0.
    if (q.logicZeros > 0) {
        add(root, "data\\PQuest\\" + id + ".qm", {}, q.logicZeros);
        logicCrc = zeroCrc(q.logicZeros);
    } else if (!q.logic.empty()) {
        add(root, "data\\PQuest\\" + id + ".qm", q.logic, 0);
        logicCrc = Crc32(q.logic.data(), static_cast<int32_t>(q.logic.size()));
    }
    for (const auto& [name, bytes] : q.pictures)
        add(root, "data\\PQI\\" + id + "\\" + name + ".jpg", bytes, 0);
    for (const auto& [name, zeros] : q.zeroPictures)
        add(root, "data\\PQI\\" + id + "\\" + name + ".jpg", {}, zeros);

    std::string text =
        "Id=" + id + "\r\nName=" + q.name + "\r\nItemOwner=None\r\nItemCost=Small\r\nItemSize=1\r\n";
    if (!q.links.empty()) {
        text += "Links {\r\n";
        for (const auto& [key, line] : q.links)
            text += key + "=" + line + "\r\n";
        text += "}\r\n";
    }
    if (!q.images.empty()) {
        text += "Images {\r\n";
        for (size_t i = 0; i < q.images.size(); ++i)
            text += os::toUtf8(IntToStrQX(static_cast<int32_t>(i), 6)) + "=" + q.images[i] + "\r\n";
        text += "}\r\n";
    }
    // The text is made into UTF-16 after a byte-order mark and packed together with the logic CRC.
    TBufQX wide, info;
    wide.WordAdd(0xFEFF);
    wide.WStrAdd(os::fromUtf8(text));
    QuestInfoPack(info, wide, logicCrc, 12345);
    add(root, "questinfo.txt",
        std::string(reinterpret_cast<const char*>(info.Data), static_cast<size_t>(info.Len)), 0);

    // Four placeholder bytes are overwritten with the root table's offset once every node is
    // written.
    std::string out(4, '\0');
    const uint32_t rootOffset = writeNode(out, root).first;
    SetDwordLE(out.data(), rootOffset);
    return out;
}

void WriteHostileQuest(const std::string& file, const HostileQuest& quest) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << HostilePackage(quest);
}
