// Tolvarin: connects user-made text quests to the game.
#include "app/Application.h"
#include "app/QtTranslations.h"
#include "app/Startup.h"
#include "ui/WindowStartup.h"

#include <QFont>

int main(int argc, char** argv) {
    TolvarinApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    // The windows are laid out for an 8-point "MS Sans Serif"; where it is missing a condensed
    // face keeps the texts inside their buttons.
    QFont::insertSubstitutions("MS Sans Serif", {"DejaVu Sans Condensed", "DejaVu Sans"});
    // File dialogs and message-box buttons speak the windows' language when Qt's translations
    // are installed.
    QtTranslations qtTexts;
    return RunStartup(WindowStartup);
}
