#pragma once
// TBufQX: the growable byte buffer with a length in use and one read/write position.
// Growth is linear on purpose: every reallocation leaves exactly Reserve (256) spare bytes.
#include <cstdint>
#include <string>
#include <string_view>

class TFileQX;

class TBufQX {
public:
    int32_t Len = 0;
    int32_t Capacity = 0;
    int32_t Pointer = 0;
    uint8_t* Data = nullptr;
    int32_t Reserve = 256;

    TBufQX() = default;
    ~TBufQX() { Clear(); }
    TBufQX(const TBufQX&) = delete;
    TBufQX& operator=(const TBufQX&) = delete;

    void Clear();
    void LenSet(int32_t len);
    bool IsEnd() const { return Pointer >= Len; }
    void PointerSet(int32_t pos);

    void TestAddLenBuf(int32_t addlen);
    void TestAddLenBuf(int32_t sme, int32_t addlen);
    void TestGet(int32_t len) const;
    void TestGet(int32_t sme, int32_t len) const;

    void BufAdd(const void* data, int32_t len);
    void ByteAdd(uint8_t value);
    void WordAdd(uint16_t value);
    void DwordAdd(uint32_t value);
    // The bytes of an 8-bit string, without prefix or terminator.
    void StrAdd(std::string_view text);
    // The UTF-16LE code units of a wide string, without prefix or terminator.
    void WStrAdd(std::u16string_view text);

    void BufSet(int32_t sme, const void* data, int32_t len);
    void DwordSet(int32_t sme, uint32_t value);

    uint16_t WordGet();
    int32_t DwordGet();
    int32_t DwordGet(int32_t sme) const;

    int32_t LineLen() const;
    std::string LineGet();
    // LineGet without the copy: the bytes stay in the buffer, valid until it changes.
    std::string_view LineView();
    int32_t WLineLen() const;
    std::u16string WLineGet();
    // WLineGet into line, whose memory is reused from call to call.
    void WLineGet(std::u16string& line);

    void Scramble(int32_t seed, int32_t from, int32_t to);
    uint32_t CrcGet() const;
    uint32_t CrcGet(int32_t from, int32_t to) const;

    void LoadFromFile(TFileQX& file);
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(TFileQX& file) const;
    void SaveToFile(const std::string& fileName) const;

private:
    void Grow(int32_t end);
};
