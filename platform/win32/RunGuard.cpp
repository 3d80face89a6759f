#include "platform/RunGuard.h"

#include "platform/Path.h"
#include "platform/win32/Win32.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <tlhelp32.h>

namespace os {
namespace {

// The guard is a named event in the user's session, as the game's own start guard is: it exists
// while some process holds a handle to it and goes with the last holder, a killed one included.
// The run lock carries the name itself; the program's mark the name with ".Program".
std::wstring markName(const std::string& name) {
    return win32::wide(name + ".Program");
}

// Creates the event called name; the handle, or null when it exists already (held by another) or
// cannot be made (error set: EEXIST when another kind of object has the name).
HANDLE createFresh(const std::wstring& name, int& error) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    if (!h) {
        error = GetLastError() == ERROR_INVALID_HANDLE ? EEXIST : win32::failed();
        return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        error = 0;
        return nullptr;
    }
    return h;
}

bool exists(const std::wstring& name) {
    HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (h) CloseHandle(h);
    return h != nullptr || GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

RunGuard::~RunGuard() {
    release();
}

void RunGuard::release() {
    if (fd_ >= 0) CloseHandle(win32::handleOf(fd_));
    if (mark_ >= 0) CloseHandle(win32::handleOf(mark_));
    fd_ = mark_ = -1;
}

std::string RunGuard::lockFolder() {
    return {};  // the guard is a kernel object: no folder
}

GuardResult RunGuard::acquire(const std::string& name, GuardRole role, int waitMs) {
    if (fd_ >= 0) return GuardResult::Acquired;
    error_ = 0;
    path_ = name;
    const std::wstring run = win32::wide(name);
    // The program marks itself first, so that a command refused meanwhile knows whom it met.
    if (role == GuardRole::Program) {
        HANDLE mark = createFresh(markName(name), error_);
        if (!mark) return error_ ? GuardResult::Failed : GuardResult::ProgramRuns;
        mark_ = win32::handleValue(mark);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (HANDLE h = createFresh(run, error_)) {
            fd_ = win32::handleValue(h);
            return GuardResult::Acquired;
        }
        if (error_) {
            release();
            return GuardResult::Failed;
        }
        if (role == GuardRole::Tool && exists(markName(name))) return GuardResult::ProgramRuns;
        if (std::chrono::steady_clock::now() >= until) {
            release();
            return GuardResult::ToolRuns;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool processRunning(const std::string& exeName, const std::string&) {
    // The system's list of processes; each entry carries its program's file name.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        const std::string program = win32::narrow(entry.szExeFile, wcslen(entry.szExeFile));
        const size_t slash = program.find_last_of('/');
        found = equalsIgnoreAsciiCase(slash == std::string::npos ? program : program.substr(slash + 1), exeName);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace os
