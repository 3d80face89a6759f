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
// Writes buf as the file path through a temporary file that then replaces it.
void WriteWholeFile(const std::string& path, const TBufQX& buf);
// Builds a file (build gets the path to make it at) in a private work folder beside target, so
// that the work files of building (a package's compaction copy and the like) never touch the
// user's files there, then moves it over target in one rename, as WriteFileReplacing does. A
// target held open by a writer (the program) is not replaced. Work folders that killed runs left
// there are removed first; the work folder goes in every case.
void BuildBeside(const std::string& target, const std::function<void(const std::string& path)>& build);
// Creates a folder with its parents; raises "cannot create folder " + path + ": " + reason.
void MakeFolders(const std::string& path);

// For a command that loads a quest: sets GameDir (--game, else the folder above the package's
// folder), makes the quest folder GameDir + "/PQuest" current when it exists, as in the program,
// and returns the path to load: the bare file name for a package in the quest folder (so that the
// connection list finds it), else the absolute path. Something at "PQuest" that cannot be entered
// and listed (a link to a missing folder, a file) is a Refusal naming it and the cause.
WStr EnterGameOf(const Args& args, const std::string& package);
// Loads the quest and raises "cannot load " + package + ": " + the reason when that fails.
void LoadQuest(TQuest& quest, const Args& args, const std::string& package);
// Why the quest failed to load from file (a disk path); "" when it loaded.
std::string LoadFailure(const TQuest& quest, const std::string& file);
// The words for a failed load step and the system's error code behind it.
std::string LoadFailureText(QuestLoadError error, int code);

// A text of the program's language table.
WStr Lang(WView key);

}  // namespace cli
