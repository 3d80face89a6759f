/*
 * Tests the allocation wrappers, where a null pointer or a zero size turns reallocation into
 * allocation or release and a negative size raises, and the little-endian accessors at unaligned
 * addresses.
 */
#include "base/QX_Mem.h"

#include "support/Expect.h"

TEST(Mem, ReAllocCoversReleaseAllocateAndGrow) {
    EXPECT_EQ(ReAllocRQX(nullptr, 0), nullptr);
    auto* p = static_cast<uint8_t*>(ReAllocRQX(nullptr, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i)
        p[i] = static_cast<uint8_t>(i);
    // Growing keeps the first 16 bytes.
    p = static_cast<uint8_t*>(ReAllocRQX(p, 32));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], i);
    EXPECT_EQ(ReAllocRQX(p, 0), nullptr);
}

TEST(Mem, AllocClearAndFailures) {
    auto* p = static_cast<uint8_t*>(AllocClearQX(8));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], 0);
    FreeQX(p);
    EXPECT_ERROR_QX(AllocQX(-1), "AllocQX. size=-1");
    EXPECT_ERROR_QX(AllocClearQX(-5), "AllocClearQX. size=-5");
}

TEST(Mem, LittleEndianAtAnyAddress) {
    uint8_t b[7] = {};
    // b + 1 and b + 5 are unaligned; the low byte 0x44 is stored first.
    SetDwordLE(b + 1, 0x11223344u);
    SetWordLE(b + 5, 0xA1B2);
    EXPECT_EQ(b[1], 0x44);
    EXPECT_EQ(b[4], 0x11);
    EXPECT_EQ(GetDwordLE(b + 1), 0x11223344u);
    EXPECT_EQ(GetWordLE(b + 5), 0xA1B2);
}
