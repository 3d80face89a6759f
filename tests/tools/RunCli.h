#pragma once
// Runs the built tolvarin-cli as a separate process and collects what it did.
#include <functional>
#include <string>
#include <vector>

struct CliResult {
    int status = -1;  // exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs tolvarin-cli with the arguments, started in folder ("": the current folder). The child gets
// this process's environment with XDG_RUNTIME_DIR set to runtimeDir (where the run guard's lock
// lives), so no test shares its guard with anything else on the machine.
CliResult RunCli(const std::vector<std::string>& args, const std::string& runtimeDir,
                 const std::string& folder = "");

// The same, but calls onLine with each line the tool writes to standard error as it writes it (the
// line also goes into err), so that a test can act while the tool runs.
CliResult RunCliWatching(const std::vector<std::string>& args, const std::string& runtimeDir,
                         const std::function<void(const std::string& line)>& onLine,
                         const std::string& folder = "");
