#pragma once
// What the Windows side of the platform layer shares: wide names for the system's calls, paths
// back in the layer's "/" form, and the system's error codes as errno values.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace os::win32 {

// A UTF-8 path with either separator as the system takes it: UTF-16 with "\".
std::wstring wide(const std::string& path);
// A name or path from the system in the layer's form: UTF-8 with "/".
std::string narrow(const wchar_t* text, size_t length);
std::string narrow(const std::wstring& text);

// The errno value for a Windows error code: sharing and lock violations are kLockedError, the
// rest their nearest POSIX counterpart (EIO when there is none).
int errnoOf(DWORD code);
// Sets errno from GetLastError() and returns it, for a call that has just failed.
int failed();

// A handle as File keeps it, and back.
inline int handleValue(HANDLE h) {
    return static_cast<int>(reinterpret_cast<intptr_t>(h));
}
inline HANDLE handleOf(int value) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value));
}

// Closes a handle when the object goes.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE h_;
};

// Forces the file at path to the disk, through this process's own write hold on it when there is
// one. False with errno set.
bool flushFile(const std::wstring& path);

// Puts the finished file from in to's place, durably: one rename when nothing holds to, else (see
// File.h) to moved aside first. False with errno set (kLockedError when an open keeps to in place).
bool replaceFile(const std::string& from, const std::string& to);

// The attributes of the entry at path without following a link at it; INVALID_FILE_ATTRIBUTES
// when there is none.
DWORD attributesOf(const std::wstring& path);

}  // namespace os::win32
