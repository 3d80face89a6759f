// The configuration files the game-folder search reads: Steam's libraryfolders.vdf and Lutris game
// files. Neither reader may fail on any text, and what they give back comes from the text: a
// library path is never longer than the text (escapes only shorten), a Lutris path is absolute
// and never longer than the text plus the home folder that "~/" stands for.
#include "quest/GameSearch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "game_search: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& path : SteamLibraryPaths(text))
        check(path.size() <= size, "a library path longer than the text");
    const std::string home = "/home/u";
    for (const std::string& path : LutrisGamePaths(text, home)) {
        check(!path.empty() && path[0] == '/', "a Lutris path that is not absolute");
        check(path.size() <= size + home.size(), "a Lutris path longer than the text");
    }
    return 0;
}
