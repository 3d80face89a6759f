// The main of the test programs: a child routine when started as one, else the tests, each
// checked for leaving the current folder as it found it.
#include "FolderGuard.h"
#include "Process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    RunChildIfAsked(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    InstallCurrentFolderGuard();
    const int status = RUN_ALL_TESTS();
    return CurrentFolderGuardFailed() ? 1 : status;
}
