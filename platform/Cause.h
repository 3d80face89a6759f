#pragma once
// Why a system call failed, in plain words for a message: "permission denied", "disk full",
// "locked by another program"... Messages keep their own text first and add these words.
#include <string>

namespace os {

// The words for a system error code (errno, or kLockedError); "" for 0.
std::string causeText(int code);

}  // namespace os
