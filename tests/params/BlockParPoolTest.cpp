// The memory pool of parameter trees: pieces never overlap, pieces given back serve again, large
// pieces and release() give everything back. (The ASan copy of these tests sees poisoned pieces.)
#include "params/QX_BlockPar.h"
#include "params/QX_BlockParPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <vector>

namespace {

struct Held {
    unsigned char* p;
    size_t size;
    unsigned char mark;
};

void expectIntact(const std::vector<Held>& held) {
    for (const Held& h : held)
        for (size_t i = 0; i < h.size; ++i)
            ASSERT_EQ(h.p[i], h.mark) << h.size;
}

}  // namespace

TEST(BlockParPool, PiecesOfEverySizeKeepTheirBytes) {
    const size_t sizes[] = {0, 1, 7, 8, 9, 16, 100, 511, 512, 513, 4096, 70000};
    std::mt19937 g(1);
    TBlockParPoolQX pool;
    for (int round = 0; round < 3; ++round) {
        std::vector<Held> held;
        for (int i = 0; i < 3000; ++i) {
            const size_t size = sizes[g() % std::size(sizes)];
            const size_t alignment = size % 2 ? 1 : 8;
            auto* p = static_cast<unsigned char*>(pool.allocate(size, alignment));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            const auto mark = static_cast<unsigned char>(g());
            std::memset(p, mark, size);
            held.push_back({p, size, mark});
            if (g() % 3 == 0) {  // give one back at random; its memory serves a later piece
                const size_t k = g() % held.size();
                pool.deallocate(held[k].p, held[k].size, held[k].size % 2 ? 1 : 8);
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        expectIntact(held);
        if (round == 1) {
            for (const Held& h : held)
                pool.deallocate(h.p, h.size, h.size % 2 ? 1 : 8);
        } else {
            pool.release();  // the rest goes back at once
        }
    }
    EXPECT_THROW((void)pool.allocate(64, 16), std::bad_alloc);
}

TEST(BlockParPool, PiecesGivenBackServeTheirSizeAgain) {
    TBlockParPoolQX pool;
    void* a = pool.allocate(40, 8);
    void* b = pool.allocate(40, 8);
    EXPECT_NE(a, b);
    pool.deallocate(a, 40, 8);
    EXPECT_EQ(pool.allocate(33, 8), a);  // the same class of 40 bytes
    void* big = pool.allocate(100000, 8);
    pool.deallocate(big, 100000, 8);
    pool.deallocate(b, 40, 8);
}

// A static tree is destroyed after the objects of the main thread, the pools' cache of chunks
// among them: giving its memory back then must not touch the cache.
TEST(BlockParPool, AStaticTreeGoesCleanlyAtExit) {
    EXPECT_EXIT(
        {
            static TBlockParQX tree(true);
            for (int i = 0; i < 20000; ++i)
                tree.Par_Add(u"name" + WStr(1, static_cast<char16_t>(u'a' + i % 26)), u"a value long enough");
            {
                TBlockParQX other(true);  // fills the cache with full-size chunks
                for (int i = 0; i < 20000; ++i)
                    other.Par_Add(u"x", u"another value long enough");
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
