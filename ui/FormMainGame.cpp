// The main window's commands around the game and the program: starting the game, the quest folder
// in the file manager, the About box.
#include "ui/FormMain.h"

#include "app/DesktopOpen.h"
#include "app/Dialogs.h"
#include "app/GameLauncher.h"
#include "app/LangText.h"
#include "app/ProgramArguments.h"
#include "app/QtText.h"
#include "quest/GameGuard.h"
#include "ui/Handler.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

void TFormMain::AddGameCommands() {
    // In the File menu before Exit: the quest folder, then the game.
    MMFileOpenQuests = new QAction(this);
    MMFileOpenQuests->setObjectName("MMFileOpenQuests");
    MMFileStartGame = new QAction(this);
    MMFileStartGame->setObjectName("MMFileStartGame");
    MMFileStartGame->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    MMFile->insertAction(MMFileExit, MMFileOpenQuests);
    MMFile->insertAction(MMFileExit, MMFileStartGame);
    MMFile->insertSeparator(MMFileExit);
    OnClick(MMFileOpenQuests, this, [this] { MMFileOpenQuestsClick(); });
    OnClick(MMFileStartGame, this, [this] { MMFileStartGameClick(); });

    MMHelp = menuBar()->addMenu(QString());
    MMHelp->setObjectName("MMHelp");
    MMHelpAbout = MMHelp->addAction(QString());
    MMHelpAbout->setObjectName("MMHelpAbout");
    OnClick(MMHelpAbout, this, [this] { MMHelpAboutClick(); });
}

void TFormMain::MMFileStartGameClick() {
    const std::optional<GameRunCommand> command = GameStartCommand(this, Game);
    if (!command) return;
    // Closing asks about unsaved new quests as any other way out; an answer to stay keeps the
    // game from starting.
    SetPendingGameStart(*command);
    if (!close()) DropPendingGameStart();
}

void TFormMain::MMFileOpenQuestsClick() {
    if (!QuestFolderListable(Game)) {
        CurrentDialogs().message(
            this, QString::fromStdString(LangTextOf(u"QuestFolderOpen.Missing", {Game.Quests()})),
            windowTitle(), MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    if (!OpenOnDesktop(QUrl::fromLocalFile(QString::fromStdString(Game.Quests()))))
        CurrentDialogs().message(
            this, QString::fromStdString(LangTextOf(u"QuestFolderOpen.Failed", {Game.Quests()})),
            windowTitle(), MsgIcon::Error, MsgButtons::Ok);
}

void TFormMain::MMHelpAboutClick() {
    const QStringList lines{QString::fromStdString(ProgramVersion()), LangQ(u"MainHelp.Purpose"),
                            LangQ(u"MainHelp.Licence"), LangQ(u"MainHelp.Manual")};
    CurrentDialogs().message(this, lines.join(QStringLiteral("\n\n")), LangQ(u"MainHelp.About"),
                             MsgIcon::Information, MsgButtons::Ok);
}
