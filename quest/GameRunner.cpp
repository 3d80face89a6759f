/*
 * Decides how to start the game of a folder, without starting it. On Windows FindGameRunner
 * returns the game's own program; elsewhere it tries, in turn, a Steam manifest whose installdir
 * is the folder, a Bottles bottle in the folder's path, a Lutris game file whose prefix or exe
 * points at the folder, a Wine prefix above it, and last the user's command. Small helpers read
 * config files up to a size cap and parse Steam key-value lines and Lutris YAML lines by hand.
 * FindProgram and GameRunProblemOf then check that the chosen runner can be found before a caller
 * starts it.
 */
#include "quest/GameRunner.h"

#include "platform/FsPath.h"
#include "platform/Path.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameProgram = "zarvane.exe";
// Steam's and Lutris's files are small; more than this is not one of them.
constexpr std::streamsize kConfigLimit = 1 << 20;

// The error_code overloads make a missing or unreadable path give false instead of throwing.
bool isFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Reads at most kConfigLimit bytes, and gcount trims the buffer to what was read, so a larger file
// is cut at 1 MiB and a missing or non-regular file gives "".
std::string readConfig(const fs::path& file) {
    if (!isFile(file)) return {};
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<size_t>(kConfigLimit), '\0');
    in.read(text.data(), kConfigLimit);
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// The quoted strings of a line of a Steam key-value file, in order.
std::vector<std::string> quotedWords(std::string_view line) {
    // A backslash takes the next character literally, so "a\"b" gives a"b; an unclosed quote takes
    // the rest of the line. For example, the line "appid"  "12345" gives {appid, 12345}.
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find('"', at)) != std::string_view::npos) {
        std::string word;
        size_t i = at + 1;
        for (; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            word += line[i];
        }
        words.push_back(word);
        at = i + 1;
    }
    return words;
}

// The value of a top-level key of an appmanifest ("" when missing).
std::string acfValue(const std::string& text, const std::string& key) {
    // Only lines with exactly two quoted strings count, which passes over section names such as
    // "AppState" and the brace lines; the first line whose key matches, ignoring ASCII case, wins.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> words = quotedWords(line);
        if (words.size() == 2 && os::equalsIgnoreAsciiCase(words[0], key)) return words[1];
    }
    return {};
}

// gameFolder itself or a folder below `above` (both canonical where they exist).
[[maybe_unused]] bool within(const fs::path& folder, const fs::path& above) {
    // True when each element of above matches the element of folder at the same position, that is,
    // folder is above itself or lies beneath it.
    auto f = folder.begin();
    for (auto a = above.begin(); a != above.end(); ++a, ++f) {
        if (a->empty()) continue;  // a trailing separator
        if (f == folder.end() || *f != *a) return false;
    }
    return true;
}

// weakly_canonical resolves links for the part of the path that exists and keeps the rest; on
// error the path is only normalised lexically, so later comparisons still get a comparable form.
fs::path canonicalPath(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

// The bottle holding the folder: …/bottles/bottles/<name>/drive_c/…
[[maybe_unused]] std::string bottleOf(const fs::path& folder) {
    // Looks for bottles/bottles/<name>/drive_c anywhere in the path and accepts it only when the
    // <name> folder holds system.reg; ".../bottles/bottles/Game/drive_c/x" gives "Game". The bound
    // i + 3 < size keeps parts[i + 3] in range.
    std::vector<fs::path> parts(folder.begin(), folder.end());
    for (size_t i = 0; i + 3 < parts.size(); ++i)
        if (parts[i] == "bottles" && parts[i + 1] == "bottles" && parts[i + 3] == "drive_c") {
            fs::path bottle;
            for (size_t k = 0; k <= i + 2; ++k)
                bottle /= parts[k];
            if (isFile(bottle / "system.reg")) return parts[i + 2].string();
        }
    return {};
}

// The Lutris game whose game file names the folder's program or a prefix holding the folder: its
// slug (the file's name without the number Lutris appends).
[[maybe_unused]] std::string lutrisGameOf(const fs::path& folder, const std::string& home) {
    // Without a home folder none of the places below can be found.
    if (home.empty()) return {};
    // The native install's config and data folders, and the same two inside the Flatpak's folder
    // under ~/.var/app.
    for (const char* place :
         {".config/lutris/games", ".local/share/lutris/games",
          ".var/app/net.lutris.Lutris/config/lutris/games", ".var/app/net.lutris.Lutris/data/lutris/games"}) {
        const fs::path games = os::fsPath(home) / place;
        if (!isFolder(games)) continue;
        for (const std::string& name : os::listFiles(os::fromFsPath(games), "*.yml")) {
            const std::string text = readConfig(games / os::fsPath(name));
            bool ours = false;
            std::istringstream lines(text);
            std::string line;
            // Each line that starts with "prefix:" or "exe:" after its indentation gives a path:
            // blanks and a carriage return are trimmed, one matching pair of quotes is removed and
            // a leading "~/" becomes home; paths that are still not absolute are skipped.
            while (!ours && std::getline(lines, line)) {
                const size_t start = line.find_first_not_of(" \t");
                if (start == std::string::npos) continue;
                std::string_view l = std::string_view(line).substr(start);
                std::string_view value;
                if (l.rfind("prefix:", 0) == 0)
                    value = l.substr(7);
                else if (l.rfind("exe:", 0) == 0)
                    value = l.substr(4);
                else
                    continue;
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                    value.remove_prefix(1);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
                    value.remove_suffix(1);
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front())
                    value = value.substr(1, value.size() - 2);
                std::string path(value);
                if (path.rfind("~/", 0) == 0) path = home + path.substr(1);
                if (path.empty() || path.front() != '/') continue;
                const fs::path named = canonicalPath(os::fsPath(path));
                // The file is ours when the folder lies in the named prefix, or when the named exe
                // sits directly in the folder.
                ours = within(folder, named) || named.parent_path() == folder;
            }
            if (!ours) continue;
            // Dropping four characters removes ".yml"; a final dash followed only by digits is
            // cut, so "mygame-12.yml" gives "mygame" while "my-game.yml" keeps "my-game".
            std::string slug = name.substr(0, name.size() - 4);
            const size_t dash = slug.rfind('-');
            if (dash != std::string::npos && dash + 1 < slug.size() &&
                slug.find_first_not_of("0123456789", dash + 1) == std::string::npos)
                slug.resize(dash);
            return slug;
        }
    }
    return {};
}

}  // namespace

std::string GameProgramName(const std::string& gameFolder) {
    // The spelling found on disk is returned so that a case-sensitive file system opens the file;
    // with no match the plain name is returned.
    for (const std::string& name : os::listFiles(gameFolder, "*.exe"))
        if (os::equalsIgnoreAsciiCase(name, kGameProgram)) return name;
    return kGameProgram;
}

std::string WinePrefixOf(const std::string& gameFolder) {
    // Walks from the canonical folder up to the root; the root is its own parent, which ends the
    // loop there.
    for (fs::path p = canonicalPath(os::fsPath(gameFolder)); !p.empty(); p = p.parent_path()) {
        if (isFolder(p / "drive_c") && isFile(p / "system.reg")) return os::fromFsPath(p);
        if (p == p.parent_path()) break;
    }
    return {};
}

std::string SteamAppIdOf(const std::string& gameFolder) {
    // Only the layout .../steamapps/common/<installdir> is accepted; "common" must match exactly,
    // while "steamapps" may be in any ASCII case.
    const fs::path folder = canonicalPath(os::fsPath(gameFolder));
    const fs::path common = folder.parent_path();
    if (common.filename() != "common") return {};
    const fs::path steamapps = common.parent_path();
    if (!os::equalsIgnoreAsciiCase(steamapps.filename().string(), "steamapps")) return {};
    const std::string installdir = folder.filename().string();
    // The first manifest whose installdir equals the folder's name and whose appid is non-empty
    // and all digits decides; otherwise the next manifest is tried.
    for (const std::string& name : os::listFiles(os::fromFsPath(steamapps), "appmanifest_*.acf")) {
        const std::string text = readConfig(steamapps / os::fsPath(name));
        if (acfValue(text, "installdir") != installdir) continue;
        const std::string id = acfValue(text, "appid");
        if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) return id;
    }
    return {};
}

std::optional<GameRunCommand> FindGameRunner(const std::string& gameFolder,
                                             const GameRunnerSources& sources) {
    GameRunCommand command;
    command.folder = gameFolder;
    const std::string exe = GameProgramName(gameFolder);
    // The program path joins the folder as given, not its canonical form.
    const std::string exePath = os::fromFsPath(os::fsPath(gameFolder) / os::fsPath(exe));
#ifdef _WIN32
    (void)sources;
    command.kind = GameRunnerKind::Windows;
    command.program = exePath;
    return command;
#else
    const fs::path folder = canonicalPath(os::fsPath(gameFolder));
    // The first holder found wins, in the order Steam, Bottles, Lutris, Wine; the user's command
    // comes only after all of them, so it never overrides a recognised holder.
    if (const std::string id = SteamAppIdOf(gameFolder); !id.empty()) {
        command.kind = GameRunnerKind::Steam;
        command.program = "steam";
        command.arguments = {"-applaunch", id};
        return command;
    }
    if (const std::string bottle = bottleOf(folder); !bottle.empty()) {
        command.kind = GameRunnerKind::Bottles;
        command.program = "bottles-cli";
        command.arguments = {"run", "-b", bottle, "-e", exePath};
        return command;
    }
    if (const std::string slug = lutrisGameOf(folder, sources.home); !slug.empty()) {
        command.kind = GameRunnerKind::Lutris;
        command.program = "lutris";
        command.arguments = {"lutris:rungame/" + slug};
        return command;
    }
    if (const std::string prefix = WinePrefixOf(gameFolder); !prefix.empty()) {
        command.kind = GameRunnerKind::Wine;
        command.program = "wine";
        command.arguments = {exePath};
        // WINEPREFIX points wine at the prefix; the prefix is also kept in the command so that
        // GameRunProblemOf can check its drive_c.
        command.environment["WINEPREFIX"] = prefix;
        command.prefix = prefix;
        return command;
    }
    // An empty list or an empty program name counts as no command; the rest of the list becomes
    // the arguments.
    if (!sources.userCommand.empty() && !sources.userCommand.front().empty()) {
        command.kind = GameRunnerKind::User;
        command.program = sources.userCommand.front();
        command.arguments.assign(sources.userCommand.begin() + 1, sources.userCommand.end());
        return command;
    }
    return std::nullopt;
#endif
}

std::string FindProgram(const std::string& program, const std::string& path) {
    if (program.empty()) return {};
    const auto runnable = [](const fs::path& p) {
#ifdef _WIN32
        return isFile(p);
#else
        // access with X_OK requires execute permission for this process, so a plain data file of
        // that name is passed over.
        return isFile(p) && ::access(p.c_str(), X_OK) == 0;
#endif
    };
    // A separator in the name makes it a path, checked as it stands without searching PATH; on
    // Windows a backslash counts as well.
    if (program.find('/') != std::string::npos
#ifdef _WIN32
        || program.find('\\') != std::string::npos
#endif
    )
        return runnable(os::fsPath(program)) ? program : std::string();
#ifdef _WIN32
    const char separator = ';';
#else
    const char separator = ':';
#endif
    size_t start = 0;
    // The condition start <= size makes a trailing separator yield a final empty entry, which is
    // skipped; "/usr/bin::/bin" tries /usr/bin and then /bin.
    while (start <= path.size()) {
        size_t end = path.find(separator, start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;  // an empty entry would mean the current folder: never
        const fs::path candidate = os::fsPath(folder) / os::fsPath(program);
        if (runnable(candidate)) return os::fromFsPath(candidate);
    }
    return {};
}

GameRunProblem GameRunProblemOf(const GameRunCommand& command, const std::string& path) {
    // The prefix is checked before the program, so a vanished prefix is reported even when wine
    // itself is installed.
    if (command.kind == GameRunnerKind::Wine && !isFolder(os::fsPath(command.prefix) / "drive_c"))
        return {u"GameStart.NoPrefix", command.prefix};
    if (FindProgram(command.program, path).empty()) return {u"GameStart.NoProgram", command.program};
    return {};
}
