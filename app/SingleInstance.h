#pragma once
// One window per user and game folder: the running program listens on a local socket named after
// the user and the game folder, and a second start in the same folder asks it to bring its window
// to the front instead of refusing.
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

// The socket's name: the user's name and a hash of the game folder's canonical path, in the run
// guard's folder of the user's own where there is one; on Windows a named pipe's bare name.
QString InstanceSocketName(const std::string& gameFolder);

// Asks the program running in gameFolder to show its window; true when it answered within
// timeoutMs. False when nothing listens there (or a socket left by a killed run).
bool RaiseRunningCopy(const std::string& gameFolder, int timeoutMs = 3000);

// Brings the program's windows to the front: the main window un-minimised, raised and activated,
// and a modal window over it (the editor, a message) raised above it.
void RaiseProgramWindows();

// Listens for raise requests for the game folder while it lives; each one calls onRaise and is
// answered. A socket left by a killed run is taken over (the caller holds the run guard).
class TInstanceServer {
public:
    explicit TInstanceServer(const std::string& gameFolder,
                             std::function<void()> onRaise = RaiseProgramWindows);
    ~TInstanceServer();
    TInstanceServer(const TInstanceServer&) = delete;
    TInstanceServer& operator=(const TInstanceServer&) = delete;
    bool listening() const;

private:
    std::unique_ptr<QLocalServer> server_;
};
