#pragma once
// The clean-up of what killed runs left behind: the work folders (".tolvarin-" and six letters or
// digits) that their marker proves Tolvarin's and that no live process holds (os::removeLeftovers).
// Nothing is removed for its name alone: the user's files and folders that look like a work name,
// or like the fixed work-file names of earlier versions ("*.pkg.saving" and "00000000.tmp" beside
// packages, "Tolvarin.txt.??????" and "Tolvarin.hst.??????" in the game folder, "tlv??????" and
// "tlvquest-??????" in the temporary folder), stay, and each is named once a run in a line on
// standard error ("tolvarin: left alone, not provably a leftover of Tolvarin: PATH").
#include "quest/GameDir.h"

#include <string>

// Before a package is saved or replaced in folder.
void CleanUpPackageFolder(const std::string& folder);
// Before the connection files are written (the game folder).
void CleanUpGameFolder(const TGameFolder& game);
// At the program's start: the game folder, its quest folder and the temporary folder.
void CleanUpLeftovers(const TGameFolder& game);
