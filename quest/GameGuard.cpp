#include "quest/GameGuard.h"

#include "base/QX_Mem.h"

const char* const kRunGuardName = "KV_Zarvane_Run";
const char* const kRefusalRunning = "Finish game Zarvane and program Tolvarin";
const char* const kRefusalFolder = "The program should is in a folder of game Zarvane";

std::string RunRefusalText(RunBlocker blocker, const std::string& lockPath, int code) {
    const std::string running = std::string(kRefusalRunning) + ": ";
    switch (blocker) {
    case RunBlocker::None:
        return {};
    case RunBlocker::Game:
        return running + "the game Zarvane is running";
    case RunBlocker::Program:
        return running + "Tolvarin is running";
    case RunBlocker::Tool:
        return running + "tolvarin-cli is changing the game folder";
    case RunBlocker::NoLockFolder:
        return "No folder of your own for the run lock: set XDG_RUNTIME_DIR or HOME to a folder that only "
               "you "
               "can change";
    case RunBlocker::LockError:
        return ShownText(ErrorQX("Cannot use the run lock " + lockPath, code));
    }
    return {};
}

RunBlocker TakeRunGuard(os::RunGuard& guard, os::GuardRole role, int waitMs, const std::string& procRoot) {
    switch (guard.acquire(kRunGuardName, role, waitMs)) {
    case os::GuardResult::Acquired:
        break;
    case os::GuardResult::ProgramRuns:
        return RunBlocker::Program;
    case os::GuardResult::ToolRuns:
        return RunBlocker::Tool;
    case os::GuardResult::NoFolder:
        return RunBlocker::NoLockFolder;
    case os::GuardResult::Failed:
        return RunBlocker::LockError;
    }
    if (os::processRunning("zarvane.exe", procRoot)) {
        guard.release();
        return RunBlocker::Game;
    }
    return RunBlocker::None;
}
