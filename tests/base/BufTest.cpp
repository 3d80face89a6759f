/*
 * Tests TBufQX, a growable byte buffer with Len, Capacity and a read Pointer. Bounds checks throw
 * ErrorQX with the failing values in the text and change nothing. Growth keeps a reserve of 256
 * bytes. Typed values are stored least significant byte first. Line reads split 8-bit and UTF-16
 * text. The buffer loads from and saves to files, TFileQX included.
 */
#include "base/QX_Buf.h"
#include "base/QX_File.h"

#include "support/Expect.h"
#include "support/TempDir.h"

TEST(Buf, NewBufferChecksPositionAndReads) {
    TBufQX b;
    EXPECT_TRUE(b.IsEnd());
    EXPECT_EQ(b.Len, 0);
    EXPECT_EQ(b.Data, nullptr);
    // Setting Pointer to Len (0 here) is allowed; one past it, or below zero, is not.
    b.PointerSet(0);
    EXPECT_ERROR_QX(b.PointerSet(1), "TBufQX.PointerSet. zn=1");
    EXPECT_ERROR_QX(b.PointerSet(-1), "TBufQX.PointerSet. zn=-1");
    EXPECT_ERROR_QX(b.DwordGet(), "TBufQX.TestGet. len=4");
    EXPECT_ERROR_QX(b.DwordGet(0), "TBufQX.TestGet. sme=0 len=4");
}

TEST(Buf, GrowthKeepsAReserveOf256) {
    TBufQX b;
    b.DwordAdd(1);
    EXPECT_EQ(b.Len, 4);
    // Capacity is Len plus 256: 4 + 256 = 260.
    EXPECT_EQ(b.Capacity, 260);
    EXPECT_EQ(b.Pointer, 4);
    uint8_t* before = b.Data;
    for (int i = 0; i < 256; ++i)
        b.ByteAdd(static_cast<uint8_t>(i));
    EXPECT_EQ(b.Len, 260);
    EXPECT_EQ(b.Capacity, 260);
    // Filling exactly to capacity does not reallocate.
    EXPECT_EQ(b.Data, before);
    b.ByteAdd(0);
    // The 261st byte grows the buffer to 261 + 256 = 517.
    EXPECT_EQ(b.Capacity, 517);
    EXPECT_EQ(b.DwordGet(0), 1);
    EXPECT_EQ(b.Data[4 + 255], 255);
}

TEST(Buf, WritesAtAnOffset) {
    TBufQX b;
    for (int i = 0; i < 100; ++i)
        b.ByteAdd(0);
    b.PointerSet(30);
    // DwordSet writes at its own offset and leaves Pointer at 30.
    b.DwordSet(8, 0xDEADBEEF);
    EXPECT_EQ(b.Len, 100);
    EXPECT_EQ(b.Pointer, 30);
    EXPECT_EQ(static_cast<uint32_t>(b.DwordGet(8)), 0xDEADBEEFu);
    // Writing at Len extends the buffer from 100 to 104 bytes; one byte past Len (105) is refused.
    b.DwordSet(b.Len, 7);
    EXPECT_EQ(b.Len, 104);
    EXPECT_ERROR_QX(b.DwordSet(105, 7), "TBufQX.TestAddLenBuf. sme=105 addlen=4");
    EXPECT_ERROR_QX(b.BufSet(-1, "x", 1), "TBufQX.TestAddLenBuf. sme=-1 addlen=1");
    EXPECT_EQ(b.Len, 104) << "a failed check changes nothing";
}

TEST(Buf, EmptyWritesAndTypedReads) {
    TBufQX b;
    // Adding zero bytes from a pointer is an error, while empty strings add nothing.
    EXPECT_ERROR_QX(b.BufAdd("x", 0), "TBufQX.TestAddLenBuf. addlen=0");
    b.StrAdd("");
    b.WStrAdd(u"");
    EXPECT_EQ(b.Len, 0);
    b.StrAdd("ab");
    b.WStrAdd(u"Я");
    b.WordAdd(0x1234);
    b.DwordAdd(static_cast<uint32_t>(-2));
    // Я is U+042F, so WStrAdd stores 2F 04, low byte first.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data), 4), std::string("ab\x2F\x04", 4));
    b.PointerSet(4);
    EXPECT_EQ(b.WordGet(), 0x1234);
    EXPECT_EQ(b.DwordGet(), -2);
    EXPECT_TRUE(b.IsEnd());
}

TEST(Buf, GrowthBeyondWhat32BitsHoldFailsAsAnAllocation) {
    TBufQX b;
    b.ByteAdd(7);
    uint8_t* data = b.Data;
    // The size is counted past 32 bits: INT32_MAX - 10 + 256 = 2147483893, which fails like a
    // failed allocation.
    EXPECT_ERROR_QX(b.LenSet(INT32_MAX - 10), "ReAllocRQX. size=2147483893");
    b.PointerSet(1);
    // Counted from Pointer 1: 1 + INT32_MAX - 100 + 256 = 2147483804.
    EXPECT_ERROR_QX(b.TestAddLenBuf(INT32_MAX - 100), "ReAllocRQX. size=2147483804");
    // After both failures the length, capacity, storage and contents are as before.
    EXPECT_EQ(b.Len, 1);
    EXPECT_EQ(b.Capacity, 257);
    EXPECT_EQ(b.Data, data);
    EXPECT_EQ(b.Data[0], 7);
}

TEST(Buf, LenSetKeepsPointerAndZeroReleases) {
    TBufQX b;
    b.LenSet(60);
    b.PointerSet(50);
    // Shrinking Len below Pointer leaves Pointer at 50, so the buffer reads as ended. Capacity
    // stays 60 + 256 = 316.
    b.LenSet(10);
    EXPECT_EQ(b.Pointer, 50);
    EXPECT_TRUE(b.IsEnd());
    EXPECT_ERROR_QX(b.DwordGet(), "TBufQX.TestGet. len=4");
    EXPECT_EQ(b.Capacity, 316) << "never shrinks the allocation";
    // LenSet(0) frees the storage.
    b.LenSet(0);
    EXPECT_EQ(b.Capacity, 0);
    EXPECT_EQ(b.Data, nullptr);
}

TEST(Buf, EightBitLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\n\r\ncd", {"ab", "", "cd"}},
        {"ab\n\ncd", {"ab", "cd"}},
        {"ab\n\r\r\ncd\r\r", {"ab", "", "cd"}},
        {std::string("a\0\0b", 4), {"a", "b"}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        TBufQX b;
        b.StrAdd(c.text);
        b.PointerSet(0);
        std::vector<std::string> got;
        while (!b.IsEnd())
            got.push_back(b.LineGet());
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST(Buf, Utf16LinesLeaveAnOddLastByte) {
    TBufQX b;
    b.WStrAdd(u"ab\r\nc");
    b.ByteAdd('x');
    b.PointerSet(0);
    // WLineGet reads two-byte units, so the odd trailing byte is neither read nor returned as a
    // line.
    EXPECT_EQ(b.WLineGet(), u"ab");
    EXPECT_EQ(b.WLineGet(), u"c");
    EXPECT_EQ(b.Pointer, b.Len - 1);
    EXPECT_FALSE(b.IsEnd());
    EXPECT_EQ(b.WLineLen(), 0);
    EXPECT_EQ(b.WLineGet(), u"");
    EXPECT_EQ(b.Pointer, b.Len - 1);
}

TEST(Buf, FilesLoadAndSave) {
    TempDir dir;
    TBufQX b;
    // An empty buffer saves an empty file, and loading an empty file leaves Data null.
    b.SaveToFile(dir.file("empty"));
    EXPECT_EQ(TempDir::read(dir.file("empty")), "");
    b.LoadFromFile(dir.file("empty"));
    EXPECT_EQ(b.Data, nullptr);

    b.StrAdd("0123456789");
    // Saving over a longer file truncates it to the buffer's 10 bytes.
    b.SaveToFile(dir.write("over", "much longer old contents"));
    EXPECT_EQ(TempDir::read(dir.file("over")), "0123456789");

    TBufQX c;
    c.LoadFromFile(dir.file("over"));
    EXPECT_EQ(c.Len, 10);
    EXPECT_EQ(c.Pointer, 0);
    // Equal contents give equal CrcGet values.
    EXPECT_EQ(c.CrcGet(), b.CrcGet());

    std::string missing = dir.file("missing");
    // A missing file raises with its name in the message.
    EXPECT_ERROR_QX(c.LoadFromFile(missing), "TFileQX.Open. FileName=" + missing);
}

TEST(Buf, LoadFromFileTakesTheRestFromThePosition) {
    TempDir dir;
    TFileQX f;
    f.SetFileName(dir.write("f", "headbody"));
    f.Open();
    f.SetPointer(4, 0);
    TBufQX b;
    // Loading from an open TFileQX takes the bytes from its current position to the end.
    b.LoadFromFile(f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data), b.Len), "body");
    EXPECT_EQ(f.OpenCount, 1) << "the caller's open is kept";
}
