#include "RunCli.h"

#include "support/TempDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Spawn {
    std::vector<std::string> argStore, envStore;
    std::vector<char*> argv, envp;

    Spawn(const std::vector<std::string>& args, const std::string& runtimeDir) {
        argStore.push_back(TOLVARIN_CLI);
        argStore.insert(argStore.end(), args.begin(), args.end());
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        envStore.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) envStore.emplace_back(*e);
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

int reap(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& runtimeDir) {
    TempDir capture;
    const std::string outFile = capture.file("out"), errFile = capture.file("err");
    Spawn spawn(args, runtimeDir);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, spawn.argv[0], &actions, nullptr, spawn.argv.data(), spawn.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + spawn.argStore[0] + ": " + std::strerror(rc));
    CliResult r;
    r.status = reap(pid);
    r.out = TempDir::read(outFile);
    r.err = TempDir::read(errFile);
    return r;
}

CliResult RunCliWatching(const std::vector<std::string>& args, const std::string& runtimeDir,
                         const std::function<void(const std::string& line)>& onLine) {
    TempDir capture;
    const std::string outFile = capture.file("out");
    Spawn spawn(args, runtimeDir);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, spawn.argv[0], &actions, nullptr, spawn.argv.data(), spawn.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + spawn.argStore[0] + ": " + std::strerror(rc));
    }
    CliResult r;
    std::string pending;
    char buf[256];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.err.append(buf, static_cast<size_t>(n));
        pending.append(buf, static_cast<size_t>(n));
        for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1))
            onLine(pending.substr(0, eol));
    }
    close(pipeFds[0]);
    r.status = reap(pid);
    r.out = TempDir::read(outFile);
    return r;
}
