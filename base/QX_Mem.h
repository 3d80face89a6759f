#pragma once
// The error convention and the raw heap of the base library.
//
// ErrorQX is the one general error: it carries a message (UTF-8) and, where a system call failed,
// the system's error code, which the user sees as words after the message (ShownText). AbortQX is
// the silent abort: it carries nothing and is never shown to the user.
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

class ErrorQX : public std::exception {
public:
    explicit ErrorQX(std::string message, int code = 0) : message_(std::move(message)), code_(code) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    // The system error code behind the failure; 0 when none is known.
    int code() const { return code_; }

private:
    std::string message_;
    int code_;
};

class AbortQX : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

[[noreturn]] void RaiseQX(std::string message);
// A message assembled from wide strings (names, paths), carried as UTF-8.
[[noreturn]] void RaiseQX(std::u16string_view message);
// The same with the system error code behind the failure.
[[noreturn]] void RaiseQX(std::string message, int code);
[[noreturn]] void RaiseQX(std::u16string_view message, int code);
// What the user is shown for an error: its message, then the cause in words when the error
// carries a system error code ("TFileQX.Open. FileName=a.txt: permission denied").
std::string ShownText(const std::exception& error);
[[noreturn]] void AbortSilentQX();

void* AllocQX(int32_t size);
void* AllocClearQX(int32_t size);
void* ReAllocRQX(void* block, int32_t size);
void FreeQX(void* block);

// Little-endian values at any byte address.
inline uint16_t GetWordLE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t GetDwordLE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline void SetWordLE(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void SetDwordLE(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}
