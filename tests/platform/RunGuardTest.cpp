#include "platform/RunGuard.h"
#include "platform/Path.h"

#include "support/Process.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

// The lock folder of a test: its own XDG_RUNTIME_DIR, put back afterwards.
class RunGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        keep("XDG_RUNTIME_DIR", runtimeWas);
        keep("HOME", homeWas);
        testsys::setEnv("XDG_RUNTIME_DIR", runtime.path());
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
            testsys::setEnv(name, was.second);
        else
            testsys::unsetEnv(name);
    }

    TempDir runtime;
    std::pair<bool, std::string> runtimeWas, homeWas;
};

// Holds the guard in the role args[0] until the file args[1] exists, then 200 ms more, and ends;
// writes "y" to the file args[2] once it holds it, or "n", the result and the error when it could
// not take it. Holding until told (not for a fixed time) keeps the test right on a loaded machine.
TOLVARIN_CHILD(holdGuard) {
    os::RunGuard guard;
    const os::GuardResult result = guard.acquire("TestGuard", static_cast<os::GuardRole>(std::stoi(args.at(0))));
    const bool ok = result == os::GuardResult::Acquired;
    MakeFile(args.at(2), ok ? "y"
                            : "n result " + std::to_string(static_cast<int>(result)) + " error " +
                                  std::to_string(guard.error()));
    if (!ok) return 1;
    if (!WaitForFile(args.at(1), 600000)) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}

// A child that holds the guard in a role until release() is called; start() succeeds once it holds
// it, else says what went wrong.
class Holder {
    TempDir rendezvous;  // outlives the child

public:
    ::testing::AssertionResult start(os::GuardRole role) {
        const std::string ready = rendezvous.file("ready");
        if (!StartChild(child, "holdGuard", {std::to_string(static_cast<int>(role)), rendezvous.file("release"), ready}))
            return ::testing::AssertionFailure() << "the holder did not start";
        const std::optional<std::string> said = WaitForFileBytes(ready);
        if (!said) return ::testing::AssertionFailure() << "the holder never said whether it got the guard";
        if (*said != "y") return ::testing::AssertionFailure() << "the holder did not get the guard: " << *said;
        return ::testing::AssertionSuccess();
    }
    void release() { MakeFile(rendezvous.file("release")); }
    Process child;
};

// Waits until args[0] exists.
TOLVARIN_CHILD(waitForFile) {
    return WaitForFile(args.at(0), 120000) ? 0 : 1;
}

}  // namespace

TEST_F(RunGuardTest, TheToolWaitsForTheToolAndNamesWhoHoldsTheGuard) {
    using os::GuardResult;
    using os::GuardRole;
    // A command of the tool holds it briefly: another command waits its turn, the program as well.
    for (GuardRole second : {GuardRole::Tool, GuardRole::Program}) {
        Holder tool;
        ASSERT_TRUE(tool.start(GuardRole::Tool));
        os::RunGuard guard;
        EXPECT_EQ(guard.acquire("TestGuard", second, 0), GuardResult::ToolRuns) << "no wait, no turn";
        tool.release();
        EXPECT_EQ(guard.acquire("TestGuard", second, 60000), GuardResult::Acquired);
        EXPECT_EQ(tool.child.wait(), 0);
    }
    // The program holds it for its life: a command is refused at once, naming the program, however
    // long it would wait.
    Holder program;
    ASSERT_TRUE(program.start(GuardRole::Program));
    os::RunGuard guard;
    EXPECT_EQ(guard.acquire("TestGuard", GuardRole::Tool, 600000), GuardResult::ProgramRuns);
    EXPECT_EQ(guard.acquire("TestGuard", GuardRole::Program, 0), GuardResult::ProgramRuns);
    program.release();
    EXPECT_EQ(program.child.wait(), 0);
}

// A holder that is killed lets go of the guard with its end, on both systems.
TEST_F(RunGuardTest, AKilledHolderLetsGoOfTheGuard) {
    Holder holder;
    ASSERT_TRUE(holder.start(os::GuardRole::Program));
    os::RunGuard guard;
    EXPECT_EQ(guard.acquire("TestGuard", os::GuardRole::Tool, 0), os::GuardResult::ProgramRuns);
    holder.child.kill();
    EXPECT_EQ(holder.child.wait(), -1);
    EXPECT_EQ(guard.acquire("TestGuard", os::GuardRole::Program, 0), os::GuardResult::Acquired);
}

#ifdef _WIN32
// Windows: the guard is a pair of named events in the user's session. No folder, so the
// environment does not matter; a name that another kind of object holds is an error.
TEST_F(RunGuardTest, TheGuardIsANamedKernelObject) {
    testsys::unsetEnv("XDG_RUNTIME_DIR");
    testsys::unsetEnv("HOME");
    EXPECT_EQ(os::RunGuard::lockFolder(), "");
    {
        os::RunGuard guard;
        EXPECT_EQ(guard.acquire("TestGuard", os::GuardRole::Program), os::GuardResult::Acquired);
        EXPECT_EQ(guard.path(), "TestGuard");
    }
    HANDLE other = CreateMutexW(nullptr, FALSE, L"TestGuardTaken");
    ASSERT_NE(other, nullptr);
    os::RunGuard guard;
    EXPECT_EQ(guard.acquire("TestGuardTaken", os::GuardRole::Tool), os::GuardResult::Failed);
    EXPECT_EQ(guard.error(), EEXIST);
    CloseHandle(other);
    EXPECT_EQ(guard.acquire("TestGuardTaken", os::GuardRole::Tool), os::GuardResult::Acquired);
}

// The game is found in the system's list of processes by its program's file name, letter case
// ignored: a copy of this test program named ZARVANE.EXE stands in for it.
TEST(ProcessScan, FindsTheGameInTheSystemsProcessList) {
    TempDir dir;
    const std::string game = dir.file("ZARVANE.EXE");
    std::filesystem::copy_file(std::filesystem::path(os::executablePath()), std::filesystem::path(game));
    EXPECT_FALSE(os::processRunning("zarvane.exe"));
    Process running;
    ASSERT_TRUE(running.start({game, "--tolvarin-child", "waitForFile", dir.file("done")}));
    bool found = false;
    for (int i = 0; i < 500 && !found; ++i) {
        found = os::processRunning("zarvane.exe");
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(os::processRunning("zarvane.exe.bak"));
    MakeFile(dir.file("done"));
    EXPECT_EQ(running.wait(), 0);
    EXPECT_FALSE(os::processRunning("zarvane.exe"));
}
#else

TEST_F(RunGuardTest, TheLockLivesOnlyInAFolderOfTheUsersOwn) {
    TempDir shared;
    ASSERT_TRUE(testsys::setMode(shared.path(), 01777));  // like /tmp: anybody may put a name there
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
        c.runtime ? testsys::setEnv("XDG_RUNTIME_DIR", pick(c.runtime)) : testsys::unsetEnv("XDG_RUNTIME_DIR");
        c.home ? testsys::setEnv("HOME", pick(c.home)) : testsys::unsetEnv("HOME");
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
#endif
