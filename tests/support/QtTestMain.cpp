// The main of GUI test programs: one application object for all tests, made before them and
// destroyed after them (a static one would outlive Qt's own objects at exit); a child routine
// (support/Process.h) when started as one. Each test is checked for leaving the current folder as
// it found it.
#include "FolderGuard.h"
#include "Process.h"
#include "app/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    RunChildIfAsked(argc, argv);
    // Tests run headless; a display is never needed, also when ctest lists the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TolvarinApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    InstallCurrentFolderGuard();
    const int status = RUN_ALL_TESTS();
    return CurrentFolderGuardFailed() ? 1 : status;
}
