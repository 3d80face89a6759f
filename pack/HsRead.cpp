// TPackFileQX: reading file entries through the read slots, a block at a time.
#include "pack/HsFormat.h"

#include "platform/Path.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>

using namespace hs;

namespace {

// The block buffers of the last entry closed on this thread, for the next entry opened: reading
// many small entries one after the other then allocates nothing per entry.
struct SpareBlockBuffers {
    std::unique_ptr<uint8_t[]> pack, unpack;
};
thread_local SpareBlockBuffers spareBuffers;

}  // namespace

int32_t TPackFileQX::File_FindFree() const {
    for (int32_t i = 0; i < kHsFileCount; ++i)
        if (!Files[i].InUse) return i;
    return -1;
}

void TPackFileQX::File_CloseAll() {
    for (TPackSlotQX& s : Files)
        s = TPackSlotQX{};
}

TPackSlotQX& TPackFileQX::slot(int32_t number) {
    if (number >= kHsFileCount)
        RaiseQX("Номер файла не может быть более " + std::to_string(kHsFileCount - 1) + ": " +
                std::to_string(number));
    return Files[number];
}

namespace {

// What keeps an entry from being read: "cannot read entry <path> of <file>", then the cause, which
// is the damage found or, with a system error code, the system's words for it.
[[noreturn]] void cannotRead(const WStr& package, WView path, const std::string& cause, int code = 0) {
    RaiseQX("cannot read entry " + diskName(path) + " of " + diskName(package) +
                (cause.empty() ? "" : ": " + cause),
            code);
}

[[noreturn]] void damaged(const WStr& package, const TPackSlotQX& s, const std::string& what) {
    cannotRead(package, s.Path, "damaged data (" + what + ")");
}

std::string blockText(int32_t index) {
    return "block " + std::to_string(index + 1);
}

}  // namespace

int32_t TPackFileQX::File_Open(WView path) {
    if (!Root) raise(u"Package not opened :" + WStr(path));
    const THsEntryQX* e = Root->Entry_FindPath(path);
    if (!e) RaiseQX("no entry " + diskName(path) + " in " + diskName(FileName));
    if (e->Kind == kHsKindFolder) cannotRead(FileName, path, "a folder");
    // Entries not written yet and sizes no int can count are not files to read.
    if (e->Offset == 0) cannotRead(FileName, path, "no data written yet");
    if (e->Size > INT32_MAX)
        cannotRead(FileName, path, "size limit (" + std::to_string(e->Size) + " bytes, 2 GiB or more)");
    if (int64_t{e->Offset} + 4 >= kReach)
        cannotRead(FileName, path, "damaged entry header (data beyond 2 GiB)");
    const int32_t n = File_FindFree();
    if (n < 0) cannotRead(FileName, path, std::to_string(kHsFileCount) + " entries open already");
    TPackSlotQX& s = Files[n];
    s = TPackSlotQX{};
    s.InUse = true;
    s.Path = WStr(path);
    s.Start = s.Pos = int64_t{e->Offset} + 4;
    s.Size = e->Size;
    s.Packed = e->Kind == kHsKindPacked;
    if (s.Packed) {
        // A block and the length word after it; one inflated block.
        s.PackBuf = spareBuffers.pack ? std::move(spareBuffers.pack) : buffer(kHsPackBufSize + 4);
        s.UnpackBuf = spareBuffers.unpack ? std::move(spareBuffers.unpack) : buffer(kHsBlockSize);
        s.Blocks.push_back(s.Start);
    }
    return n;
}

TPackSlotQX& TPackFileQX::openSlot(int32_t number) {
    if (number < 0 || !slot(number).InUse)
        RaiseQX("no entry open as number " + std::to_string(number) + " in " + diskName(FileName));
    return Files[number];
}

int32_t TPackFileQX::File_Size(int32_t number) {
    return static_cast<int32_t>(openSlot(number).Size);
}

bool TPackFileQX::File_Close(int32_t number) {
    if (number < 0) return false;
    TPackSlotQX& s = slot(number);
    if (!s.InUse) return false;
    if (!spareBuffers.pack) spareBuffers.pack = std::move(s.PackBuf);
    if (!spareBuffers.unpack) spareBuffers.unpack = std::move(s.UnpackBuf);
    s = TPackSlotQX{};
    return true;
}

void TPackFileQX::FreeDecompressor::operator()(libdeflate_decompressor* d) const {
    libdeflate_free_decompressor(d);
}

void TPackFileQX::Block_Seek(TPackSlotQX& s, int32_t index, uint32_t& length, int64_t& data) {
    // Walks from the last block whose place is known; a sequential read walks each block once.
    const THsSourceQX from = source();
    size_t k = std::min(static_cast<size_t>(index), s.Blocks.size() - 1);
    for (;;) {
        if (s.AheadIndex == static_cast<int32_t>(k)) {
            length = s.AheadLength;
        } else {
            uint8_t word[4];
            const int64_t got = from.ReadSome(s.Blocks[k], word, 4);
            if (got < 0 && s.Blocks[k] < kReach) cannotRead(FileName, s.Path, {}, Handle.error());
            if (got != 4) damaged(FileName, s, blockText(static_cast<int32_t>(k)) + " cut short");
            length = GetDwordLE(word);
        }
        if (length > static_cast<uint32_t>(kHsPackBufSize))
            damaged(FileName, s,
                    blockText(static_cast<int32_t>(k)) + " of " + std::to_string(length) +
                        " bytes, more than " + std::to_string(kHsPackBufSize));
        if (k + 1 == s.Blocks.size()) s.Blocks.push_back(s.Blocks[k] + 4 + length);
        if (k == static_cast<size_t>(index)) {
            data = s.Blocks[k] + 4;
            return;
        }
        ++k;
    }
}

bool TPackFileQX::Block_Inflate(TPackSlotQX& s, int32_t index, uint8_t* target, int64_t room) {
    uint32_t length = 0;
    int64_t data = 0;
    Block_Seek(s, index, length, data);
    const uint8_t* packed = s.PackBuf.get();
    if (HeldSize_ >= 0) {
        // Inflated straight from the held copy.
        const int64_t size = HeldSize_;
        if (data >= kReach || data + length > size) damaged(FileName, s, blockText(index) + " cut short");
        packed = Held_.get() + data;
        if (data + length + 4 <= size) {
            s.AheadIndex = index + 1;
            s.AheadLength = GetDwordLE(packed + length);
        }
    } else {
        // The next block's length word comes with this block's data, saving a read for the next block.
        const int64_t got = source().ReadSome(data, s.PackBuf.get(), int64_t{length} + 4);
        if (got < 0 && data < kReach) cannotRead(FileName, s.Path, {}, Handle.error());
        if (got < length) damaged(FileName, s, blockText(index) + " cut short");
        if (got == int64_t{length} + 4) {
            s.AheadIndex = index + 1;
            s.AheadLength = GetDwordLE(s.PackBuf.get() + length);
        }
    }
    // One decompressor per thread, shared by every package it reads: a process may hold thousands
    // of packages open.
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> inflater;
    if (!inflater) {
        inflater.reset(libdeflate_alloc_decompressor());
        if (!inflater) throw std::bad_alloc();
    }
    size_t made = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(inflater.get(), packed, length, target, static_cast<size_t>(room), &made);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE && room < kHsBlockSize) return false;
    if (r != LIBDEFLATE_SUCCESS) damaged(FileName, s, blockText(index) + " does not inflate");
    const int64_t content = blockContent(s, index);
    if (static_cast<int64_t>(made) < content)
        damaged(FileName, s,
                blockText(index) + " inflates to " + std::to_string(made) + " bytes, not " +
                    std::to_string(content));
    return true;
}

bool TPackFileQX::File_Read(int32_t number, void* dest, int32_t count) {
    TPackSlotQX& s = openSlot(number);
    if (count < 0) cannotRead(FileName, s.Path, "a count of " + std::to_string(count) + " bytes");
    const int64_t left = int64_t{s.Size} - (s.Pos - s.Start);
    int64_t want = std::min<int64_t>(count, left);
    const bool whole = want == count;  // a read past the end of the entry stops there and fails
    auto* out = static_cast<uint8_t*>(dest);
    if (!s.Packed && want > 0) {
        const int64_t got = source().ReadSome(s.Pos, out, want);
        if (got > 0) s.Pos += got;
        if (got < 0 && s.Pos < kReach) cannotRead(FileName, s.Path, {}, Handle.error());
        if (got != want) damaged(FileName, s, "cut short by the end of the file");
        want = 0;
    }
    while (want > 0) {
        const int64_t off = s.Pos - s.Start;
        const auto index = static_cast<int32_t>(off / kHsBlockSize);
        const int64_t in = off % kHsBlockSize;
        const int64_t take = std::min<int64_t>(want, kHsBlockSize - in);
        if (s.BlockIndex != index) {
            // All the entry's bytes of this block are wanted: inflated straight into the caller's
            // memory, unless the stream holds more than the entry has there.
            if (in == 0 && take == blockContent(s, index) && Block_Inflate(s, index, out, take)) {
                out += take;
                s.Pos += take;
                want -= take;
                continue;
            }
            s.BlockIndex = -1;
            Block_Inflate(s, index, s.UnpackBuf.get(), kHsBlockSize);
            s.BlockIndex = index;
        }
        std::memcpy(out, s.UnpackBuf.get() + in, static_cast<size_t>(take));
        out += take;
        s.Pos += take;
        want -= take;
    }
    if (!whole)
        cannotRead(FileName, s.Path,
                   "read past its end (" + std::to_string(count) + " bytes wanted, " + std::to_string(left) +
                       " left)");
    return true;
}

bool TPackFileQX::File_Exists(WView path) {
    if (Root && Root->File_ExistsPath(path)) return true;
    return !path.empty() && os::fileExists(diskName(path));
}
