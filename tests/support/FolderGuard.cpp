/*
 * Implements the per-test folder check as a gtest listener: each test start records the current
 * folder, each end compares it, and on a difference the listener reports the test, restores the
 * folder and sets the file-wide flag that CurrentFolderGuardFailed reads.
 */
#include "FolderGuard.h"

#include "platform/Path.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

bool failed = false;

class Guard : public ::testing::EmptyTestEventListener {
    std::string before_;
    void OnTestStart(const ::testing::TestInfo&) override { before_ = os::currentFolder(); }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const std::string after = os::currentFolder();
        if (after == before_) return;
        std::fprintf(stderr, "%s.%s left the current folder changed: %s (was %s)\n", test.test_suite_name(),
                     test.name(), after.c_str(), before_.c_str());
        os::setCurrentFolder(before_);
        failed = true;
    }
};

}  // namespace

void InstallCurrentFolderGuard() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Guard);
}

bool CurrentFolderGuardFailed() {
    return failed;
}
