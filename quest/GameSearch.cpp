#include "quest/GameSearch.h"

#include "platform/File.h"
#include "platform/FsPath.h"
#include "platform/Path.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

const char* const kGameProgram = "zarvane.exe";
// Steam and Lutris files are small; more than this is not one of them.
constexpr int64_t kConfigFileBytes = 1 << 20;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An absolute path of this system: on Windows also "C:/…".
bool absolute(std::string_view path) {
    return fs::path(std::u8string(path.begin(), path.end())).is_absolute();
}

// The first kConfigFileBytes of a configuration file; empty when it is no regular file (a named
// pipe is refused at once, never waited on) or cannot be read.
std::string readConfigFile(const fs::path& file) {
    os::File in;
    if (file.empty() || !in.open(os::fromFsPath(file), os::Access::Read)) return {};
    std::string text(static_cast<size_t>(kConfigFileBytes), '\0');
    const int64_t n = in.read(text.data(), kConfigFileBytes);
    text.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return text;
}

bool isFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// The path by which a folder is known once: its canonical path, else the path as given.
std::string keyOf(const fs::path& dir) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(dir, ec);
    return os::fromFsPath(ec ? dir.lexically_normal() : canonical);
}

class Search {
public:
    Search(const GameSearchLimits& limits, GameSearchWork& work)
        : limits_(limits), budget_(limits.folderBudget), work_(work) {}

    std::vector<std::string> found;

    // The folders of dir (links followed), sorted; none when dir cannot be read.
    std::vector<fs::path> subfolders(const fs::path& dir) {
        std::vector<fs::path> result;
        if (!isFolder(dir) || !read()) return result;
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError)) result.push_back(it->path());
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    // The entry of dir named name, letter case ignored (an exact match wins); empty when none.
    // Only a name missing as written makes the folder be read.
    fs::path child(const fs::path& dir, const std::string& name) {
        if (dir.empty()) return {};
        const fs::path exact = dir / os::fsPath(name);
        std::error_code ec;
        if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
        if (!isFolder(dir) || !read()) return {};
        const std::string found = os::findCaseInsensitive(os::fromFsPath(exact));
        return found.empty() ? fs::path() : os::fsPath(found);
    }

    // A Wine prefix: its drive_c is searched, once; a folder named again is not looked into again.
    bool prefix(const fs::path& dir) {
        const auto [seen, fresh] = prefixes_.try_emplace(keyOf(dir), false);
        if (!fresh) return seen->second;
        if (!isFolder(dir)) return false;
        const fs::path drive = child(dir, "drive_c");
        if (!isFolder(drive)) return false;
        seen->second = true;
        tree(drive, limits_.prefixDepth);
        return true;
    }

    // A Steam library: its installed games, and the Proton prefixes it holds.
    void library(const fs::path& dir) {
        if (!isFolder(dir) || !libraries_.insert(keyOf(dir)).second) return;
        const fs::path apps = child(dir, "steamapps");
        if (apps.empty()) return;
        const fs::path common = child(apps, "common");
        if (isFolder(common)) tree(common, limits_.libraryDepth);
        const fs::path compat = child(apps, "compatdata");
        if (!isFolder(compat)) return;
        for (const fs::path& game : subfolders(compat)) {
            const fs::path pfx = child(game, "pfx");
            if (!pfx.empty()) prefix(pfx);
        }
    }

    // A program file named in a configuration: its folder, when that is a game folder; each
    // folder looked at once.
    void program(const fs::path& file) {
        if (!os::equalsIgnoreAsciiCase(os::fromFsPath(file.filename()), kGameProgram)) return;
        const fs::path folder = file.parent_path();
        if (!isFolder(folder) || !programs_.insert(keyOf(folder)).second) return;
        std::error_code ec;
        const fs::path exe = child(folder, kGameProgram);
        if (!exe.empty() && fs::is_regular_file(exe, ec)) add(folder);
    }

    // A folder where programs are installed: searched libraryDepth levels down, once.
    void programFolder(const fs::path& dir) {
        if (isFolder(dir) && programs_.insert(keyOf(dir)).second) tree(dir, limits_.libraryDepth);
    }

    // A path named by a configuration file costs one of the budget, however often it is named:
    // false when the budget is spent and the search ends.
    bool configPath() { return spend(); }

private:
    bool spend() {
        if (budget_ == 0) return false;
        --budget_;
        return true;
    }

    // A folder read: counted, and paid from the budget.
    bool read() {
        if (!spend()) return false;
        ++work_.foldersRead;
        return true;
    }

    void add(const fs::path& dir) {
        const std::string path = keyOf(dir);
        if (folders_.insert(path).second) found.push_back(path);
    }

    // dir and its folders depth levels down; links to folders are not followed (a prefix links to
    // the home folder and to "/"), and the system's own "windows" folder is left out. A game
    // folder is not searched further.
    void tree(const fs::path& dir, int depth) {
        if (!read()) return;
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        std::vector<fs::path> below;
        bool holds = false;
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = os::fromFsPath(it->path().filename());
            std::error_code typeError;
            const bool link = it->is_symlink(typeError);
            if (os::equalsIgnoreAsciiCase(name, kGameProgram)) {
                holds = holds || it->is_regular_file(typeError);
            } else if (!link && depth > 0 && it->is_directory(typeError) &&
                       !os::equalsIgnoreAsciiCase(name, "windows")) {
                below.push_back(it->path());
            }
        }
        if (holds) {
            add(dir);
            return;
        }
        std::sort(below.begin(), below.end());
        for (const fs::path& folder : below)
            tree(folder, depth - 1);
    }

    GameSearchLimits limits_;
    size_t budget_;
    GameSearchWork& work_;
    std::map<std::string, bool> prefixes_;  // folder -> whether it is a prefix
    std::set<std::string> libraries_, programs_, folders_;
};

}  // namespace

bool HoldsGame(const std::string& folder) {
    return os::fileExists((folder.empty() ? std::string() : folder + "/") + kGameProgram);
}

std::vector<std::string> SteamLibraryPaths(std::string_view vdf) {
    enum class Kind { String, Open, Close, End };
    struct Token {
        Kind kind;
        std::string text;
    };
    size_t i = 0;
    auto next = [&]() -> Token {
        for (;;) {
            while (i < vdf.size() && isSpace(vdf[i]))
                ++i;
            if (i + 1 < vdf.size() && vdf[i] == '/' && vdf[i + 1] == '/') {
                while (i < vdf.size() && vdf[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        if (i >= vdf.size()) return {Kind::End, {}};
        const char c = vdf[i];
        if (c == '{' || c == '}') {
            ++i;
            return {c == '{' ? Kind::Open : Kind::Close, {}};
        }
        std::string text;
        if (c == '"') {
            for (++i; i < vdf.size() && vdf[i] != '"'; ++i) {
                if (vdf[i] == '\\' && i + 1 < vdf.size()) {
                    const char e = vdf[++i];
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    text += vdf[i];
                }
            }
            if (i >= vdf.size()) return {Kind::End, {}};  // unterminated: the text ends here
            ++i;
            return {Kind::String, text};
        }
        while (i < vdf.size() && !isSpace(vdf[i]) && vdf[i] != '{' && vdf[i] != '}' && vdf[i] != '"')
            text += vdf[i++];
        return {Kind::String, text};
    };

    std::vector<std::string> paths;
    int depth = 0;
    for (;;) {
        const Token key = next();
        if (key.kind == Kind::End || (key.kind == Kind::Close && depth == 0)) break;
        if (key.kind != Kind::String) {
            depth += key.kind == Kind::Open ? 1 : -1;
            continue;
        }
        const Token value = next();
        if (value.kind == Kind::End || (value.kind == Kind::Close && depth == 0)) break;
        if (value.kind != Kind::String) {
            depth += value.kind == Kind::Open ? 1 : -1;
            continue;
        }
        // "path" in each numbered block; the older form numbers the folders themselves.
        if (os::equalsIgnoreAsciiCase(key.text, "path") || (depth == 1 && allDigits(key.text)))
            paths.push_back(value.text);
    }
    return paths;
}

std::vector<std::string> LutrisGamePaths(std::string_view yml, const std::string& home) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < yml.size()) {
        size_t end = yml.find('\n', start);
        if (end == std::string_view::npos) end = yml.size();
        std::string_view line = trim(yml.substr(start, end - start));
        start = end + 1;
        std::string_view value;
        if (line.rfind("prefix:", 0) == 0) {
            value = trim(line.substr(7));
        } else if (line.rfind("exe:", 0) == 0) {
            value = trim(line.substr(4));
        } else {
            continue;
        }
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (value.rfind("~/", 0) == 0 && !home.empty()) {
            paths.push_back(home + std::string(value.substr(1)));
        } else if (!value.empty() && (value.front() == '/' || absolute(value))) {
            paths.push_back(std::string(value));
        }
    }
    return paths;
}

namespace {

// A Steam folder: a library itself, and the list of the others. False when the search ends.
bool searchSteam(Search& search, const fs::path& steam) {
    if (!isFolder(steam)) return true;
    search.library(steam);
    for (const char* folder : {"steamapps", "config"}) {
        const fs::path file = search.child(search.child(steam, folder), "libraryfolders.vdf");
        for (const std::string& library : SteamLibraryPaths(readConfigFile(file))) {
            if (!search.configPath()) return false;
            search.library(os::fsPath(library));
        }
    }
    return true;
}

void searchPlaces(Search& search, const WindowsGamePlaces& places) {
    for (const std::string& steam : places.steam)
        if (!steam.empty() && !searchSteam(search, os::fsPath(steam))) return;
    for (const std::string& folder : places.programs)
        if (!folder.empty()) search.programFolder(os::fsPath(folder));
}

void searchHome(Search& search, const std::string& home) {
    if (home.empty() || !isFolder(os::fsPath(home))) return;
    const fs::path h = os::fsPath(home);

    // Wine prefixes: ~/.wine, ~/.wine-zarvane, ~/Games/zarvane and the like, two levels down.
    for (const fs::path& folder : search.subfolders(h)) {
        if (search.prefix(folder)) continue;
        for (const fs::path& inner : search.subfolders(folder))
            search.prefix(inner);
    }
    for (const char* place : {".local/share/wineprefixes", ".PlayOnLinux/wineprefix"})
        for (const fs::path& folder : search.subfolders(h / place))
            search.prefix(folder);

    // Steam: each Steam folder is a library and lists the others.
    for (const char* place : {".steam/steam", ".steam/root", ".local/share/Steam",
                              ".var/app/com.valvesoftware.Steam/.local/share/Steam",
                              ".var/app/com.valvesoftware.Steam/data/Steam"}) {
        if (!searchSteam(search, h / place)) return;
    }

    // Lutris: the prefixes and programs its game files name.
    for (const char* place :
         {".config/lutris/games", ".local/share/lutris/games",
          ".var/app/net.lutris.Lutris/config/lutris/games", ".var/app/net.lutris.Lutris/data/lutris/games"}) {
        const fs::path games = h / place;
        if (!isFolder(games)) continue;
        for (const std::string& name : os::listFiles(os::fromFsPath(games), "*.yml")) {
            for (const std::string& path : LutrisGamePaths(readConfigFile(games / os::fsPath(name)), home)) {
                if (!search.configPath()) return;
                if (!search.prefix(os::fsPath(path))) search.program(os::fsPath(path));
            }
        }
    }

    // Bottles: one prefix per bottle.
    for (const char* place :
         {".local/share/bottles/bottles", ".var/app/com.usebottles.bottles/data/bottles/bottles"})
        for (const fs::path& folder : search.subfolders(h / place))
            search.prefix(folder);
}

}  // namespace

std::vector<std::string> FindGameFolders(const std::string& home, const GameSearchLimits& limits,
                                         GameSearchWork* work) {
    GameSearchWork own;
    Search search(limits, work ? *work : own);
    searchHome(search, home);
    return search.found;
}

WindowsGamePlaces SystemGamePlaces() {
    WindowsGamePlaces places;
    for (const auto& [key, name] : {std::pair{"HKEY_CURRENT_USER\\Software\\Valve\\Steam", "SteamPath"},
                                    std::pair{"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"},
                                    std::pair{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Valve\\Steam", "InstallPath"}}) {
        const std::string steam = os::registryString(key, name);
        if (!steam.empty()) places.steam.push_back(steam);
    }
    places.programs = os::programFolders();
    return places;
}

std::vector<std::string> FindGameFoldersIn(const WindowsGamePlaces& places, const GameSearchLimits& limits,
                                           GameSearchWork* work) {
    GameSearchWork own;
    Search search(limits, work ? *work : own);
    searchPlaces(search, places);
    return search.found;
}

std::vector<std::string> FindInstalledGameFolders(const std::string& home) {
    GameSearchWork work;
    Search search(GameSearchLimits{}, work);
    searchPlaces(search, SystemGamePlaces());
    searchHome(search, home);
    return search.found;
}
