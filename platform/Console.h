#pragma once
// The command line and the standard streams of a console program.
#include <string>
#include <vector>

namespace os {

// The program's arguments as UTF-8, without the program's name. Windows gives them from its own
// wide command line, so that names outside the 8-bit code page arrive whole; POSIX as they are.
std::vector<std::string> commandArguments(int argc, char** argv);

// Standard input, output and error carry bytes as they are: on Windows no line-end translation,
// and a console window shows the UTF-8 text; nothing to do on POSIX.
void prepareStandardStreams();

// An environment variable as UTF-8, "" when unset. Windows gives it from its wide environment, so
// that a value outside the 8-bit code page (a user's folder in Cyrillic) arrives whole.
std::string environmentVariable(const std::string& name);

// A program of Windows' window subsystem started from a console has no standard output or error
// of its own: they then write to that console (for --help, --version and usage errors). Streams
// that go somewhere already (a pipe, a file) stay. Nothing to do on POSIX.
void attachParentConsole();

}  // namespace os
