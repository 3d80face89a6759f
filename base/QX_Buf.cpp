/*
 * Writes go through TestAddLenBuf, which checks the request and calls Grow to reallocate and push
 * Len forward; reads go through TestGet, which only checks bounds. Both raise ErrorQX rather than
 * return a status. Values are stored little-endian one byte at a time, so the layout does not
 * depend on the host. Line readers stop at a zero, CR or LF in 8-bit or 16-bit units and step over
 * the end characters. The file methods move the whole used length in or out through TFileQX.
 */
#include "base/QX_Buf.h"

#include "base/CrcUnit.h"
#include "base/QX_File.h"
#include "base/QX_Mem.h"

#include <climits>
#include <cstring>

void TBufQX::Clear() {
    FreeQX(Data);
    Data = nullptr;
    Len = Capacity = Pointer = 0;
}

// Shrinking keeps the allocation and only lowers Len, while zero or less frees everything. Growing
// reallocates to len plus Reserve, so LenSet(1000) on an empty buffer gives Capacity 1256.
void TBufQX::LenSet(int32_t len) {
    if (len <= 0) {
        Clear();
        return;
    }
    if (len > Capacity) {
        // Beyond what 32 bits hold, the allocation fails as any failed allocation does.
        if (len > INT32_MAX - Reserve) RaiseQX("ReAllocRQX. size=" + std::to_string(int64_t{len} + Reserve));
        const int32_t cap = len + Reserve;
        Data = static_cast<uint8_t*>(ReAllocRQX(Data, cap));
        Capacity = cap;
    }
    Len = len;
}

void TBufQX::PointerSet(int32_t pos) {
    if (pos < 0 || pos > Len) RaiseQX("TBufQX.PointerSet. zn=" + std::to_string(pos));
    Pointer = pos;
}

// Len only moves forward here, so writing inside the data leaves its end where it was.
void TBufQX::Grow(int32_t end) {
    if (end > Capacity) {
        if (end > INT32_MAX - Reserve) RaiseQX("ReAllocRQX. size=" + std::to_string(int64_t{end} + Reserve));
        const int32_t cap = end + Reserve;
        Data = static_cast<uint8_t*>(ReAllocRQX(Data, cap));  // raises before anything changes
        Capacity = cap;
    }
    if (end > Len) Len = end;
}

void TBufQX::TestAddLenBuf(int32_t addlen) {
    // Written as a subtraction so that Pointer + addlen cannot overflow; a request for zero bytes
    // raises too.
    if (addlen < 1 || Pointer > INT32_MAX - addlen)
        RaiseQX("TBufQX.TestAddLenBuf. addlen=" + std::to_string(addlen));
    Grow(Pointer + addlen);
}

void TBufQX::TestAddLenBuf(int32_t sme, int32_t addlen) {
    // sme may not lie past Len, so a write at an offset never leaves unwritten bytes between the
    // old end and the new data.
    if (addlen < 1 || sme < 0 || sme > Len || sme > INT32_MAX - addlen)
        RaiseQX("TBufQX.TestAddLenBuf. sme=" + std::to_string(sme) + " addlen=" + std::to_string(addlen));
    Grow(sme + addlen);
}

void TBufQX::TestGet(int32_t len) const {
    // Compared as Pointer > Len - len so that no sum overflows: with Len 10 and Pointer 8,
    // TestGet(4) raises because 8 > 6.
    if (len < 1 || Pointer > Len - len) RaiseQX("TBufQX.TestGet. len=" + std::to_string(len));
}

void TBufQX::TestGet(int32_t sme, int32_t len) const {
    if (len < 1 || sme < 0 || sme > Len - len)
        RaiseQX("TBufQX.TestGet. sme=" + std::to_string(sme) + " len=" + std::to_string(len));
}

void TBufQX::BufAdd(const void* data, int32_t len) {
    TestAddLenBuf(len);
    std::memcpy(Data + Pointer, data, static_cast<size_t>(len));
    Pointer += len;
}

void TBufQX::ByteAdd(uint8_t value) {
    TestAddLenBuf(1);
    Data[Pointer++] = value;
}

void TBufQX::WordAdd(uint16_t value) {
    TestAddLenBuf(2);
    SetWordLE(Data + Pointer, value);
    Pointer += 2;
}

void TBufQX::DwordAdd(uint32_t value) {
    TestAddLenBuf(4);
    SetDwordLE(Data + Pointer, value);
    Pointer += 4;
}

void TBufQX::StrAdd(std::string_view text) {
    // BufAdd raises on a length of zero, so an empty string has to be skipped here.
    if (!text.empty()) BufAdd(text.data(), static_cast<int32_t>(text.size()));
}

void TBufQX::WStrAdd(std::u16string_view text) {
    if (text.empty()) return;
    const int32_t n = static_cast<int32_t>(text.size()) * 2;
    TestAddLenBuf(n);
    uint8_t* p = Data + Pointer;
    for (char16_t c : text) {
        SetWordLE(p, c);
        p += 2;
    }
    Pointer += n;
}

void TBufQX::BufSet(int32_t sme, const void* data, int32_t len) {
    TestAddLenBuf(sme, len);
    std::memcpy(Data + sme, data, static_cast<size_t>(len));
}

void TBufQX::DwordSet(int32_t sme, uint32_t value) {
    TestAddLenBuf(sme, 4);
    SetDwordLE(Data + sme, value);
}

uint16_t TBufQX::WordGet() {
    TestGet(2);
    uint16_t v = GetWordLE(Data + Pointer);
    Pointer += 2;
    return v;
}

int32_t TBufQX::DwordGet() {
    TestGet(4);
    int32_t v = static_cast<int32_t>(GetDwordLE(Data + Pointer));
    Pointer += 4;
    return v;
}

int32_t TBufQX::DwordGet(int32_t sme) const {
    TestGet(sme, 4);
    return static_cast<int32_t>(GetDwordLE(Data + sme));
}

namespace {
bool isLineEnd(uint32_t c) {
    return c == 0 || c == 0x0D || c == 0x0A;
}
}  // namespace

int32_t TBufQX::LineLen() const {
    int32_t p = Pointer;
    while (p < Len && !isLineEnd(Data[p]))
        ++p;
    return p > Pointer ? p - Pointer : 0;
}

std::string TBufQX::LineGet() {
    return std::string(LineView());
}

std::string_view TBufQX::LineView() {
    const int32_t n = LineLen();
    const std::string_view line =
        n > 0 ? std::string_view(reinterpret_cast<const char*>(Data + Pointer), static_cast<size_t>(n))
              : std::string_view();
    Pointer += n;
    // Up to two end characters of any kind are stepped over, so CR LF ends one line; LF LF, or a
    // zero followed by CR, are taken together in the same way.
    for (int i = 0; i < 2; ++i)
        if (Pointer < Len && isLineEnd(Data[Pointer])) ++Pointer;
    return line;
}

int32_t TBufQX::WLineLen() const {
    int32_t p = Pointer;
    // p + 1 < Len makes sure both bytes of a unit are present; a lone trailing byte is never read.
    while (p >= 0 && p + 1 < Len && !isLineEnd(GetWordLE(Data + p)))
        p += 2;
    return p > Pointer ? (p - Pointer) / 2 : 0;
}

std::u16string TBufQX::WLineGet() {
    std::u16string line;
    WLineGet(line);
    return line;
}

void TBufQX::WLineGet(std::u16string& line) {
    const int32_t n = WLineLen();
    line.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        line[i] = GetWordLE(Data + Pointer + 2 * i);
    Pointer += 2 * n;
    for (int i = 0; i < 2; ++i)
        if (Pointer + 1 < Len && isLineEnd(GetWordLE(Data + Pointer))) Pointer += 2;
}

void TBufQX::Scramble(int32_t seed, int32_t from, int32_t to) {
    // The stream restarts from seed at from, so undoing the scramble needs the same seed and the
    // same from; the second XOR then cancels the first.
    if (to <= from) return;
    // A range outside the data is cut to the data rather than touching foreign memory.
    if (from < 0) from = 0;
    if (to > Len) to = Len;
    if (to > from) ScrambleBytes(Data + from, to - from, seed);
}

uint32_t TBufQX::CrcGet() const {
    return Crc32(Data, Len);
}

uint32_t TBufQX::CrcGet(int32_t from, int32_t to) const {
    if (from < 0) from = 0;
    if (to > Len) to = Len;
    if (to <= from) return 0;
    return Crc32(Data + from, to - from);
}

void TBufQX::LoadFromFile(TFileQX& file) {
    Clear();
    // Open and Close nest, so a file the caller already opened is still open when this returns.
    file.Open();
    try {
        // Reads from the file's current position to its end: a 1000-byte file positioned at 100
        // gives a 900-byte buffer.
        const int32_t size = file.GetSize();
        const int32_t start = file.GetPointer();
        LenSet(size - start);
        if (size - start > 0) file.Read(Data, size - start);
    } catch (...) {
        file.Close();
        throw;
    }
    file.Close();
    Pointer = 0;
}

void TBufQX::LoadFromFile(const std::string& fileName) {
    TFileQX file;
    file.ReadOnly = true;  // a whole-file read needs no write access and shares with everyone
    file.SetFileName(fileName);
    LoadFromFile(file);
}

void TBufQX::SaveToFile(TFileQX& file) const {
    // Writes at the file's current position without opening it, so the file must already be open;
    // an empty buffer writes nothing.
    file.Write(Data, Len);
}

void TBufQX::SaveToFile(const std::string& fileName) const {
    TFileQX file;
    file.SetFileName(fileName);
    file.CreateNew();
    SaveToFile(file);
}
