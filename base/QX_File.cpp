/*
 * Open and Close keep a count so that nested users share one handle, opened by the first and
 * closed by the last, while Clear and CreateNew drop the handle whatever the count. Sizes and
 * positions are kept within 32 bits, and failures raise ErrorQX with a system error code where one
 * is known.
 */
#include "base/QX_File.h"

#include "base/QX_Mem.h"

#include <cerrno>
#include <climits>

void TFileQX::Clear() {
    Handle.close();
    OpenCount = 0;
    FileName.clear();
}

void TFileQX::SetFileName(const std::string& name) {
    Clear();
    FileName = name;
}

void TFileQX::Open() {
    if (OpenCount == 0 && !Handle.open(FileName, ReadOnly ? os::Access::Read : os::Access::ReadWrite))
        RaiseQX("TFileQX.Open. FileName=" + FileName, Handle.error());
    ++OpenCount;
}

void TFileQX::CreateNew() {
    OpenCount = 0;
    Handle.close();
    if (!Handle.open(FileName, os::Access::ReadWrite, os::Disposition::CreateAlways))
        RaiseQX("TFileQX.CreateNew. FileName=" + FileName, Handle.error());
    OpenCount = 1;
}

void TFileQX::Close() {
    if (--OpenCount <= 0) {
        Handle.close();
        OpenCount = 0;
    }
}

int32_t TFileQX::GetSize() {
    Open();
    const int64_t size = Handle.size();
    // The code is taken before Close so that closing cannot replace the error; a file of 2 GiB or
    // more gives EFBIG.
    const int code = size < 0 ? Handle.error() : size > INT32_MAX ? EFBIG : 0;
    Close();
    if (code != 0) RaiseQX("TFileQX.GetSize. FileName=" + FileName, code);
    return static_cast<int32_t>(size);
}

int32_t TFileQX::SetPointer(int32_t distance, int moveMethod) {
    // The new position is worked out first, so that a position the wrapper cannot hold (negative,
    // or 2 GiB and more) fails without moving the file.
    const int64_t base = moveMethod == 0 ? 0 : moveMethod == 1 ? Handle.seek(0, 1) : moveMethod == 2 ? Handle.size() : -1;
    const int64_t target = base < 0 ? -1 : base + distance;
    if (target < 0 || target > INT32_MAX || Handle.seek(target, 0) != target)
        RaiseQX("TFileQX.SetPointer. FileName=" + FileName, Handle.isOpen() ? EINVAL : EBADF);
    return static_cast<int32_t>(target);
}

void TFileQX::Read(void* buffer, int32_t count) {
    // A zero count reads nothing but still raises when the file is not open.
    const int64_t got = count > 0 ? Handle.read(buffer, count) : (Handle.isOpen() ? 0 : -1);
    if (count < 0 || got != count) {
        const int code = got < 0 ? Handle.error() : 0;  // an early end of file is no system error
        RaiseQX("TFileQX.Read. FileName=" + FileName + " kolbyte=" + std::to_string(count) +
                    " GetLastError=" + std::to_string(code),
                code);
    }
}

void TFileQX::Write(const void* buffer, int32_t count) {
    // Unlike Read, a zero count returns at once, even on a closed file.
    if (count == 0) return;
    if (count < 0 || Handle.write(buffer, count) != count)
        RaiseQX("TFileQX.Write. FileName=" + FileName + " kolbyte=" + std::to_string(count),
                count < 0         ? EINVAL
                : Handle.isOpen() ? Handle.error()
                                  : EBADF);
}
