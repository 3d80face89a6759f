#include "quest/GameGuard.h"

#include "base/QX_Mem.h"
#include "platform/Cause.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FolderLock.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "quest/LangTable.h"

#include <cerrno>
#include <filesystem>
#include <mutex>

const char* const kRunGuardName = "KV_Zarvane_Run";
const char* const kRefusalRunning = "Finish game Zarvane and program Tolvarin";
const char* const kRefusalFolder = "The program should is in a folder of game Zarvane";

std::string RunRefusalText(RunBlocker blocker, const std::string& lockPath, int code) {
    // The fixed refusal first, as the game's own tools give it, then what runs in the user's words.
    switch (blocker) {
    case RunBlocker::None:
        return {};
    case RunBlocker::Game:
        return LangTextOf(u"Refusal.Game", {kRefusalRunning});
    case RunBlocker::Program:
        return LangTextOf(u"Refusal.Program", {kRefusalRunning});
    case RunBlocker::Tool:
        return LangTextOf(u"Refusal.Tool", {kRefusalRunning});
    case RunBlocker::NoLockFolder:
        return LangTextOf(u"Refusal.NoLockFolder");
    case RunBlocker::LockError:
        return ShownText(ErrorQX(LangTextOf(u"Refusal.LockError", {lockPath}), code));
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

namespace {

// The one hold of the game folder's lock in this process, shared by nested holds; the mutex keeps
// the process's own threads in turn as the lock keeps other programs.
struct HeldLock {
    std::recursive_mutex turn;
    os::FolderLock lock;
    int depth = 0;
    int waitMs = kGameFolderLockWaitMs;
};

HeldLock& held() {
    static HeldLock h;
    return h;
}

// The reason a folder cannot be listed (an errno value), 0 when it can.
int listingError(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(os::fsPath(folder), ec);
    if (!ec) return 0;
    // The two common causes named alike on both systems, whose codes for them differ.
    std::error_code statError;
    const fs::file_type type = fs::status(os::fsPath(folder), statError).type();
    if (type == fs::file_type::not_found) return ENOENT;
    if (type != fs::file_type::directory && type != fs::file_type::none) return ENOTDIR;
    const int code = ec.default_error_condition().value();
    return code ? code : EIO;
}

std::string refusal(const std::string& folder, int code) {
    return LangTextOf(u"Refusal.QuestFolder", {folder, os::causeText(code ? code : EIO)});
}

}  // namespace

void SetGameFolderLockWait(int waitMs) {
    std::lock_guard<std::recursive_mutex> turn(held().turn);
    held().waitMs = waitMs;
}

TGameFolderLock::TGameFolderLock(const TGameFolder& game) {
    HeldLock& h = held();
    h.turn.lock();
    if (h.depth++ > 0) return;
    const std::string folder = os::nativePath(game.Path());
    const os::FolderLockResult result = h.lock.acquire(folder, h.waitMs);
    if (result == os::FolderLockResult::Acquired) return;
    const int waited = h.waitMs, code = h.lock.error();
    --h.depth;
    h.turn.unlock();
    if (result == os::FolderLockResult::Busy)
        RaiseQX(LangTextOf(u"Refusal.GameFolderBusy", {folder, std::to_string(waited / 1000)}));
    RaiseQX(LangTextOf(u"Refusal.GameFolderLock", {folder}), code);
}

TGameFolderLock::~TGameFolderLock() {
    HeldLock& h = held();
    if (--h.depth == 0) h.lock.release();
    h.turn.unlock();
}

std::string PrepareQuestFolder(const TGameFolder& game, bool make) {
    const std::string quests = game.Quests();
    int code = 0;
    // A failed making names the cause (a folder that may not be written); an entry that stands
    // there already (EEXIST: a link to a missing folder, a file) is named by the failed listing.
    if (make && !os::createFolder(quests) && os::lastError() != EEXIST) code = os::lastError();
    if (code) return refusal(quests, code);
    if (const int error = listingError(quests)) return refusal(quests, error);
    return {};
}

std::string QuestFolderRefusal(const TGameFolder& game) {
    const std::string quests = game.Quests();
    std::error_code ec;
    if (std::filesystem::symlink_status(os::fsPath(quests), ec).type() ==
        std::filesystem::file_type::not_found)
        return {};
    const int error = listingError(quests);
    return error ? refusal(quests, error) : std::string();
}

bool QuestFolderListable(const TGameFolder& game) {
    return !game.Empty() && listingError(game.Quests()) == 0;
}
