#pragma once
// How the game of a game folder is started: which program runs it, with what arguments,
// environment and working folder. On Windows the game's own program; elsewhere what holds the
// game folder: Steam (the folder is a Steam app's install folder), Bottles (the folder lies in a
// bottle), Lutris (a Lutris game file names the folder's prefix or program), a Wine prefix (a
// folder above holding drive_c and system.reg); else the command the user gave, when there is one.
// Only decides: nothing is started here.
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class GameRunnerKind { Windows, Steam, Bottles, Lutris, Wine, User };

struct GameRunCommand {
    GameRunnerKind kind = GameRunnerKind::User;
    std::string program;  // a name looked for in PATH, or a path
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;  // set for the game, on top of ours
    std::string folder;                              // the working folder: the game folder
    std::string prefix;                              // the Wine prefix, for Wine ("" otherwise)
};

struct GameRunnerSources {
    std::string home;                      // where Lutris's game files are looked for
    std::vector<std::string> userCommand;  // the command the user gave (program, arguments); empty: none
};

// The command that starts the game of gameFolder (an absolute path holding the game), nullopt
// when nothing that holds the folder was recognised and the user gave no command. The folder's
// own holder wins over the user's command.
std::optional<GameRunCommand> FindGameRunner(const std::string& gameFolder, const GameRunnerSources& sources);

// The game's program in gameFolder as it is spelt on disk ("zarvane.exe" in any letter case);
// "zarvane.exe" when there is none.
std::string GameProgramName(const std::string& gameFolder);

// The Wine prefix holding gameFolder: the nearest folder above it with a folder drive_c and a file
// system.reg; "" when none.
std::string WinePrefixOf(const std::string& gameFolder);

// The Steam app id whose install folder gameFolder is (…/steamapps/common/<installdir> with an
// appmanifest_<id>.acf naming that installdir); "" when none.
std::string SteamAppIdOf(const std::string& gameFolder);

// Where a program named in a command is: a path is taken as it is, a bare name looked for in the
// folders of path (as $PATH, separated by ':' or ';' on Windows). "" when it is not there or not
// a program that can be run.
std::string FindProgram(const std::string& program, const std::string& path);

// What keeps the command from starting, as a language-table key and the name it is about:
// the runner program missing (GameStart.NoProgram), the Wine prefix gone (GameStart.NoPrefix).
// Empty key when the command can start.
struct GameRunProblem {
    std::u16string key;
    std::string name;
};
GameRunProblem GameRunProblemOf(const GameRunCommand& command, const std::string& path);
