// tolvarin-cli: the command-line companion of Tolvarin for quest authors and scripts. It reads
// and writes packages, parameter text, quests, the connection list and item pictures with the
// program's own libraries. Exit status: 0 done, 1 failed (or some item failed), 2 usage error or
// refusal.
#include "Commands.h"

#include "base/QX_Mem.h"
#include "platform/Console.h"
#include "platform/Limits.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cli::Args;

// Each option is one bit, so a command's allowed options combine with | in its options field; run
// accepts an option only when the command's bit for it is set, and usageLine lists the set bits in
// this order.
enum Option : unsigned { None = 0, Game = 1, Utf16 = 2, Wait = 4, Update = 8 };

// One row of the command table: find matches words whole against the first one or two arguments,
// and run calls run once the options and operand count have passed.
struct Command {
    const char* words;     // "pkg list"
    const char* operands;  // "PKG", as the usage line shows them
    // Checked after every option is parsed, so operands placed after "--" are counted as well.
    size_t minOperands;
    size_t maxOperands;  // SIZE_MAX: any number
    // An OR of Option bits; an option whose bit is missing is reported as unknown for that
    // command.
    unsigned options;
    const char* summary;
    const char* details;  // the rest of the command's help
    // Its return value becomes the exit status unless an exception escapes, which run maps to 1 or
    // 2.
    int (*run)(const Args&);
};

// The largest size_t, so the too-many-arguments check can never fail for a command with this
// maximum.
constexpr size_t kMany = SIZE_MAX;

// Appended by commandHelp after the details of every command with the Wait bit; the leading
// newline separates it from the details text.
const char* const kWaitOption =
    "\n  --wait SECONDS   how long to wait for another connect or disconnect to finish (default 30)\n";

// Appended by commandHelp after the details of every command with the Game bit, before the wait
// text.
const char* const kGameOption =
    "\n  --game DIR   the game folder, for the game's pictures (DIR/DATA/common.pkg) and the\n"
    "               connection list (DIR/Tolvarin.txt); default: the folder above the package's folder\n";

// Table order is the listing order of both toolHelp and groupHelp. Multi-word commands begin with
// a word in kGroups; single-word commands (list, connect, disconnect, install) are found directly
// by their first word.
const Command kCommands[] = {
    {"pkg list", "PKG", 1, 1, None, "list the entries of a package",
     "One line per live entry, depth first in table order: kind (dir, file, packed), size\n"
     "(uncompressed; '-' for folders) and the path with '\\' separators, tab-separated.\n",
     cli::PkgList},
    {"pkg cat", "PKG PATH", 2, 2, None, "write an entry's bytes to standard output",
     "PATH is the entry's path inside the package ('\\' or '/' between names, ASCII letter case\n"
     "ignored).\n",
     cli::PkgCat},
    {"pkg extract", "PKG DIR", 2, 2, None, "write every file of a package under DIR",
     "Folders are created, existing files replaced. When any entry name would leave DIR (absolute,\n"
     "'..', a drive), nothing is written and the command fails.\n",
     cli::PkgExtract},
    {"pkg create", "PKG DIR", 2, 2, None, "make a package of the tree under DIR",
     "Every file becomes a packed entry, every folder a folder; names are stored in the 8-bit code\n"
     "page. The new package is compacted and replaces PKG in one step.\n",
     cli::PkgCreate},
    {"text cat", "FILE", 1, 1, Utf16, "read parameter text and write it back",
     "Reads parameter text (UTF-16LE with byte-order mark, or 8-bit; comments kept; the include\n"
     "form stays an ordinary block) and writes it to standard output in the writer's form: CR LF\n"
     "line ends, 8-bit code page.\n\n"
     "  --utf16      write UTF-16LE with a byte-order mark instead\n",
     cli::TextCat},
    {"quest show", "PKG", 1, 1, Game, "show a quest as the program loads it",
     "Writes the description as parameter text (UTF-8, CR LF line ends), then the records\n"
     "  logic<TAB>BYTES\n"
     "  item-image<TAB>WxH                 or item-image<TAB>none\n"
     "  connected<TAB>yes|no\n"
     "  picture<TAB>INDEX<TAB>own|game<TAB>BYTES<TAB>REFERENCE   one per picture, from 0\n"
     "BYTES of a game picture is 0 when the game folder lacks it.\n",
     cli::QuestShow},
    {"quest verify", "PKG...", 1, kMany, Game, "check that packages load as quests",
     "Prints ok<TAB>PKG or fail<TAB>PKG<TAB>REASON for each package; the reason names the step that\n"
     "failed. Exit status 1 when any failed.\n",
     cli::QuestVerify},
    {"quest unpack", "PKG DIR", 2, 2, Game, "write a quest as a folder",
     "DIR/questinfo.txt   the description as stored, unscrambled\n"
     "DIR/logic.qm        the quest logic, when there is one\n"
     "DIR/item_1.gi, DIR/item_2.gi, DIR/item.png   the item picture, when there is one\n"
     "DIR/pictures/N.jpg  each own picture, N its position in the picture list\n"
     "Game pictures stay references in the description. DIR is created when missing; files of this\n"
     "layout that the quest does not have are removed from it.\n",
     cli::QuestUnpack},
    {"quest pack", "DIR PKG", 2, 2, Game, "make a quest package of such a folder",
     "Fields, links, picture order and references are taken from DIR/questinfo.txt as the program\n"
     "loads a quest; the item picture from item_1.gi and item_2.gi, or when both are absent from\n"
     "item.png with the editor's checks (32 x 32, alpha channel). Own pictures must pass the\n"
     "editor's checks too (a picture the program reads, 342 or 343 x 392 to 394). A value the\n"
     "description cannot keep ({, } or // in it) is refused with its name. PKG is written as the\n"
     "editor saves a quest and replaced only on success.\n",
     cli::QuestPack},
    {"list", "GAMEDIR", 1, 1, None, "list the quests of a game folder",
     "One line per quest of GAMEDIR/PQuest that loads, sorted as the main window sorts:\n"
     "N<TAB>NAME<TAB>FILE<TAB>yes|no (connected). Each package that does not load is named on\n"
     "standard error with the reason (locked by another program, the step that failed, a limit);\n"
     "exit status 1 when there is any.\n",
     cli::GameList},
    {"connect", "GAMEDIR PKG...", 2, kMany, Wait, "connect quests to the game",
     "PKG is a package's file name in GAMEDIR/PQuest. Prints connected<TAB>N<TAB>PKG or\n"
     "skipped<TAB>PKG<TAB>REASON (the main window's reason in its language, with the tool's detail:\n"
     "a package that is missing, does not load or has no quest logic, or a name the connection list\n"
     "cannot carry: control characters, { or }, characters Windows forbids, edge blanks); exit status\n"
     "1 when any was skipped. A package connected already keeps its number and is named so on\n"
     "standard error. Refused, with exit status 2, while the game or Tolvarin runs and when GAMEDIR\n"
     "holds no zarvane.exe. Another connect or disconnect is waited for.\n",
     cli::GameConnect},
    {"disconnect", "GAMEDIR PKG...", 2, kMany, Wait, "disconnect quests from the game",
     "PKG is a package's file name in GAMEDIR/PQuest; its file need not exist any more. Prints\n"
     "disconnected<TAB>PKG, or skipped<TAB>PKG<TAB>REASON for a name that is no file name. Refused,\n"
     "with exit status 2, while the game or Tolvarin runs and when GAMEDIR holds no zarvane.exe.\n"
     "Another connect or disconnect is waited for.\n",
     cli::GameDisconnect},
    {"install", "GAMEDIR FILE...", 2, kMany, Update, "install quest packages and archives into a game folder",
     "FILE is a quest package (.pkg) or an archive (zip, 7z, rar, tar and its compressions, told by\n"
     "content) holding packages at any depth. Each package is checked as the main window checks it and\n"
     "put into GAMEDIR/PQuest under its own file name, never over a listed quest's package. The\n"
     "archive's other entries (files, folders, links) are ignored; a package entry larger than the\n"
     "quest limit or encrypted is refused. Names inside an archive choose no folder: a package gets\n"
     "the last part of its name. Prints one record per package or entry:\n"
     "  installed<TAB>FILE<TAB>QUEST<TAB>ARG[<TAB>ENTRY]\n"
     "  updated<TAB>FILE<TAB>QUEST<TAB>ARG[<TAB>ENTRY]\n"
     "  refused<TAB>REASON<TAB>ARG[<TAB>ENTRY]\n"
     "  ignored<TAB>REASON<TAB>ARG<TAB>ENTRY\n"
     "  failed<TAB>REASON<TAB>ARG[<TAB>ENTRY]     and stopped<TAB>REASON<TAB>ARG for an archive read\n"
     "ENTRY is the name inside the archive. A package whose quest Id is a listed quest's is that\n"
     "quest's new version: refused naming it, unless --update. Exit status 1 when any install failed,\n"
     "else 2 when any package was refused.\n\n"
     "  --update     replace a listed quest of the same Id: the new package takes the old one's file\n"
     "               name, so that a connected quest stays connected under its number; the old\n"
     "               package is kept beside as FILE.replaced. Refused, with exit status 2, while\n"
     "               the game or Tolvarin runs and when GAMEDIR holds no zarvane.exe\n",
     cli::GameInstall},
    {"gi from-png", "PNG GI", 2, 2, None, "make an item picture's game image of a picture",
     "The picture must be readable, 32 x 32 pixels, and have an alpha channel that is not uniform;\n"
     "GI becomes its 32 x 32 game image.\n",
     cli::GiFromPng},
    {"gi to-png", "GI PNG", 2, 2, None, "write the picture of a game image as PNG",
     "The PNG has straight (not premultiplied) alpha. A game image that cannot be read is an error.\n",
     cli::GiToPng},
};

// First words that need a second command word: a group word alone is a usage error, and a group
// word followed by --help prints only that group's commands.
const char* const kGroups[] = {"pkg", "text", "quest", "gi"};

// Prints the whole command list followed by the fixed option, environment and exit-status text.
void toolHelp(FILE* to) {
    std::fprintf(to,
                 "Usage: tolvarin-cli COMMAND ARGUMENTS [OPTIONS]\n"
                 "The command-line companion of Tolvarin: quest packages, parameter text, the quest list\n"
                 "and item pictures.\n\nCommands:\n");
    for (const Command& c : kCommands) {
        const std::string head = std::string(c.words) + " " + c.operands;
        // The head is left-aligned in 26 columns; the longest head, "disconnect GAMEDIR PKG..." at
        // 25 characters, still fits, so every summary starts in the same column.
        std::fprintf(to, "  %-26s %s\n", head.c_str(), c.summary);
    }
    // Sections as "Title:" or "Title (note):" and items as "  TERM   text": the manual page and the
    // shell completion are made from this text when the tool is built.
    std::fprintf(to,
                 "\nOptions (anywhere after the command words):\n"
                 "  --game DIR   the game folder (quest commands)\n"
                 "  --utf16      UTF-16 output (text cat)\n"
                 "  --wait SECONDS  how long to wait for another connect or disconnect (default 30)\n"
                 "  --update     replace a listed quest of the same Id (install)\n"
                 "  --help       this help; after command words, the command's help\n"
                 "  --version    the tool's version\n"
                 "  --           what follows is no option\n\n"
                 "Paths and output are UTF-8.\n\n"
                 "Environment:\n"
                 "  TOLVARIN_CODEPAGE   the code page of names inside packages and of 8-bit parameter text\n"
                 "                      (an iconv name; default CP1251)\n\n"
                 "Exit status:\n"
                 "  0   done\n"
                 "  1   failed\n"
                 "  2   usage error or refused\n");
}

// Lists only the commands whose first word is the group, in table order, with the same layout as
// toolHelp.
void groupHelp(const char* group) {
    std::printf("Usage: tolvarin-cli %s COMMAND ARGUMENTS [OPTIONS]\n\nCommands:\n", group);
    for (const Command& c : kCommands) {
        // strncmp alone would also match a longer first word that merely starts with the group, so
        // the character right after the prefix must be a space; indexing there stays within the
        // string because equal prefixes mean it holds at least that many characters.
        if (std::strncmp(c.words, group, std::strlen(group)) != 0 || c.words[std::strlen(group)] != ' ')
            continue;
        const std::string head = std::string(c.words) + " " + c.operands;
        std::printf("  %-26s %s\n", head.c_str(), c.summary);
    }
}

// For example quest show gives "tolvarin-cli quest show PKG [--game DIR]"; shared by command help
// and usage errors so both show the same line.
std::string usageLine(const Command& c) {
    std::string line = std::string("tolvarin-cli ") + c.words + " " + c.operands;
    if (c.options & Game) line += " [--game DIR]";
    if (c.options & Utf16) line += " [--utf16]";
    if (c.options & Wait) line += " [--wait SECONDS]";
    if (c.options & Update) line += " [--update]";
    return line;
}

// The Utf16 and Update options are explained inside details, so only the Game and Wait texts are
// appended here.
void commandHelp(const Command& c) {
    std::string summary = c.summary;
    // Raises the first letter by ASCII arithmetic, which works because every summary in the table
    // begins with a lowercase letter: "show a quest as the program loads it" becomes "Show a quest
    // as the program loads it."
    summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
    std::printf("Usage: %s\n%s.\n\n%s", usageLine(c).c_str(), summary.c_str(), c.details);
    if (c.options & Game) std::printf("%s", kGameOption);
    if (c.options & Wait) std::printf("%s", kWaitOption);
}

// Always returns 2. With a command it repeats that command's usage line and points to its help;
// without one it points to the tool help.
int usageError(const std::string& message, const Command* c) {
    std::fprintf(stderr, "tolvarin-cli: %s\n", message.c_str());
    if (c)
        std::fprintf(stderr, "Usage: %s\nTry 'tolvarin-cli %s --help'.\n", usageLine(*c).c_str(), c->words);
    else
        std::fprintf(stderr, "Try 'tolvarin-cli --help'.\n");
    return 2;
}

// Compares whole words, so "quests" or "pk" is not a group.
bool isGroup(const std::string& word) {
    for (const char* g : kGroups)
        if (word == g) return true;
    return false;
}

// Exact comparison with the table words; run builds two-word keys as "first second" with a single
// space so they match entries like "pkg list". Returns null when nothing matches.
const Command* find(const std::string& words) {
    for (const Command& c : kCommands)
        if (words == c.words) return &c;
    return nullptr;
}

// A write error on standard output only shows up at the flush, so a command that otherwise
// succeeded still exits 1; a status of 2 is also turned into 1 in that case.
int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tolvarin-cli: cannot write standard output\n");
        return 1;
    }
    return status;
}

// Steps in order: arguments, tool help or version, command lookup, option and operand parsing,
// then the command under exception mapping. Every usage problem returns 2 before any command runs.
int run(int argc, char** argv) {
    // Each quest a listing holds keeps its package open.
    os::raiseOpenFileLimit();
    // The first element is taken as the command word, so the program name is not among these
    // arguments.
    const std::vector<std::string> argsIn = os::commandArguments(argc, argv);
    if (argsIn.empty()) return usageError("no command", nullptr);
    const std::string& first = argsIn[0];
    // Tool help is recognised only as the first word; a --help after the command words asks for
    // that command's help instead.
    if (first == "--help" || first == "-h" || first == "help") {
        toolHelp(stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("tolvarin-cli %s\n", TOLVARIN_VERSION);
        return 0;
    }
    const Command* command = nullptr;
    size_t at = 1;
    // at marks where options and operands begin: after both words for a group command, after one
    // word otherwise.
    if (isGroup(first)) {
        // "pkg" alone is an error, while "pkg --help" prints the group's commands.
        if (argsIn.size() < 2 || argsIn[1] == "--help") {
            if (argsIn.size() < 2) return usageError("no " + first + " command", nullptr);
            groupHelp(first.c_str());
            return 0;
        }
        command = find(first + " " + argsIn[1]);
        if (!command) return usageError("unknown command: " + first + " " + argsIn[1], nullptr);
        at = 2;
    } else {
        command = find(first);
        if (!command) return usageError("unknown command: " + first, nullptr);
    }

    Args args;
    bool optionsEnd = false;
    // Options may appear anywhere after the command words and mix with operands. An argument
    // shorter than two characters or not starting with '-' is an operand, so a lone "-" is an
    // operand, and after "--" everything is.
    for (size_t i = at; i < argsIn.size(); ++i) {
        const std::string& a = argsIn[i];
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            args.operands.push_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "--help") {
            commandHelp(*command);
            return 0;
        } else if ((a == "--game" || a.rfind("--game=", 0) == 0) && (command->options & Game)) {
            if (a == "--game") {
                // The next argument is taken as the folder whatever it looks like, so "--game
                // --utf16" sets the folder to "--utf16".
                if (++i == argsIn.size()) return usageError("--game needs a folder", command);
                args.game = argsIn[i];
            } else {
                args.game = a.substr(7);
            }
            // Rejects "--game=" and an empty separate argument alike.
            if (args.game.empty()) return usageError("--game needs a folder", command);
        } else if ((a == "--wait" || a.rfind("--wait=", 0) == 0) && (command->options & Wait)) {
            std::string value;
            if (a == "--wait") {
                if (++i == argsIn.size()) return usageError("--wait needs a number of seconds", command);
                value = argsIn[i];
            } else {
                // "--wait=" is also 7 characters, so the same cut applies.
                value = a.substr(7);
            }
            // Digits only and at most six of them, so stoi always succeeds and stays below 1000000
            // without overflow; leading zeros are allowed, "007" giving 7, and "0" is accepted.
            if (value.empty() || value.size() > 6 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return usageError("--wait needs a number of seconds", command);
            args.waitSeconds = std::stoi(value);
        } else if (a == "--utf16" && (command->options & Utf16)) {
            args.utf16 = true;
        } else if (a == "--update" && (command->options & Update)) {
            args.update = true;
        } else {
            return usageError("unknown option: " + a, command);
        }
    }
    // Counted only after all options, so a missing operand is reported after any option errors.
    if (args.operands.size() < command->minOperands) return usageError("missing arguments", command);
    if (args.operands.size() > command->maxOperands) return usageError("too many arguments", command);

    cli::RememberStartFolder();
    // Refusal is caught first so that it yields 2; the other three handlers print a message and
    // fall through to the return of 1 below.
    try {
        return command->run(args);
    } catch (const cli::Refusal& e) {
        std::fprintf(stderr, "tolvarin-cli: %s\n", e.message.c_str());
        return 2;
    } catch (const ErrorQX& e) {
        std::fprintf(stderr, "tolvarin-cli: %s\n", ShownText(e).c_str());
    } catch (const AbortQX&) {
        // Nothing from the exception is printed here, only the command words, for example
        // "tolvarin-cli quest pack failed".
        std::fprintf(stderr, "tolvarin-cli: %s failed\n", command->words);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvarin-cli: %s\n", e.what());
    }
    return 1;
}

}  // namespace

// The streams are prepared before anything is printed, and finish can still turn the command's
// status into 1 if standard output could not be written.
int main(int argc, char** argv) {
    os::prepareStandardStreams();
    return finish(run(argc, argv));
}
