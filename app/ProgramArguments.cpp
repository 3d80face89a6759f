/*
 * Turns the argument list into a ProgramArguments record, and holds the help and version texts.
 * Parsing walks the arguments once and stops at the first usage error, which it stores with the
 * argument that caused it. Help and version only set flags, so the caller decides what they do.
 */
#include "app/ProgramArguments.h"

ProgramArguments ParseProgramArguments(const std::vector<std::string>& args) {
    ProgramArguments r;
    // The loop ends as soon as an error is set, so later arguments are never looked at. A second
    // --game replaces the first.
    for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            r.help = true;
        } else if (a == "--version") {
            r.version = true;
        } else if (a == "--game") {
            // The folder is the next argument, taken by advancing i so that it is not parsed as an
            // option itself. For example, "--game --help" sets game to "--help".
            if (i + 1 < args.size()) r.game = args[++i];
            if (r.game.empty()) r.error = "--game needs a folder";
        } else if (a.rfind("--game=", 0) == 0) {
            // Skips the seven characters of "--game=", so "--game=/opt/z" gives "/opt/z", and
            // "--game=" gives "" and an error.
            r.game = a.substr(7);
            if (r.game.empty()) r.error = "--game needs a folder";
        } else if (!a.empty() && a[0] == '-') {
            r.error = "unknown option: " + a;
        } else {
            r.error = "unexpected argument: " + a;
        }
        // offending is set only in the round that set the error, which is always the last round.
        if (!r.error.empty()) r.offending = a;
    }
    return r;
}

const char* ProgramHelp() {
    return "Usage: tolvarin [--game DIR]\n"
           "Connects user-made text quests to the space game Zarvane: lists the quest packages of the\n"
           "game folder, connects and disconnects them, and edits them.\n"
           "\n"
           "Options:\n"
           "  --game DIR   work in the game folder DIR, the folder that holds zarvane.exe\n"
           "  --help       this help\n"
           "  --version    the program's version\n"
           "\n"
           "Game folder:\n"
           "A copy of the program put into the game folder works there, and only when started from\n"
           "there. Installed anywhere else, the program takes the folder given with --game, else the\n"
           "folder named by TOLVARIN_GAME_DIR, else the folder chosen last time; otherwise it looks for\n"
           "the game in Wine prefixes below the home folder, in Steam libraries and in Lutris and\n"
           "Bottles prefixes, offers what it found and lets the user choose any other folder. The\n"
           "folder chosen is remembered; the File menu changes it.\n"
           "\n"
           "Environment:\n"
           "  TOLVARIN_GAME_DIR   the game folder, when --game is not given\n"
           "  TOLVARIN_CODEPAGE   the code page of the connection list and of names inside packages\n"
           "                      (an iconv name; default CP1251)\n"
           "\n"
           "Files:\n"
           "  ~/.config/Korvantic/Zarvane.conf   the settings: the game folder chosen last\n"
           "                                     (TolvarinGameDir) and the folders of the editor's\n"
           "                                     file dialogs\n"
           "\n"
           "Exit status:\n"
           "  0   the windows ran and were closed\n"
           "  1   the start was refused or cancelled\n"
           "  2   usage error\n";
}

std::string ProgramVersion() {
    // Puts the program's name before TOLVARIN_VERSION.
    return std::string("tolvarin ") + TOLVARIN_VERSION;
}
