#pragma once
// TBlockParPoolQX: the memory of one parameter tree (its blocks, elements and texts).
//
// Pieces are carved from chunks in size classes of 8 bytes; a piece given back goes on its class's
// free list and serves the next piece of that class. Pieces above the largest class come from the
// system one by one. release() gives back everything at once, which is how a whole tree is freed:
// no walk over its elements. Chunks double in size up to 64 KiB, so a small tree takes little;
// full-size chunks given back are kept for the next tree of the same thread (up to 64 MiB), so that
// reading trees again and again reuses warm memory. Not for use by several threads at once; pieces
// are aligned to 8 bytes at most (std::bad_alloc for more).
#include <cstddef>
#include <memory_resource>

class TBlockParPoolQX final : public std::pmr::memory_resource {
public:
    TBlockParPoolQX() = default;
    ~TBlockParPoolQX() override { release(); }
    TBlockParPoolQX(const TBlockParPoolQX&) = delete;
    TBlockParPoolQX& operator=(const TBlockParPoolQX&) = delete;

    // Frees every piece handed out; the pool stays usable.
    void release() noexcept;

    // Bytes in front of each chunk, and the size chunks grow to: with its head, below the size the
    // system allocator maps pages for.
    static constexpr size_t Header = 32;
    static constexpr size_t LargestChunk = 64 * 1024 - 64;

private:
    static constexpr size_t Granule = 8;
    static constexpr size_t Classes = 64;  // pieces of up to 512 bytes come from chunks
    static constexpr size_t FirstChunk = 2048;

    struct Piece {
        Piece* next;
    };
    // The head of a chunk or of a large piece, in front of its memory; large pieces are linked both
    // ways so that one given back leaves the list at once.
    struct Block {
        Block* prev;
        Block* next;
        size_t size;  // bytes after the head
    };

    Piece* free_[Classes] = {};
    unsigned char* at_ = nullptr;  // the unused rest of the newest chunk
    unsigned char* end_ = nullptr;
    size_t nextChunk_ = FirstChunk;
    Block* chunks_ = nullptr;
    Block* large_ = nullptr;

    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    static Block* newBlock(size_t dataBytes);
    static unsigned char* dataOf(Block* b) { return reinterpret_cast<unsigned char*>(b) + Header; }
    static void freeList(Block* b) noexcept;
    void* carve(size_t size);
};
