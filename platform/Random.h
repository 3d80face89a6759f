#pragma once
// Bytes from the system's random source.
#include <array>
#include <cstddef>
#include <cstdint>

namespace os {

void randomBytes(void* out, size_t count);

// Sixteen random bytes with the version-4 and variant bits of a GUID set (Data1 to Data4 in the
// original platform's memory order: Data1, Data2, Data3 little-endian, Data4 as bytes).
std::array<uint8_t, 16> newGuid();

}  // namespace os
