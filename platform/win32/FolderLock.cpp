#include "platform/FolderLock.h"

#include "platform/win32/Win32.h"

#include <cerrno>
#include <cwchar>
#include <sddl.h>

namespace os {
namespace {

// "Global\Tolvarin.Folder.<volume serial>.<file index>" for the folder, the same for every path
// to it; "" with error set when the folder cannot be opened or is none.
std::wstring lockName(const std::string& folder, int& error) {
    win32::Handle h(CreateFileW(win32::wide(folder).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        error = win32::failed();
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) {
        error = win32::failed();
        return {};
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = ENOTDIR;
        return {};
    }
    wchar_t name[80];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\Tolvarin.Folder.%08lx.%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    return name;
}

// The mutex called name, made when missing so that every user may wait for it and release it.
HANDLE openMutex(const std::wstring& name, int& error) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Everyone: SYNCHRONIZE (0x00100000) and MUTEX_MODIFY_STATE (0x0001).
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100001;;;WD)", SDDL_REVISION_1, &sd,
                                                             nullptr))
        sa.lpSecurityDescriptor = sd;
    HANDLE h = CreateMutexW(&sa, FALSE, name.c_str());
    // One that another user made is opened for no more than waiting and releasing, which is all
    // its access list grants.
    if (!h && GetLastError() == ERROR_ACCESS_DENIED)
        h = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    // Another kind of object under the name gives ERROR_INVALID_HANDLE.
    if (!h) error = GetLastError() == ERROR_INVALID_HANDLE ? EEXIST : win32::failed();
    if (sd) LocalFree(sd);
    return h;
}

}  // namespace

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    if (handle_ != -1) {
        HANDLE h = win32::handleOf(handle_);
        ReleaseMutex(h);
        CloseHandle(h);
    }
    handle_ = -1;
}

FolderLockResult FolderLock::acquire(const std::string& folder, int waitMs) {
    if (handle_ != -1) return FolderLockResult::Acquired;
    error_ = 0;
    const std::wstring name = lockName(folder, error_);
    if (name.empty()) return FolderLockResult::Failed;
    HANDLE h = openMutex(name, error_);
    if (!h) return FolderLockResult::Failed;
    switch (WaitForSingleObject(h, waitMs < 0 ? 0 : static_cast<DWORD>(waitMs))) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder was killed; every write it made is whole or not made
        handle_ = win32::handleValue(h);
        return FolderLockResult::Acquired;
    case WAIT_TIMEOUT:
        CloseHandle(h);
        return FolderLockResult::Busy;
    default:
        error_ = win32::failed();
        CloseHandle(h);
        return FolderLockResult::Failed;
    }
}

}  // namespace os
