#pragma once
// A quest's own illustrations: pictures the game shows beside the quest text, 342 or 343 pixels
// wide and 392 to 394 high, in a format the program decodes. The editor adds picture files under
// these rules and the command-line tool packs own pictures under them, with the same messages.
#include "base/QX_Str.h"

#include <string>
#include <vector>

class TBufQX;
class TGraphBufGR;

enum class IllustrationResult {
    Ok,
    Unreadable,  // no picture the program decodes ("FormEdit.ErrorImageJpeg")
    WrongSize,   // not 342-343 x 392-394 ("FormEdit.ErrorImage343")
};

// Whether a picture of that size may be an illustration.
bool IsIllustrationSize(int32_t width, int32_t height);

// Decodes the picture file (UTF-8 name) into picture, 24-bit, and checks its size. Never raises.
IllustrationResult ReadIllustration(const std::string& fileName, TGraphBufGR& picture);
// The same check for picture bytes in memory (an own picture of a quest).
IllustrationResult CheckIllustration(const TBufQX& bytes);

// The language table key of the message for a refused picture; "" for Ok.
const char16_t* IllustrationMessageKey(IllustrationResult result);

// Puts picture files chosen together in the order they are added to a quest: ascending by the
// bytes of their names in the 8-bit code page, letter case counting; equal keys keep their order.
void SortIllustrationFiles(std::vector<WStr>& files);
