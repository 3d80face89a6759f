#pragma once
// tolvarin-cli: what every command shares — its arguments, the refusal, standard output, whole
// files, the game folder of a quest command.
#include "base/QX_Str.h"
#include "quest/Quest.h"

#include <initializer_list>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TBufQX;

namespace cli {

// The arguments after the command words.
struct Args {
    std::vector<std::string> operands;
    std::string game;  // --game DIR; "" when not given
    bool utf16 = false;
    int waitSeconds = -1;  // --wait SECONDS; -1 when not given
    bool update = false;   // --update
};

// A command that must not run now (the game or the program runs, no game folder); exit status 2.
struct Refusal {
    std::string message;
};

// Bytes to standard output, as they are.
void Out(std::string_view bytes);
void Out(const TBufQX& buf);
// One record: the fields joined by tabs, then a line feed.
void Record(std::initializer_list<std::string_view> fields);

// Text conversions at the edge: paths and output are UTF-8.
std::string Utf8(WView text);
WStr Wide(std::string_view utf8);
std::string Decimal(int64_t n);

// A path given on the command line, absolute against the folder the tool was started in (the
// current folder may change while a command runs).
std::string Absolute(const std::string& path);
void RememberStartFolder();

// buf := the whole file (position 0); raises "cannot read " + path + ": " + the system's reason.
void ReadWholeFile(const std::string& path, TBufQX& buf);
// Builds a file (build gets the path to make it at) in a private work folder beside target, so
// that the work files of building (a package's compaction copy and the like) never touch the
// user's files there, then puts it in target's place in one rename. Every command that replaces a
// file does so here: a file already at target is first taken for writing, waiting up to 5 seconds
// while another program writes it or keeps it (the window holds every package it lists); when it
// stays held, or may not be written, nothing is replaced and "TFileQX.Open. FileName=" + target +
// the cause is raised. The work folder goes in every case.
// below "": target is a path the user names, and a link at it stays (the file it leads to is
// replaced). Else target lies below the folder below, which a command fills: the folders between
// are made real folders right before (MakeFoldersBelow), and a link at target is replaced by the
// new file, never followed.
void BuildBeside(const std::string& target, const std::function<void(const std::string& path)>& build,
                 const std::string& below = "");
// Writes buf as the file path through BuildBeside.
void WriteWholeFile(const std::string& path, const TBufQX& buf, const std::string& below = "");
// Makes the folder root/names[0]/names[1]/... and returns its path. root, which the user names, is
// made with its parents and may be a link. Below it nothing is followed: a link standing at one of
// the names is removed as a name and a real folder made in its place, as tar does; a file there is
// refused with "cannot create folder " + path + ": " + reason.
std::string MakeFoldersBelow(const std::string& root, const std::vector<std::string>& names);
// Creates a folder with its parents; raises "cannot create folder " + path + ": " + reason.
void MakeFolders(const std::string& path);

// Sets folder to the game folder game (absolute): false when nothing stands at its "PQuest".
// Something there that cannot be listed (a link to a missing folder, a file) is a Refusal naming
// it and the cause, so that no command works on another folder than the one it was given.
bool GameFolderOf(const std::string& game, TGameFolder& folder);
// For a command that loads a quest: sets folder to the game folder (--game, else the folder above
// the package's folder) and returns the path to load in it: the bare file name for a package in
// its quest folder (so that the connection list finds it), else the absolute path. Something at
// "PQuest" that cannot be listed (a link to a missing folder, a file) is a Refusal naming it and
// the cause.
WStr GameOf(const Args& args, const std::string& package, TGameFolder& folder);
// Loads the quest and raises "cannot load " + package + ": " + the reason when that fails.
void LoadQuest(TQuest& quest, const Args& args, const std::string& package);
// Why the quest failed to load from file (a disk path); "" when it loaded.
std::string LoadFailure(const TQuest& quest, const std::string& file);
// The words for a failed load step and the system's error code behind it.
std::string LoadFailureText(QuestLoadError error, int code);

// A text of the program's language table.
WStr Lang(WView key);

}  // namespace cli
