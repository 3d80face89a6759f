#pragma once
// A check around every test: the process's current folder is the same after the test as before
// it. The program never changes it, so a test that does must put it back; one that leaves it
// changed is named on standard error, the folder is put back for the tests after it, and
// CurrentFolderGuardFailed() turns true (the test main then fails).
void InstallCurrentFolderGuard();
bool CurrentFolderGuardFailed();
