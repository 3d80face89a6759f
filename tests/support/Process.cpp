/*
 * Starts and waits for other processes, with CreateProcessW on Windows and posix_spawn elsewhere,
 * behind one Process type: start sets handle_, errPipe_ and onErrLine_, and wait drains the error
 * pipe line by line, reaps the child and resets handle_. Child routines sit in a name-keyed
 * registry filled during static initialisation. StartChild reruns this executable with a flag and
 * a name, and RunChildIfAsked in that copy runs the routine and exits. File helpers give both
 * sides a polling rendezvous.
 */
#include "Process.h"

#include "platform/Console.h"
#include "platform/FsPath.h"
#include "platform/Path.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include "platform/CodePage.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

const char kChildFlag[] = "--tolvarin-child";

// A function-local map, so that RegisterChild calls made while other files' statics initialise
// find it built, whatever the order.
std::map<std::string, ChildRoutine>& routines() {
    static std::map<std::string, ChildRoutine> r;
    return r;
}

void deliverLines(std::string& pending, const std::function<void(const std::string&)>& onLine) {
    // Passes on each complete line and erases it with its newline; a tail without one stays in
    // pending for the next read, and a '\r' before the newline is dropped. E.g. "a\r\nb" gives "a"
    // and leaves "b".
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
        std::string line = pending.substr(0, eol);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        onLine(line);
    }
}

#ifdef _WIN32
std::wstring wide(const std::string& s) {
    const std::u16string w = os::fromUtf8(s);
    return std::wstring(w.begin(), w.end());
}

// One argument as the system's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg) {
    // A non-empty argument without blanks or quotes passes as is; any other, the empty one
    // included, is quoted.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring r = L"\"";
    for (size_t i = 0;; ++i) {
        size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++slashes;
            ++i;
        }
        if (i == arg.size()) {
            r.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            r.append(slashes * 2 + 1, L'\\');
        } else {
            r.append(slashes, L'\\');
        }
        r.push_back(arg[i]);
    }
    r.push_back(L'"');
    return r;
}

// An inheritable handle for a child's standard stream; an empty path means the null device.
// Writing creates or truncates, and reading needs an existing file.
HANDLE inheritable(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const std::wstring name = wide(path.empty() ? std::string("NUL") : path);
    return CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment with the changes, as a sorted block for CreateProcessW.
std::wstring environmentBlock(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::wstring, std::wstring> vars;  // upper-cased name -> "name=value"
    auto upper = [](std::wstring s) {
        for (auto& c : s)
            c = static_cast<wchar_t>(towupper(c));
        return s;
    };
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            const std::wstring entry = p;
            // The search starts at index 1, so a name that begins with '=' keeps that sign.
            const size_t eq = entry.find(L'=', 1);
            if (eq == std::wstring::npos) continue;
            // Upper-cased keys make the map order case-insensitive and let a change replace a
            // variable whatever case it was written in.
            vars[upper(entry.substr(0, eq))] = entry;
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        const std::wstring n = wide(name);
        if (value)
            vars[upper(n)] = n + L"=" + wide(*value);
        else
            vars.erase(upper(n));
    }
    std::wstring out;
    for (const auto& kv : vars) {
        out += kv.second;
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}
#endif

}  // namespace

Process::~Process() {
    // A child that a failed test left running ends with it.
    if (handle_ == -1) return;
    // Killed, then waited for, so the pid or handle is released.
    kill();
    wait();
}

#ifdef _WIN32
bool Process::start(const std::vector<std::string>& argv, const ProcessOptions& options) {
    std::wstring commandLine;
    for (const std::string& a : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inheritable("", false);
    si.hStdOutput = inheritable(options.outFile, true);
    HANDLE readErr = INVALID_HANDLE_VALUE;
    if (options.onErrLine) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE writeErr = INVALID_HANDLE_VALUE;
        if (!CreatePipe(&readErr, &writeErr, &sa, 0)) return false;
        // The child gets only the write end; the read end stays out of it.
        SetHandleInformation(readErr, HANDLE_FLAG_INHERIT, 0);
        si.hStdError = writeErr;
    } else {
        si.hStdError = inheritable(options.errFile, true);
    }
    std::wstring env = environmentBlock(options.env);
    PROCESS_INFORMATION pi{};
    const std::wstring folder = wide(options.folder);
    // TRUE passes the inheritable handles; an empty folder keeps this process's.
    const BOOL ok = CreateProcessW(wide(argv[0]).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT, env.data(),
                                   options.folder.empty() ? nullptr : folder.c_str(), &si, &pi);
    // This process's copies of the child's handles are closed, because wait's reads end only once
    // every write end of the pipe is closed.
    CloseHandle(si.hStdInput);
    CloseHandle(si.hStdOutput);
    CloseHandle(si.hStdError);
    if (!ok) {
        if (readErr != INVALID_HANDLE_VALUE) CloseHandle(readErr);
        return false;
    }
    CloseHandle(pi.hThread);
    handle_ = reinterpret_cast<intptr_t>(pi.hProcess);
    errPipe_ = readErr == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(readErr);
    onErrLine_ = options.onErrLine;
    return true;
}

int Process::wait(std::string* errText) {
    if (handle_ == -1) return -1;
    // Standard error is read to its end before the exit is awaited, so the child cannot block on a
    // full pipe.
    if (errPipe_ != -1) {
        std::string pending;
        char buf[256];
        DWORD n = 0;
        while (ReadFile(reinterpret_cast<HANDLE>(errPipe_), buf, sizeof buf, &n, nullptr) && n > 0) {
            if (errText) errText->append(buf, n);
            pending.append(buf, n);
            deliverLines(pending, onErrLine_);
        }
        CloseHandle(reinterpret_cast<HANDLE>(errPipe_));
        errPipe_ = -1;
    }
    const HANDLE process = reinterpret_cast<HANDLE>(handle_);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    const bool got = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    handle_ = -1;
    // Gives -1 when the code could not be read, is 256 or more, or the process was killed.
    return got && code < 256 && !killed_ ? static_cast<int>(code) : -1;
}

void Process::kill() {
    if (handle_ == -1) return;
    // killed_ records only a termination that succeeded; wait then gives -1 whatever the code.
    killed_ = TerminateProcess(reinterpret_cast<HANDLE>(handle_), 255) != 0;
}
#else
bool Process::start(const std::vector<std::string>& argv, const ProcessOptions& options) {
    std::vector<std::string> envStore;
    // Every name in options.env, set or removed, is left out of the copy; the set ones are
    // appended after it. An entry without '=' is matched as a whole name.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!options.env.count(entry.substr(0, entry.find('=')))) envStore.push_back(entry);
    }
    for (const auto& [name, value] : options.env)
        if (value) envStore.push_back(name + "=" + *value);
    std::vector<char*> args, envp;
    std::vector<std::string> argStore = argv;
    for (std::string& a : argStore)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Both ends are close-on-exec; the dup2 onto descriptor 2 makes a copy without that flag, so
    // the child keeps only its standard error.
    if (options.onErrLine && pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, options.outFile.empty() ? "/dev/null" : options.outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.onErrLine)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, options.errFile.empty() ? "/dev/null" : options.errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed, so reads see end of file once the child closes its own.
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    if (rc != 0) {
        if (pipeFds[0] >= 0) close(pipeFds[0]);
        // posix_spawn returns its error instead of setting errno.
        errno = rc;
        return false;
    }
    handle_ = pid;
    errPipe_ = pipeFds[0];
    onErrLine_ = options.onErrLine;
    return true;
}

int Process::wait(std::string* errText) {
    if (handle_ == -1) return -1;
    if (errPipe_ != -1) {
        std::string pending;
        char buf[256];
        for (;;) {
            const ssize_t n = read(static_cast<int>(errPipe_), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (errText) errText->append(buf, static_cast<size_t>(n));
            pending.append(buf, static_cast<size_t>(n));
            deliverLines(pending, onErrLine_);
        }
        close(static_cast<int>(errPipe_));
        errPipe_ = -1;
    }
    int wstatus = 0;
    while (waitpid(static_cast<pid_t>(handle_), &wstatus, 0) < 0 && errno == EINTR) {
    }
    handle_ = -1;
    // A death by signal gives -1. killed_ also covers a kill sent to a child that had already
    // exited normally.
    return WIFEXITED(wstatus) && !killed_ ? WEXITSTATUS(wstatus) : -1;
}

void Process::kill() {
    if (handle_ == -1) return;
    killed_ = ::kill(static_cast<pid_t>(handle_), SIGKILL) == 0;
}
#endif

int RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options, std::string* errText) {
    Process p;
    // Throws instead of returning false, and waits for the exit before returning.
    if (!p.start(argv, options)) throw std::runtime_error("cannot start " + argv.at(0));
    return p.wait(errText);
}

bool RegisterChild(const char* name, ChildRoutine routine) {
    // A second registration under a name replaces the first. Returns true only so that the macro
    // can initialise a static with it.
    routines()[name] = routine;
    return true;
}

bool StartChild(Process& process, const std::string& name, const std::vector<std::string>& args) {
    // The child is this executable, given its path, the flag, the routine's name and then the
    // routine's own arguments.
    std::vector<std::string> argv{os::executablePath(), kChildFlag, name};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.errFile = "";
    return process.start(argv, options);
}

int RunChild(const std::string& name, const std::vector<std::string>& args) {
    Process p;
    if (!StartChild(p, name, args)) throw std::runtime_error("cannot start the child " + name);
    return p.wait();
}

void RunChildIfAsked(int argc, char** argv) {
    const std::vector<std::string> args = os::commandArguments(argc, argv);
    // args begin after the program path, so args[0] is where StartChild's flag lands; anything
    // else is a normal run.
    if (args.size() < 2 || args[0] != kChildFlag) return;
    const auto it = routines().find(args[1]);
    const int status = it == routines().end() ? 127 : it->second({args.begin() + 2, args.end()});
    // _Exit runs no exit handlers or destructors and does not flush stdio, so standard output is
    // flushed first. An unknown name ends with 127.
    std::fflush(stdout);
    std::_Exit(status);
}

bool WaitForFile(const std::string& path, int timeoutMs) {
    // Polls every 10 ms; a file that is there at the first look counts even with a zero timeout.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!os::fileExists(path)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<std::string> WaitForFileBytes(const std::string& path, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::ifstream in(os::fsPath(path), std::ios::binary);
        if (in) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void MakeFile(const std::string& path, const std::string& bytes) {
    // Written under another name and renamed, so that the waiting side never reads half of it.
    const std::string temp = path + ".part";
    {
        std::ofstream out(os::fsPath(temp), std::ios::binary);
        out << bytes;
    }
    os::renameFile(temp, path);
}

#ifndef _WIN32
int RunForked(const std::function<int()>& f) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
        int status = 91;
        try {
            status = f();
        } catch (...) {
        }
        // _exit, so the copy runs none of the parent's exit handlers and flushes none of its
        // duplicated stdio buffers.
        _exit(status);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif
