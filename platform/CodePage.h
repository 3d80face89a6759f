#pragma once
// Text conversion between UTF-16 (the program's wide strings), UTF-8 (names given to the file
// system, messages) and the configured 8-bit code page (file contents, names inside packages).
// The code page is Windows-1251 unless the environment variable TOLVARIN_CODEPAGE names another:
// an iconv name on POSIX; on Windows a code page number, alone or after "CP", "WINDOWS-" or "IBM",
// or one of the iconv names KOI8-R, KOI8-U, ISO-8859-1 to ISO-8859-15. Characters the code page
// lacks become "?".
#include <string>
#include <string_view>

namespace os {

// The iconv name of the code page in use.
const std::string& codePageName();
// Changes the code page (tests, tools); an unknown name keeps the old one and returns false.
bool setCodePage(const std::string& name);

std::u16string fromCodePage(std::string_view bytes);
// The same into text, whose memory is reused from call to call.
void fromCodePage(std::string_view bytes, std::u16string& text);
std::string toCodePage(std::u16string_view text);

// True when every character of text has a byte in the code page (it survives the round trip).
bool fitsCodePage(std::u16string_view text);

std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

}  // namespace os
