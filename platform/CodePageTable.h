#pragma once
// What the system side of the code page conversion gives: the UTF-16 code unit of each byte of a
// single-byte code page (iconv on POSIX, MultiByteToWideChar on Windows).
#include <array>
#include <string>

namespace os::detail {

// Fills table with the code unit of each byte of the code page called name; a byte the code page
// leaves undefined maps to the code unit of the same number, as the original system does, so that
// every byte survives a round trip. False when the system knows no such code page or it is not a
// single-byte one.
bool loadCodePage(const std::string& name, std::array<char16_t, 256>& table);

}  // namespace os::detail
