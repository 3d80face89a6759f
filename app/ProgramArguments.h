#pragma once
// The program's command line: the game folder to work in, help and version.
#include <string>
#include <vector>

struct ProgramArguments {
    std::string game;  // --game DIR; "" when not given
    bool help = false;
    bool version = false;
    std::string error;      // a usage error; "" when the line is fine
    std::string offending;  // the argument the error is about
};

// Reads the arguments after the program's name (those of the windowing toolkit already taken out).
ProgramArguments ParseProgramArguments(const std::vector<std::string>& args);

// The text of --help ("Title:" sections with "  TERM   text" items, from which the manual page
// and the shell completion are made) and of --version.
const char* ProgramHelp();
std::string ProgramVersion();
