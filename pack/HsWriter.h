#pragma once
// What saving and compaction share: the compressor and block buffers of one save, the writers of
// file data and of a folder table.
#include "pack/HsFormat.h"

#include <libdeflate.h>

namespace hs {

// Compression level of new blocks: level 6 packs text-like content a quarter smaller than level 1
// and costs nothing noticeable on the small files of a quest; pictures do not shrink at any level.
constexpr int kPackLevel = 6;

}  // namespace hs

// What one save shares: the compressor and the buffers of one block, made once per save.
struct THsFolderQX::Writer {
    struct FreeCompressor {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;
    std::unique_ptr<uint8_t[]> raw = hs::buffer(kHsBlockSize);
    std::unique_ptr<uint8_t[]> packed =
        hs::buffer(8 + kHsPackBufSize);  // total and length words, then the stream
    bool pending = false;                // CompactTo packs files not saved yet instead of refusing them

    libdeflate_compressor* deflater() {
        if (!compressor) {
            compressor.reset(libdeflate_alloc_compressor(hs::kPackLevel));
            if (!compressor) throw std::bad_alloc();
        }
        return compressor.get();
    }
};

namespace hs {

// Packs a disk file as zlib blocks at pos; returns the end of the data and the size stored.
int64_t Data_Pack(os::File& handle, const WStr& source, int64_t pos, uint32_t& stored,
                  THsFolderQX::Writer& w);
// Stores a disk file plainly at pos: its length, then its bytes.
int64_t Data_Store(os::File& handle, const WStr& source, int64_t pos, uint32_t& stored,
                   THsFolderQX::Writer& w);
bool writeTableAt(os::File& handle, int64_t pos, uint32_t tableSize, uint32_t count, uint32_t recordSize,
                  const THsEntryQX* records);

}  // namespace hs
