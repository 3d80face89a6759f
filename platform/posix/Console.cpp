/*
 * POSIX side of the console layer: arguments, environment values, and stream and console setup
 * that needs nothing here.
 */
#include "platform/Console.h"

#include <cstdlib>

namespace os {

std::vector<std::string> commandArguments(int argc, char** argv) {
    // argv[0] is left out; an argc of 0 gives an empty list.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void prepareStandardStreams() {}

std::string environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

void attachParentConsole() {}

}  // namespace os
