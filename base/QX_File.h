#pragma once
// TFileQX: one disk file with a nesting open count and exact-count reads and writes.
// An open asks for read and write access and lets others only read; with ReadOnly set it asks
// only to read and shares the file with every other opener. A failure carries the system's
// error code (ErrorQX::code).
#include "platform/File.h"

#include <cstdint>
#include <string>

class TFileQX {
public:
    os::File Handle;
    int32_t OpenCount = 0;
    std::string FileName;  // UTF-8; relative names resolve against the current folder
    bool ReadOnly = false;  // Open reads only; kept by Clear and SetFileName

    TFileQX() = default;
    ~TFileQX() { Clear(); }
    TFileQX(const TFileQX&) = delete;
    TFileQX& operator=(const TFileQX&) = delete;

    void Clear();
    void SetFileName(const std::string& name);
    void Open();
    void CreateNew();
    void Close();
    int32_t GetSize();
    int32_t SetPointer(int32_t distance, int moveMethod);
    int32_t GetPointer() { return SetPointer(0, 1); }
    void Read(void* buffer, int32_t count);
    void Write(const void* buffer, int32_t count);
};
