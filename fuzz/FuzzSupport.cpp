/*
 * Shared fuzz helpers: Fail stops a run with a message, MemFile gives input bytes a path the file
 * layer can open, EntryBuffer holds entry content with large buffers placed just before a guard
 * page, SplitParts and JoinParts cut and build multi-part inputs, and PackImage builds a package
 * in memory. A PackImage is filled by Add, which grows a tree of folder and file nodes. Bytes then
 * writes the header word and calls put, which writes each folder's table followed by its entries'
 * data, going depth-first into subfolders.
 */
#include "FuzzSupport.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>
#ifdef _WIN32
#include "platform/File.h"
#include "platform/Path.h"
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace fuzz {

void Fail(const char* file, int line, const std::string& what) {
    // Flushed before abort so the message reaches the log of a crashing run.
    std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

#ifdef _WIN32
// Windows has no file in memory with a path: a temporary file stands in, removed at the end.
MemFile::MemFile(const char* name) {
    path_ = os::createUniqueFile(os::tempFolder(), std::string("fuzz-") + name + "-");
    // An empty path means no file could be made.
    if (path_.empty()) {
        std::perror("temporary file");
        std::abort();
    }
}

MemFile::~MemFile() {
    os::deleteFile(path_);
}

const std::string& MemFile::Set(const void* data, size_t size) {
    os::File file;
    // Each Set rewrites the whole file with CreateAlways, so a shorter input leaves none of the
    // previous one.
    if (!file.open(path_, os::Access::ReadWrite, os::Disposition::CreateAlways) ||
        file.write(data, static_cast<int64_t>(size)) != static_cast<int64_t>(size)) {
        std::perror("temporary file write");
        std::abort();
    }
    return path_;
}
#else
MemFile::MemFile(const char* name) {
    fd_ = memfd_create(name, MFD_CLOEXEC);
    if (fd_ < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    // The path through /proc lets code that only opens files by name reach the memfd, while fd_
    // stays open.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() {
    if (fd_ >= 0) close(fd_);
}

const std::string& MemFile::Set(const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    // Truncating first keeps a shorter input from leaving the old tail.
    bool ok = ftruncate(fd_, 0) == 0;
    // pwrite may write less than asked; the loop resumes at the offset reached, e.g. 4,096 of
    // 10,000 bytes, then the remaining 5,904 at offset 4,096. A return of 0 or -1 counts as
    // failure.
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = pwrite(fd_, p + done, size - done, static_cast<off_t>(done));
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    if (!ok) {
        std::perror("memfd write");
        std::abort();
    }
    return path_;
}
#endif

EntryBuffer::EntryBuffer(size_t size) {
#ifndef _WIN32
    constexpr size_t kLarge = size_t{1} << 20;
    if (size >= kLarge) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounded up to whole pages (the name holds bytes, not a count); with 4 KiB pages,
        // 1,048,577 bytes take 1,052,672.
        const size_t pages = (size + page - 1) / page * page;
        mapSize_ = pages + page;
        map_ = mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map_ == MAP_FAILED || mprotect(static_cast<uint8_t*>(map_) + pages, page, PROT_NONE) != 0) {
            std::perror("entry buffer");
            std::abort();
        }
        // The data ends where the guard page begins: in the example it starts at 1,052,672 −
        // 1,048,577 = 4,095, so data_[size] is the guard's first byte.
        data_ = static_cast<uint8_t*>(map_) + (pages - size);
        return;
    }
#endif
    // One byte beyond size, so even size 0 gives a real allocation.
    data_ = new uint8_t[size + 1];
}

EntryBuffer::~EntryBuffer() {
#ifndef _WIN32
    // map_ is set only for large buffers; munmap releases the whole mapping, guard included.
    if (map_ != nullptr) {
        munmap(map_, mapSize_);
        return;
    }
#endif
    delete[] data_;
}

// Views into input, no copies, valid only while input's storage lives. n separators give n + 1
// parts, so an empty input gives one empty part and a separator at either end an empty part there.
std::vector<std::string_view> SplitParts(std::string_view input) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = input.find(kPartSeparator);
        parts.push_back(input.substr(0, at));
        if (at == std::string_view::npos) return parts;
        input.remove_prefix(at + kPartSeparator.size());
    }
}

// The inverse of SplitParts as long as no part holds the separator itself.
std::string JoinParts(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += kPartSeparator;
        out += parts[i];
    }
    return out;
}

std::string Bytes(const void* data, int32_t len) {
    // A null buffer or a length of zero or less gives an empty string.
    if (!data || len <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<size_t>(len));
}

namespace {

constexpr size_t kRecord = 158;
// Names must be shorter than this so at least one zero byte ends them.
constexpr size_t kNameField = 63;
constexpr size_t kBlock = 65536;

// Only ASCII letters change; other code-page bytes compare as they are, so case is ignored for
// ASCII letters only.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

void putU32(std::string& out, size_t at, uint32_t v) {
    // Overwrites 4 bytes in place; out must already reach at + 4.
    SetDwordLE(out.data() + at, v);
}

void addU32(std::string& out, uint32_t v) {
    char b[4];
    SetDwordLE(b, v);
    out.append(b, 4);
}

// The entry data of a file: a length word and the bytes, or the total word and zlib blocks.
std::string fileData(const std::string& bytes, bool packed) {
    std::string out;
    if (!packed) {
        addU32(out, static_cast<uint32_t>(bytes.size()));
        return out + bytes;
    }
    // Placeholder total word, patched at the end.
    addU32(out, 0);
    size_t at = 0;
    // A do-while, so even empty content gets one packed block; 65,537 bytes give blocks of 65,536
    // and 1.
    do {
        const size_t n = std::min(kBlock, bytes.size() - at);
        uLongf len = compressBound(static_cast<uLong>(n));
        std::string block(len, '\0');
        if (compress2(reinterpret_cast<Bytef*>(block.data()), &len,
                      reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uLong>(n), 6) != Z_OK)
            std::abort();
        addU32(out, static_cast<uint32_t>(len));
        out.append(block.data(), len);
        at += n;
    } while (at < bytes.size());
    // The total counts itself: 4 plus, over the blocks, 4 + len each.
    putU32(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

}  // namespace

PackImage::Node* PackImage::child(Node& folder, std::string_view name) {
    const std::string up = upper(name);
    for (Node& n : folder.children)
        if (upper(n.name) == up) return &n;
    return nullptr;
}

bool PackImage::Add(WView path, std::string_view bytes, bool packed) {
    Node* folder = &root_;
    size_t start = 0;
    for (;;) {
        // Either backslash or slash separates; the piece runs from start to the next separator or
        // the end.
        const size_t sep = path.find_first_of(u"\\/", start);
        const std::string name = os::toCodePage(path.substr(start, sep == WView::npos ? WView::npos : sep - start));
        if (name.empty() || name.size() >= kNameField || name.find('\0') != std::string::npos) return false;
        Node* n = child(*folder, name);
        if (sep == WView::npos) {
            // The last name must be new, whether a file or a folder holds it.
            if (n) return false;
            folder->children.push_back({name, false, packed, std::string(bytes), {}});
            return true;
        }
        if (!n) {
            folder->children.push_back({name, true, false, {}, {}});
            // Taken after push_back, so a reallocation of children cannot leave it stale; folders
            // made before a later refusal stay in the tree.
            n = &folder->children.back();
        } else if (!n->folder) {
            // A file on the way blocks the path.
            return false;
        }
        folder = n;
        start = sep + 1;
    }
}

// Writes the folder's table at the end of out, then the content of its entries in order.
void PackImage::put(const Node& folder, std::string& out) {
    const size_t table = out.size();
    // The table is reserved zero-filled at the current end; each record is filled only after its
    // child is written, when its offset and size are known.
    const size_t tableSize = 12 + kRecord * folder.children.size();
    out.resize(table + tableSize, '\0');
    putU32(out, table, static_cast<uint32_t>(tableSize));
    putU32(out, table + 4, static_cast<uint32_t>(folder.children.size()));
    putU32(out, table + 8, kRecord);
    for (size_t i = 0; i < folder.children.size(); ++i) {
        const Node& n = folder.children[i];
        const size_t start = out.size();
        uint32_t packSize = 0, size = 0, kind = 3;
        if (n.folder) {
            // Depth-first: a subfolder's table and all its contents come before the next sibling's
            // data.
            put(n, out);
            // For a folder, the packed size is only its table's size, and kind stays 3.
            packSize = static_cast<uint32_t>(12 + kRecord * n.children.size());
        } else {
            out += fileData(n.bytes, n.packed);
            packSize = static_cast<uint32_t>(out.size() - start);
            size = static_cast<uint32_t>(n.bytes.size());
            kind = n.packed ? 2 : 1;
        }
        // Found by offset, not pointer, since appending data reallocates out.
        const size_t r = table + 12 + kRecord * i;
        putU32(out, r, packSize);
        putU32(out, r + 4, size);
        const std::string up = upper(n.name);
        // Upper-case name at 8 and the name as given at 71; bytes the names leave stay zero, as do
        // 142 to 149 and 154 to 157.
        std::copy(up.begin(), up.end(), out.begin() + static_cast<ptrdiff_t>(r + 8));
        std::copy(n.name.begin(), n.name.end(), out.begin() + static_cast<ptrdiff_t>(r + 8 + kNameField));
        putU32(out, r + 134, kind);
        putU32(out, r + 138, kind);
        // Absolute file offset of the entry's data or, for a folder, of its table.
        putU32(out, r + 150, static_cast<uint32_t>(start));
    }
}

std::string PackImage::Bytes() const {
    std::string out(4, '\0');
    // The leading word 4 is the root table's offset, right after it.
    putU32(out, 0, 4);
    put(root_, out);
    return out;
}

}  // namespace fuzz
