#pragma once
// A program run as the user runs it, in a child process: its exit status, wall time, CPU time and
// peak memory. A child counts the peak memory of the process that starts it as its own, so a
// benchmark that grows large starts its children through a ChildLauncher, forked while it is small.
// Linux only, like the benchmarks that measure children.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

struct ChildRun {
    double wall = 0;  // seconds
    double cpu = 0;   // user and system seconds of the child
    double peakMiB = 0;
    int status = -1;  // exit status, -1 when it did not start or did not exit
};

// Where the child's error output goes; its standard output always goes to /dev/null.
enum class ChildErrors { Shown, Hidden };

inline double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs program with args and waits for it.
inline ChildRun runChild(const std::string& program, const std::vector<std::string>& args, ChildErrors errors) {
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errors == ChildErrors::Hidden) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ChildRun r;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A process forked by start() that runs every child of one program. Requests travel as argument
// lists, each argument followed by a NUL, then an empty one (so no argument may be empty); each
// answer is a ChildRun.
class ChildLauncher {
public:
    ChildLauncher(std::string program, ChildErrors errors) : program_(std::move(program)), errors_(errors) {}

    // Call early, while this process is small.
    void start() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::abort();
        if (fork() == 0) {
            ::close(in[1]);
            ::close(out[0]);
            for (std::vector<std::string> args; readArgs(in[0], args); args.clear()) {
                const ChildRun r = runChild(program_, args, errors_);
                if (::write(out[1], &r, sizeof r) != sizeof r) break;
            }
            _exit(0);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }

    ChildRun run(const std::vector<std::string>& args) {
        std::string request;
        for (const std::string& a : args)
            request += a + '\0';
        request += '\0';
        for (size_t done = 0; done < request.size();) {
            const ssize_t n = ::write(to_, request.data() + done, request.size() - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        ChildRun r;
        if (::read(from_, &r, sizeof r) != sizeof r) std::abort();
        return r;
    }

private:
    std::string program_;
    ChildErrors errors_;
    int to_ = -1, from_ = -1;
    std::string pending_;  // read in the forked process: bytes past the request being parsed

    bool readArgs(int fd, std::vector<std::string>& args) {
        std::string arg;
        char buf[4096];
        for (;;) {
            for (size_t i = 0; i < pending_.size(); ++i) {
                const char c = pending_[i];
                if (c != '\0') {
                    arg += c;
                } else if (arg.empty()) {
                    pending_.erase(0, i + 1);
                    return true;
                } else {
                    args.push_back(std::move(arg));
                    arg.clear();
                }
            }
            pending_.clear();
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return false;
            pending_.assign(buf, static_cast<size_t>(n));
        }
    }
};

}  // namespace bench
