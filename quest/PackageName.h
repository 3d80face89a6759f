#pragma once
// Which package file names the quest list can carry. A listed package's name is written into the
// connection list, which is parameter text without escapes, and handed to the game, which runs
// under a compatibility layer with Windows' rules for names; the program also opens, replaces and
// deletes the file by that name in the quest folder. Names either of them would change are not
// listed, not connected and not saved under.
#include "base/QX_Str.h"

#include <string>

enum class PackageNameFault {
    None,
    Encoding,   // the file system's bytes are no UTF-8 text
    CodePage,   // a character the 8-bit code page lacks
    Control,    // a control character (line ends included)
    Brace,      // "{" or "}", which open and close blocks of parameter text
    Forbidden,  // a character Windows forbids in names: \ / : * ? " < > |
    EdgeBlank,  // a blank at the start or the end, which parameter text drops
    TooLong,    // more than the 255 bytes a file name may have
};

// Why name (a bare file name as the file system gives it, UTF-8) cannot be listed; None when it can.
PackageNameFault PackageNameFaultOf(const std::string& name);
// The same for a name typed by the user.
PackageNameFault PackageNameFaultOf(WView name);
// The reason in English words, for the command-line tool ("" for None).
std::string PackageNameFaultText(PackageNameFault fault);

// The package path of a quest without a file yet, from the file name the author typed: the text
// with ".pkg" added unless it ends so already (letter case ignored), trimmed; "" when nothing but
// blanks was typed.
WStr TypedPackagePath(WView typed);
