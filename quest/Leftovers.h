#pragma once
// The clean-up of what killed runs left behind: work files and work folders (".tolvarin-" and six
// letters or digits), and the fixed work-file names of earlier versions ("*.pkg.saving",
// "00000000.tmp" beside packages, "Tolvarin.txt.??????" and "Tolvarin.hst.??????" in the game
// folder, "tlv??????" and "tlvquest-??????" in the temporary folder). Only the user's own entries
// that no live process holds are removed; links and hard-linked files are left alone.
#include <string>

// Before a package is saved or replaced in folder.
void CleanUpPackageFolder(const std::string& folder);
// Before the connection files are written (the game folder, GameDir).
void CleanUpGameFolder();
// At the program's start: the game folder, the quest folder and the temporary folder. Files of the
// temporary folder that their writers never held are taken only when an hour old.
void CleanUpLeftovers();
