#pragma once
// A game folder of many copies of one quest package (2 KiB of logic, three 343 x 394 JPEG
// illustrations of its own), as a large quest collection looks to the program.
#include "support/TempDir.h"

#include <string>
#include <vector>

struct LargeGame {
    TempDir dir;
    std::vector<std::string> names;  // the packages' file names in PQuest
    std::vector<std::string> pictures;  // the three illustrations' bytes
    explicit LargeGame(int count);
};

// One game folder per count, made on first use and kept for the program's life.
LargeGame& largeGame(int count);
