#pragma once
// Other processes for tests, on POSIX and Windows alike: programs run with their output caught,
// and child routines, pieces of a test run in a new process of the test program itself.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProcessOptions {
    // Environment variables set (a value) or removed (nullopt) for the process.
    std::map<std::string, std::optional<std::string>> env;
    std::string outFile;  // standard output to this file ("": discarded)
    std::string errFile;  // standard error to this file ("": discarded, or to onErrLine)
    // Called with each line the process writes to standard error, as it writes it.
    std::function<void(const std::string& line)> onErrLine;
    std::string folder;  // the process's current folder ("": this one's)
};

// A process started and not yet waited for.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] (a path) with the arguments; false when it cannot be started.
    bool start(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    // Waits for the end (reading standard error for onErrLine meanwhile): the exit status, or -1
    // when the process did not end normally. errText gets what standard error carried for onErrLine.
    int wait(std::string* errText = nullptr);
    // Ends the process at once, as a kill by the user would; wait() then gives -1.
    void kill();

private:
    bool killed_ = false;
    intptr_t handle_ = -1;  // pid, or the process handle
    intptr_t errPipe_ = -1;
    std::function<void(const std::string&)> onErrLine_;
};

// Runs a program to its end: its exit status (-1 when it did not end normally). Throws when it
// cannot be started.
int RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {},
               std::string* errText = nullptr);

// A child routine: named code that a test runs in a new process, with string arguments; its return
// value is the process's exit status. Define one with TOLVARIN_CHILD(name) { ... } at namespace
// scope; the test program's main runs it when started as a child.
using ChildRoutine = int (*)(const std::vector<std::string>& args);
bool RegisterChild(const char* name, ChildRoutine routine);
#define TOLVARIN_CHILD(name)                                                                                 \
    static int name(const std::vector<std::string>& args);                                               \
    static const bool name##_registered = RegisterChild(#name, name);                                    \
    static int name([[maybe_unused]] const std::vector<std::string>& args)

// Runs the routine in a new process and waits for it: its exit status.
int RunChild(const std::string& name, const std::vector<std::string>& args = {});
// Starts the routine in a new process.
bool StartChild(Process& process, const std::string& name, const std::vector<std::string>& args = {});
// The main's part: when this process was started as a child, runs the routine and ends with its
// status; else returns.
void RunChildIfAsked(int argc, char** argv);

// Rendezvous between a test and its child through files: the child makes a file, the other side
// waits for it (up to timeoutMs; false when it did not come).
bool WaitForFile(const std::string& path, int timeoutMs = 60000);
void MakeFile(const std::string& path, const std::string& bytes = "y");
// The bytes of a file made with MakeFile, once it is there and can be opened (on Windows the
// renaming side holds it open for a moment after the rename, and an open meanwhile is refused);
// nullopt when that did not happen within timeoutMs.
std::optional<std::string> WaitForFileBytes(const std::string& path, int timeoutMs = 60000);

#ifndef _WIN32
// POSIX: runs f in a forked copy of this process, for what cannot be undone in the test's own
// (lowered resource limits): f's result is the exit status, 91 when f threw, -1 when the copy did
// not end normally.
int RunForked(const std::function<int()>& f);
#endif
