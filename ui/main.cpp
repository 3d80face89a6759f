// Tolvarin: connects user-made text quests to the game.
#include "app/Application.h"
#include "app/QtTranslations.h"
#include "app/ProgramArguments.h"
#include "app/Startup.h"
#include "platform/Console.h"
#include "platform/Limits.h"
#include "ui/WindowStartup.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The program's icon, compiled in for the window system (the installed copy serves the desktop).
extern const unsigned char kProgramIcon[];
extern const std::size_t kProgramIcon_size;

namespace {

int usageError(const std::string& message) {
    std::fprintf(stderr, "tolvarin: %s\nTry 'tolvarin --help'.\n", message.c_str());
    return 2;
}

std::string environment(const char* name) {
    return os::environmentVariable(name);
}

// The words after the program's name, once Qt has taken out its own options, as UTF-8.
std::vector<std::string> programWords(int argc, char** argv) {
#ifdef _WIN32
    // argv is in the 8-bit code page; Qt read Windows' wide command line.
    (void)argc, (void)argv;
    std::vector<std::string> words;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        words.push_back(all[i].toStdString());
    return words;
#else
    return {argv + 1, argv + argc};
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Help, version and errors in our own options need no display, so they are answered before
    // the application object is made; other words may be the toolkit's own options ("-style
    // fusion"), which it takes out of the line.
    const std::vector<std::string> words = os::commandArguments(argc, argv);
    const ProgramArguments early = ParseProgramArguments(words);
    for (const std::string& a : words) {
        if (a == "--help" || a == "-h" || a == "--version") os::attachParentConsole();
        if (a == "--help" || a == "-h") {
            std::fputs(ProgramHelp(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("%s\n", ProgramVersion().c_str());
            return 0;
        }
    }
    if (!early.error.empty() && early.offending.rfind("--", 0) == 0) {
        os::attachParentConsole();
        return usageError(early.error);
    }
    TolvarinApplication app(argc, argv);
    const ProgramArguments args = ParseProgramArguments(programWords(argc, argv));
    if (!args.error.empty()) {
        os::attachParentConsole();
        return usageError(args.error);
    }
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
#ifdef _WIN32
    options.gameFolder.home = environment("USERPROFILE");  // Windows sets no HOME
#else
    options.gameFolder.home = environment("HOME");
#endif
    // File dialogs and message-box buttons speak the windows' language when Qt's translations
    // are installed.
    QtTranslations qtTexts;
    return RunStartup(WindowStartup, options);
}
