// Tolvarin: connects user-made text quests to the game.
#include "app/Application.h"
#include "app/Startup.h"
#include "ui/WindowStartup.h"

int main(int argc, char** argv) {
    TolvarinApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    return RunStartup(WindowStartup);
}
