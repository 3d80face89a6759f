#include "quest/GameGuard.h"

const char* const kRunGuardName = "KV_Zarvane_Run";
const char* const kRefusalRunning = "Finish game Zarvane and program Tolvarin";
const char* const kRefusalFolder = "The program should is in a folder of game Zarvane";
