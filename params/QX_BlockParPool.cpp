#include "params/QX_BlockParPool.h"

#include <algorithm>
#include <new>
#include <vector>

// Built with AddressSanitizer, pieces not handed out are poisoned, so that a use after release or
// after a piece went back is reported as it would be for the system allocator.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Full-size chunks given back by the pools of this thread, for the next pools to take. Pools
// outlive it when they belong to static trees, which are destroyed after the thread's own objects:
// once it is gone (closed, a flag that needs no destruction), chunks go straight to the system.
thread_local bool cacheClosed = false;

struct ChunkCache {
    static constexpr size_t Header = TBlockParPoolQX::Header;
    static constexpr size_t LargestChunk = TBlockParPoolQX::LargestChunk;
    static constexpr size_t Limit = 1024;  // 64 MiB
    std::vector<void*> chunks;
    ~ChunkCache() {
        cacheClosed = true;
        for (void* c : chunks) {
            UNPOISON(c, Header + LargestChunk);
            ::operator delete(c);
        }
    }
};
thread_local ChunkCache cache;

}  // namespace

TBlockParPoolQX::Block* TBlockParPoolQX::newBlock(size_t dataBytes) {
    void* memory = nullptr;
    if (dataBytes == LargestChunk && !cacheClosed && !cache.chunks.empty()) {
        memory = cache.chunks.back();
        cache.chunks.pop_back();
    } else {
        memory = ::operator new(Header + dataBytes);
    }
    UNPOISON(memory, Header + dataBytes);
    auto* b = static_cast<Block*>(memory);
    b->prev = b->next = nullptr;
    b->size = dataBytes;
    return b;
}

void TBlockParPoolQX::freeList(Block* b) noexcept {
    while (b) {
        Block* next = b->next;
        if (b->size == LargestChunk && !cacheClosed && cache.chunks.size() < ChunkCache::Limit) {
            try {
                cache.chunks.push_back(b);
                POISON(b, Header + LargestChunk);
                b = next;
                continue;
            } catch (...) {
            }
        }
        UNPOISON(b, Header + b->size);
        ::operator delete(b);
        b = next;
    }
}

void* TBlockParPoolQX::carve(size_t size) {
    if (static_cast<size_t>(end_ - at_) < size) {
        const size_t n = std::max(nextChunk_, size);
        Block* c = newBlock(n);
        c->next = chunks_;
        chunks_ = c;
        at_ = dataOf(c);
        end_ = at_ + n;
        POISON(at_, n);
        nextChunk_ = std::min(nextChunk_ * 2, LargestChunk);
    }
    void* p = at_;
    at_ += size;
    UNPOISON(p, size);
    return p;
}

void* TBlockParPoolQX::do_allocate(size_t bytes, size_t alignment) {
    if (alignment > Granule) throw std::bad_alloc();
    const size_t cls = bytes == 0 ? 0 : (bytes - 1) / Granule;
    if (cls < Classes) {
        if (Piece* p = free_[cls]) {
            UNPOISON(p, (cls + 1) * Granule);
            free_[cls] = p->next;
            return p;
        }
        return carve((cls + 1) * Granule);
    }
    Block* b = newBlock(bytes);
    b->next = large_;
    if (large_) large_->prev = b;
    large_ = b;
    return dataOf(b);
}

void TBlockParPoolQX::do_deallocate(void* p, size_t bytes, size_t) {
    const size_t cls = bytes == 0 ? 0 : (bytes - 1) / Granule;
    if (cls < Classes) {
        auto* piece = static_cast<Piece*>(p);
        piece->next = free_[cls];
        free_[cls] = piece;
        POISON(static_cast<unsigned char*>(p) + sizeof(Piece), (cls + 1) * Granule - sizeof(Piece));
        return;
    }
    Block* b = reinterpret_cast<Block*>(static_cast<unsigned char*>(p) - Header);
    (b->prev ? b->prev->next : large_) = b->next;
    if (b->next) b->next->prev = b->prev;
    ::operator delete(b);
}

void TBlockParPoolQX::release() noexcept {
    freeList(chunks_);
    freeList(large_);
    chunks_ = large_ = nullptr;
    std::fill(std::begin(free_), std::end(free_), nullptr);
    at_ = end_ = nullptr;
    nextChunk_ = FirstChunk;
}
