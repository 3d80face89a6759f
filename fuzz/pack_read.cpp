// The package reader on whole package files: open, walk every folder, and read every file entry
// whole, past its end, and again in pieces. A package that opens must answer its lookups as its
// tree says, and an entry must read the same whole as in pieces, never more than its size.
#include "FuzzSupport.h"

#include "base/QX_Mem.h"
#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::string upperAscii(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Piece sizes for the second read: small ones, ones around the block size, and one beyond it.
constexpr int32_t kPieces[] = {1, 3, 4096, 65535, 2, 65537, 7, 131072};

// Reads count bytes; a failure must come as ErrorQX naming the entry and the package.
bool read(TPackFileQX& pack, int32_t n, void* dest, int32_t count, const std::string& named) {
    try {
        return pack.File_Read(n, dest, count);
    } catch (const ErrorQX& e) {
        FUZZ_CHECK(e.message().starts_with(named), "a read failure does not name its entry and package");
        return false;
    }
}

void readFile(TPackFileQX& pack, const WStr& path, const THsEntryQX& entry) {
    int32_t n = -1;
    try {
        n = pack.File_Open(path);
    } catch (const ErrorQX&) {
        return;  // data the package file cannot reach: refused with a message
    }
    const std::string named =
        "cannot read entry " + os::toUtf8(path) + " of " + os::toUtf8(pack.FileName) + ": ";
    const int32_t size = pack.File_Size(n);
    FUZZ_CHECK(size >= 0 && static_cast<uint32_t>(size) == entry.Size, "File_Size differs from the entry's Size");
    // Left uninitialised, as the program's buffers are: an entry that declares more than it holds
    // then costs address space, not memory.
    fuzz::EntryBuffer whole(static_cast<size_t>(size));
    const bool wholeOk = read(pack, n, whole.data(), size, named);
    if (wholeOk) {
        uint8_t extra = 0;
        FUZZ_CHECK(!read(pack, n, &extra, 1, named), "a read past the entry's size succeeded");
    }
    pack.File_Close(n);

    int32_t m = -1;
    try {
        m = pack.File_Open(path);
    } catch (const ErrorQX&) {
    }
    FUZZ_CHECK(m >= 0, "an entry that opened once does not open again");
    fuzz::EntryBuffer pieces(static_cast<size_t>(size));
    bool piecesOk = true;
    for (int32_t at = 0, k = 0; at < size && piecesOk; ++k) {
        const int32_t count = std::min(kPieces[k % std::size(kPieces)], size - at);
        piecesOk = read(pack, m, pieces.data() + at, count, named);
        at += count;
    }
    pack.File_Close(m);
    FUZZ_CHECK(piecesOk == wholeOk, "reading in pieces and reading whole disagree on success");
    if (wholeOk && size > 0)
        FUZZ_CHECK(std::memcmp(whole.data(), pieces.data(), static_cast<size_t>(size)) == 0,
                   "reading in pieces and reading whole give different bytes");
}

void walk(TPackFileQX& pack, THsFolderQX& folder, const WStr& prefix) {
    for (uint32_t i = 0; i < folder.Count; ++i) {
        THsEntryQX* e = folder.Entry_Get(static_cast<int32_t>(i));
        FUZZ_CHECK(e != nullptr, "Entry_Get fails below Count");
        if (e->Free != 0) continue;
        const WStr name = e->Name_Get();
        const WStr path = prefix + name;
        // Lookups go by the upper-case field; an entry whose name does not turn into it (a damaged
        // record) or does not survive the code page is found by no name, and neither is what is
        // below it.
        const std::string_view bytes = e->Name_Bytes();
        if (name.empty() || name.find_first_of(u"\\/") != WStr::npos || os::toCodePage(name) != bytes ||
            upperAscii(bytes) != std::string_view(e->NameUp, strnlen(e->NameUp, kHsNameField)))
            continue;
        // Lookups find the first live entry of a name; an earlier one of the same name hides this one.
        const THsEntryQX* found = folder.Entry_Find(name);
        FUZZ_CHECK(found != nullptr, "a live entry is not found by its own name");
        if (found != e) continue;
        FUZZ_CHECK(pack.Root->Entry_FindPath(path) == e, "the entry is not found by its path");
        FUZZ_CHECK(pack.Root->File_ExistsPath(path) == (e->Kind != kHsKindFolder), "File_ExistsPath disagrees with Kind");
        if (e->Kind == kHsKindFolder) {
            THsFolderQX* sub = folder.Link_Get(e);
            FUZZ_CHECK(sub != nullptr, "a live folder entry has no folder");
            FUZZ_CHECK(pack.Root->Folder_FindPath(path) == sub, "Folder_FindPath misses the folder");
            walk(pack, *sub, path + u"\\");
        } else {
            FUZZ_CHECK(pack.Root->Folder_FindPath(path) == nullptr, "Folder_FindPath gives a folder for a file");
            readFile(pack, path, *e);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemFile file("package");
    file.Set(data, size);
    TPackFileQX pack;
    try {
        if (!pack.Open(file.WidePath())) return 0;
    } catch (const ErrorQX&) {
        return 0;
    } catch (const AbortQX&) {
        return 0;
    }
    FUZZ_CHECK(pack.Root != nullptr, "an open package has no root");
    walk(pack, *pack.Root, u"");
    return 0;
}
