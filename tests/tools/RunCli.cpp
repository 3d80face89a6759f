#include "RunCli.h"

#include "support/Process.h"
#include "support/TempDir.h"

namespace {

ProcessOptions optionsFor(const std::string& runtimeDir) {
    ProcessOptions options;
    options.env["XDG_RUNTIME_DIR"] = runtimeDir;
    return options;
}

std::vector<std::string> argvOf(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TOLVARIN_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& runtimeDir) {
    TempDir capture;
    ProcessOptions options = optionsFor(runtimeDir);
    options.outFile = capture.file("out");
    options.errFile = capture.file("err");
    CliResult r;
    r.status = RunProcess(argvOf(args), options);
    r.out = TempDir::read(options.outFile);
    r.err = TempDir::read(options.errFile);
    return r;
}

CliResult RunCliWatching(const std::vector<std::string>& args, const std::string& runtimeDir,
                         const std::function<void(const std::string& line)>& onLine) {
    TempDir capture;
    ProcessOptions options = optionsFor(runtimeDir);
    options.outFile = capture.file("out");
    options.onErrLine = onLine;
    CliResult r;
    r.status = RunProcess(argvOf(args), options, &r.err);
    r.out = TempDir::read(options.outFile);
    return r;
}
