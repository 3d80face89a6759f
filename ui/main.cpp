// Tolvarin: connects user-made text quests to the game.
#include "app/Application.h"
#include "app/QtTranslations.h"
#include "app/ProgramArguments.h"
#include "app/Startup.h"
#include "platform/Limits.h"
#include "ui/WindowStartup.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>

// The program's icon, compiled in for the window system (the installed copy serves the desktop).
extern const unsigned char kProgramIcon[];
extern const std::size_t kProgramIcon_size;

namespace {

int usageError(const std::string& message) {
    std::fprintf(stderr, "tolvarin: %s\nTry 'tolvarin --help'.\n", message.c_str());
    return 2;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    // Help, version and errors in our own options need no display, so they are answered before
    // the application object is made; other words may be the toolkit's own options ("-style
    // fusion"), which it takes out of the line.
    const ProgramArguments early = ParseProgramArguments({argv + 1, argv + argc});
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(ProgramHelp(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("%s\n", ProgramVersion().c_str());
            return 0;
        }
    }
    if (!early.error.empty() && early.offending.rfind("--", 0) == 0) return usageError(early.error);
    TolvarinApplication app(argc, argv);
    const ProgramArguments args = ParseProgramArguments({argv + 1, argv + argc});
    if (!args.error.empty()) return usageError(args.error);
    app.setQuitOnLastWindowClosed(true);
    QGuiApplication::setDesktopFileName(QStringLiteral(TOLVARIN_APP_ID));
    QPixmap icon;
    icon.loadFromData(kProgramIcon, static_cast<uint>(kProgramIcon_size), "PNG");
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(TOLVARIN_APP_ID), QIcon(icon)));
    // The windows are laid out for an 8-point "MS Sans Serif"; where it is missing a condensed
    // face keeps the texts inside their buttons.
    QFont::insertSubstitutions("MS Sans Serif", {"DejaVu Sans Condensed", "DejaVu Sans"});

    // Each listed quest keeps its package open.
    os::raiseOpenFileLimit();
    StartupOptions options;
    options.gameFolder.commandLine = args.game;
    options.gameFolder.environment = environment("TOLVARIN_GAME_DIR");
    options.gameFolder.home = environment("HOME");
    // File dialogs and message-box buttons speak the windows' language when Qt's translations
    // are installed.
    QtTranslations qtTexts;
    return RunStartup(WindowStartup, options);
}
