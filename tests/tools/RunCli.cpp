/*
 * Runs the tool as a child process and returns its exit status with what it wrote to standard
 * output and error. Each call captures output in files of a temporary folder that lives only for
 * that call.
 */
#include "RunCli.h"

#include "support/Process.h"
#include "support/TempDir.h"

namespace {

// Only XDG_RUNTIME_DIR is set here; each caller adds the folder and output files.
ProcessOptions optionsFor(const std::string& runtimeDir) {
    ProcessOptions options;
    options.env["XDG_RUNTIME_DIR"] = runtimeDir;
    return options;
}

// The tool's path as the build named it. A Windows build made on another system names it by that
// system's path, which Wine shows under drive Z:.
std::string cliPath() {
    const std::string path = TOLVARIN_CLI;
#ifdef _WIN32
    // For example, "/build/tolvarin-cli" becomes "Z:/build/tolvarin-cli"; an empty path stays
    // empty.
    if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
    return path;
}

std::vector<std::string> argvOf(const std::vector<std::string>& args) {
    std::vector<std::string> argv{cliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& runtimeDir,
                 const std::string& folder) {
    TempDir capture;
    ProcessOptions options = optionsFor(runtimeDir);
    options.folder = folder;
    options.outFile = capture.file("out");
    options.errFile = capture.file("err");
    CliResult r;
    r.status = RunProcess(argvOf(args), options);
    // Both files are read before capture goes out of scope and its folder is removed.
    r.out = TempDir::read(options.outFile);
    r.err = TempDir::read(options.errFile);
    return r;
}

CliResult RunCliWatching(const std::vector<std::string>& args, const std::string& runtimeDir,
                         const std::function<void(const std::string& line)>& onLine,
                         const std::string& folder) {
    TempDir capture;
    ProcessOptions options = optionsFor(runtimeDir);
    options.folder = folder;
    options.outFile = capture.file("out");
    options.onErrLine = onLine;
    CliResult r;
    // Standard error goes to r.err through RunProcess rather than through a file, since no errFile
    // is set.
    r.status = RunProcess(argvOf(args), options, &r.err);
    r.out = TempDir::read(options.outFile);
    return r;
}
