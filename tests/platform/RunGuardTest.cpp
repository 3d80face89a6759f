#include "platform/RunGuard.h"
#include "platform/Path.h"

#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The lock folder of a test: its own XDG_RUNTIME_DIR, put back afterwards.
class RunGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        keep("XDG_RUNTIME_DIR", runtimeWas);
        keep("HOME", homeWas);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        restore("XDG_RUNTIME_DIR", runtimeWas);
        restore("HOME", homeWas);
    }
    static void keep(const char* name, std::pair<bool, std::string>& was) {
        const char* v = std::getenv(name);
        was = {v != nullptr, v ? v : ""};
    }
    static void restore(const char* name, const std::pair<bool, std::string>& was) {
        if (was.first)
            setenv(name, was.second.c_str(), 1);
        else
            unsetenv(name);
    }

    TempDir runtime;
    std::pair<bool, std::string> runtimeWas, homeWas;
};

// A child that holds the guard in a role for holdMs milliseconds, then ends; the parent waits
// until it holds it.
pid_t holdInChild(os::GuardRole role, int holdMs) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        os::RunGuard guard;
        const bool ok = guard.acquire("TestGuard", role) == os::GuardResult::Acquired;
        const char c = ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        usleep(static_cast<useconds_t>(holdMs) * 1000);
        _exit(ok ? 0 : 1);
    }
    char c = 0;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    close(ready[1]);
    return c == 'y' ? pid : -1;
}

int reap(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(RunGuardTest, TheToolWaitsForTheToolAndNamesWhoHoldsTheGuard) {
    using os::GuardResult;
    using os::GuardRole;
    // A command of the tool holds it briefly: another command waits its turn, the program as well.
    for (GuardRole second : {GuardRole::Tool, GuardRole::Program}) {
        const pid_t tool = holdInChild(GuardRole::Tool, 300);
        ASSERT_GT(tool, 0);
        os::RunGuard guard;
        EXPECT_EQ(guard.acquire("TestGuard", second, 0), GuardResult::ToolRuns) << "no wait, no turn";
        EXPECT_EQ(guard.acquire("TestGuard", second, 60000), GuardResult::Acquired);
        EXPECT_EQ(reap(tool), 0);
    }
    // The program holds it for its life: a command is refused at once, naming the program, however
    // long it would wait.
    const pid_t program = holdInChild(GuardRole::Program, 300);
    ASSERT_GT(program, 0);
    os::RunGuard guard;
    EXPECT_EQ(guard.acquire("TestGuard", GuardRole::Tool, 600000), GuardResult::ProgramRuns);
    EXPECT_EQ(guard.acquire("TestGuard", GuardRole::Program, 0), GuardResult::ProgramRuns);
    EXPECT_EQ(reap(program), 0);
}

TEST_F(RunGuardTest, TheLockLivesOnlyInAFolderOfTheUsersOwn) {
    TempDir shared;
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);  // like /tmp: anybody may put a name there
    TempDir home;
    struct Case {
        const char* runtime;
        const char* home;
        std::string folder;  // "" when none serves
    } cases[] = {
        {"runtime", "home", runtime.path()},
        {nullptr, "home", home.path() + "/.cache"},
        {"shared", "home", home.path() + "/.cache"},
        {"shared", "shared", ""},
        {nullptr, nullptr, ""},
        {"", "missing", ""},
    };
    auto pick = [&](const char* which) -> std::string {
        const std::string w = which ? which : "";
        return w == "runtime"   ? runtime.path()
               : w == "home"    ? home.path()
               : w == "shared"  ? shared.path()
               : w == "missing" ? home.path() + "/missing"
                                : w;
    };
    for (const Case& c : cases) {
        c.runtime ? setenv("XDG_RUNTIME_DIR", pick(c.runtime).c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
        c.home ? setenv("HOME", pick(c.home).c_str(), 1) : unsetenv("HOME");
        EXPECT_EQ(os::RunGuard::lockFolder(), c.folder)
            << (c.runtime ? c.runtime : "-") << " " << (c.home ? c.home : "-");
        os::RunGuard guard;
        EXPECT_EQ(guard.acquire("TestGuard", os::GuardRole::Program),
                  c.folder.empty() ? os::GuardResult::NoFolder : os::GuardResult::Acquired);
    }
    EXPECT_FALSE(os::fileExists(shared.file("TestGuard.lock"))) << "nothing is put in a shared folder";
}

TEST_F(RunGuardTest, ALockFileThatCannotBeUsedIsAnErrorWithItsCause) {
    ASSERT_TRUE(os::createFolder(runtime.file("TestGuard.lock")));
    os::RunGuard guard;
    EXPECT_EQ(guard.acquire("TestGuard", os::GuardRole::Tool), os::GuardResult::Failed);
    EXPECT_EQ(guard.error(), EISDIR);
    EXPECT_EQ(guard.path(), runtime.file("TestGuard.lock"));
}

TEST(ProcessScan, AProcessThatCannotBeReadIsNotRunningAndTheScanGoesOn) {
    TempDir proc;
    // A process that ended during the scan: its folder is listed, its files read with an error or
    // are gone.
    ASSERT_TRUE(os::createFolder(proc.file("10")));
    ASSERT_TRUE(os::createFolder(proc.file("10/cmdline")));
    ASSERT_TRUE(os::createFolder(proc.file("10/comm")));
    ASSERT_TRUE(os::createFolder(proc.file("11")));
    EXPECT_FALSE(os::processRunning("zarvane.exe", proc.path()));
    ASSERT_TRUE(os::createFolder(proc.file("12")));
    proc.write("12/cmdline", std::string("C:\\Games\\zarvane.exe\0", 21));
    EXPECT_TRUE(os::processRunning("zarvane.exe", proc.path()));
}
