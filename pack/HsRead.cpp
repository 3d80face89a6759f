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

int32_t TPackFileQX::File_Open(WView path) {
    const int32_t n = File_FindFree();
    if (n < 0) return -1;
    if (!Root) raise(u"Package not opened :" + WStr(path));
    const THsEntryQX* e = Root->Entry_FindPath(path);
    // Folders, entries not written yet and sizes no int can count are not files to read.
    if (!e || e->Kind == kHsKindFolder || e->Offset == 0 || e->Size > INT32_MAX) return -1;
    TPackSlotQX& s = Files[n];
    s = TPackSlotQX{};
    s.InUse = true;
    s.Start = s.Pos = int64_t{e->Offset} + 4;
    s.Size = e->Size;
    s.Packed = e->Kind == kHsKindPacked;
    if (s.Packed) {
        // A block and the length word after it; one inflated block.
        s.PackBuf = spareBuffers.pack ? std::move(spareBuffers.pack) : buffer(kHsPackBufSize + 4);
        s.UnpackBuf = spareBuffers.unpack ? std::move(spareBuffers.unpack) : buffer(kHsBlockSize);
        s.Blocks.push_back(s.Start);
    }
    if (s.Start >= kReach) {
        s = TPackSlotQX{};
        raise(u"Сбой в пакетном файле :" + FileName + u":" + WStr(path));
    }
    return n;
}

int32_t TPackFileQX::File_Size(int32_t number) {
    if (number < 0) return -1;
    const TPackSlotQX& s = slot(number);
    return s.InUse ? static_cast<int32_t>(s.Size) : -1;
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

bool TPackFileQX::Block_Seek(TPackSlotQX& s, int32_t index, uint32_t& length, int64_t& data) {
    // Walks from the last block whose place is known; a sequential read walks each block once.
    const THsSourceQX from = source();
    size_t k = std::min(static_cast<size_t>(index), s.Blocks.size() - 1);
    for (;;) {
        if (s.AheadIndex == static_cast<int32_t>(k)) {
            length = s.AheadLength;
        } else {
            uint8_t word[4];
            if (!from.ReadAt(s.Blocks[k], word, 4)) return false;
            length = GetDwordLE(word);
        }
        if (length > static_cast<uint32_t>(kHsPackBufSize)) return false;
        if (k + 1 == s.Blocks.size()) s.Blocks.push_back(s.Blocks[k] + 4 + length);
        if (k == static_cast<size_t>(index)) {
            data = s.Blocks[k] + 4;
            return true;
        }
        ++k;
    }
}

TPackFileQX::Inflated TPackFileQX::Block_Inflate(TPackSlotQX& s, int32_t index, uint8_t* target,
                                                 int64_t room) {
    uint32_t length = 0;
    int64_t data = 0;
    if (!Block_Seek(s, index, length, data)) return Inflated::Failed;
    const uint8_t* packed = s.PackBuf.get();
    if (HeldSize_ >= 0) {
        // Inflated straight from the held copy.
        const int64_t size = HeldSize_;
        if (data >= kReach || data + length > size) return Inflated::Failed;
        packed = Held_.get() + data;
        if (data + length + 4 <= size) {
            s.AheadIndex = index + 1;
            s.AheadLength = GetDwordLE(packed + length);
        }
    } else {
        // The next block's length word comes with this block's data, saving a read for the next block.
        const int64_t got = source().ReadSome(data, s.PackBuf.get(), int64_t{length} + 4);
        if (got < length) return Inflated::Failed;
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
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE && room < kHsBlockSize) return Inflated::NoRoom;
    return r == LIBDEFLATE_SUCCESS && static_cast<int64_t>(made) >= blockContent(s, index) ? Inflated::Done
                                                                                           : Inflated::Failed;
}

bool TPackFileQX::File_Read(int32_t number, void* dest, int32_t count) {
    if (number < 0) return false;
    TPackSlotQX& s = slot(number);
    if (!s.InUse || count < 0) return false;
    const int64_t left = int64_t{s.Size} - (s.Pos - s.Start);
    int64_t want = std::min<int64_t>(count, left);
    const bool whole = want == count;  // a read past the end of the entry stops there and fails
    auto* out = static_cast<uint8_t*>(dest);
    if (!s.Packed) {
        if (want <= 0) return whole;
        const int64_t got = source().ReadSome(s.Pos, out, want);
        if (got > 0) s.Pos += got;
        return got == want && whole;
    }
    while (want > 0) {
        const int64_t off = s.Pos - s.Start;
        const auto index = static_cast<int32_t>(off / kHsBlockSize);
        const int64_t in = off % kHsBlockSize;
        const int64_t take = std::min<int64_t>(want, kHsBlockSize - in);
        if (s.BlockIndex != index) {
            if (in == 0 && take == blockContent(s, index)) {
                // All the entry's bytes of this block are wanted: inflated straight into the
                // caller's memory, unless the stream holds more than the entry has there.
                const Inflated r = Block_Inflate(s, index, out, take);
                if (r == Inflated::Failed) return false;
                if (r == Inflated::Done) {
                    out += take;
                    s.Pos += take;
                    want -= take;
                    continue;
                }
            }
            s.BlockIndex = -1;
            if (Block_Inflate(s, index, s.UnpackBuf.get(), kHsBlockSize) != Inflated::Done) return false;
            s.BlockIndex = index;
        }
        std::memcpy(out, s.UnpackBuf.get() + in, static_cast<size_t>(take));
        out += take;
        s.Pos += take;
        want -= take;
    }
    return whole;
}

bool TPackFileQX::File_Exists(WView path) {
    if (Root && Root->File_ExistsPath(path)) return true;
    return !path.empty() && os::fileExists(diskName(path));
}
