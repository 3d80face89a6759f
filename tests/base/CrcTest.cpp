/*
 * Checks the checksum, the pseudo-random generator and the byte scrambling of one unit: CRC-32
 * over raw bytes and buffer ranges, the generator's exact states, and that scrambling a range
 * twice with one seed restores it.
 */
#include "base/CrcUnit.h"
#include "base/QX_Buf.h"

#include <gtest/gtest.h>

TEST(Crc, CheckValues) {
    // "123456789" is the standard CRC-32 check string; a zero length gives 0 whatever the pointer
    // holds.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("x", 0), 0u);
    TBufQX b;
    b.StrAdd("0123456789abcdefXYZ");
    // The range end is exclusive: bytes 16 up to 19 are "XYZ", and the empty range 16..16 gives 0.
    EXPECT_EQ(b.CrcGet(16, 16), 0u);
    EXPECT_EQ(b.CrcGet(16, 19), Crc32("XYZ", 3));
}

TEST(Crc, GeneratorSequenceAndCheckValue) {
    int32_t state = 1;
    const int32_t states[] = {16807, 282475249, 1622650073, 984943658};
    for (int32_t s : states) {
        // Each state is the previous one times 16807 modulo 2^31−1 (16807 × 16807 = 282475249),
        // and the call returns the new state minus 1.
        EXPECT_EQ(RandPM(state), s - 1);
        EXPECT_EQ(state, s);
    }
    state = 1;
    for (int i = 0; i < 10000; ++i)
        RandPM(state);
    EXPECT_EQ(state, 1043618065);
    state = INT32_MIN;
    RandPM(state);
    // INT32_MIN is −1 modulo 2^31−1, so one step gives −16807 + 2147483647 = 2147466840.
    EXPECT_EQ(state, 2147466840);
}

TEST(Crc, Scramble) {
    TBufQX b;
    for (int i = 0; i < 4; ++i)
        b.ByteAdd(0);
    b.Scramble(1, 0, 4);
    EXPECT_EQ(std::vector<uint8_t>(b.Data, b.Data + 4), (std::vector<uint8_t>{0xA6, 0xF0, 0xD8, 0x29}));

    for (int32_t fixed : {0, 2147483647, -2147483647}) {
        TBufQX z;
        z.StrAdd("abc");
        z.Scramble(fixed, 0, 3);
        EXPECT_EQ(z.Data[0], 'a' ^ 0xFE) << fixed;
        EXPECT_EQ(z.Data[2], 'c' ^ 0xFE) << fixed;
    }

    TBufQX t;
    t.StrAdd("0123456789abcdefquest description");
    const uint32_t before = t.CrcGet();
    for (int32_t seed : {1, -7, 2099999999, INT32_MIN}) {
        t.Scramble(seed, 16, t.Len);
        EXPECT_NE(t.CrcGet(), before);
        t.Scramble(seed, 16, t.Len);
        EXPECT_EQ(t.CrcGet(), before) << seed;
    }
    t.Scramble(5, 10, 10);
    EXPECT_EQ(t.CrcGet(), before);
}
