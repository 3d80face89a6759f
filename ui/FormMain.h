#pragma once
// The main window: the quests of a game folder's quest folder with New, Edit, Delete, Connect and
// Disconnect. Made in FormMain.cpp, its commands in FormMainCommands.cpp, what it shows of the
// selection (enabling, tooltips, the status line) in FormMainStatus.cpp.
#include "quest/QuestList.h"
#include "quest/UnreadablePackages.h"
#include "ui/QuestGrid.h"

#include <QMainWindow>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;

class TFormMain : public QMainWindow {
public:
    // The main window of the game folder: its quests, its connection files.
    explicit TFormMain(const TGameFolder& game, QWidget* parent = nullptr);
    ~TFormMain() override;

    const TGameFolder Game;
    TQuestList Quests;
    // Shows the quest editor on a quest and returns when it closes; none until the editor exists.
    std::function<void(TQuest&)> EditQuest;

    QWidget* ElPanel1;
    QWidget* ElPanel2;
    QPushButton* ButtonConnect;
    QPushButton* ButtonDisconnect;
    QPushButton* ButtonNew;
    QPushButton* ButtonDelete;
    QPushButton* ButtonEdit;
    QuestGrid* DGQuest;
    QMenu* MMFile;
    QMenu* MMConnect;
    QAction* MMFileCreate;
    QAction* MMFileEdit;
    QAction* MMFileDelete;
    QAction* MMFileGameFolder;  // shown only when the program may change its game folder
    QAction* MMFileExit;
    QAction* MMConnectConnect;
    QAction* MMConnectDisconnect;
    // The keyboard, the Edit menu and the toggle.
    QMenu* MMEdit = nullptr;
    QAction* MMEditSelectAll = nullptr;
    QAction* MMConnectToggle = nullptr;   // Space in the grid
    QAction* MMEditFind = nullptr;        // Ctrl+F: to the filter
    QLineEdit* EditFilter = nullptr;      // keeps the rows whose name or file name holds its text
    QAction* MMFileLost = nullptr;        // the packages that could not be read
    QAction* MMFileInstall = nullptr;     // packages from elsewhere into the quest folder
    QAction* MMConnectBackups = nullptr;  // the copies of the connection files
    // Starting the game (Ctrl+G), the quest folder in the file manager and the About box; their
    // handlers are in FormMainGame.cpp.
    QAction* MMFileStartGame = nullptr;
    QAction* MMFileOpenQuests = nullptr;
    QMenu* MMHelp = nullptr;
    QAction* MMHelpAbout = nullptr;
    // The status line: why Connect is disabled; how many rows the filter shows; how many
    // packages could not be read (a link to their list).
    QLabel* LabelStatus = nullptr;
    QLabel* LabelShown = nullptr;
    QLabel* LabelLost = nullptr;
    QLabel* LabelGamePictures = nullptr;  // shown when the game's pictures cannot be read
    // The packages of the quest folder that LoadQuestList left out.
    std::vector<TUnreadablePackage> Unreadable;

    // Gives every control its text from the language table.
    void SetTexts();
    void ClearQuests() { Quests.clear(); }
    void LoadQuestList();
    void RefreshGrid();
    TQuest* SelectedQuest() const;
    // The quests of the selected rows, top to bottom.
    std::vector<const TQuest*> SelectedQuests() const;
    // Enables the commands the selection allows and says why the others cannot run (tooltips;
    // for Connect also the status line); the counts of the status line.
    void UpdateCommands(TQuest* quest = nullptr);

    void ButtonNewClick();
    void ButtonEditClick();
    void ButtonDeleteClick();
    void ButtonConnectClick();
    void ButtonDisconnectClick();
    // Toggles the connection of the row at a point of the grid's viewport.
    void DGQuestDblClick(const QPoint& viewportPos);
    void MMFileExitClick() { close(); }
    // Connects the selected quests that are not connected and disconnects those that are.
    void MMConnectToggleClick();
    // Shows only the quests that the text keeps (see FilterQuests); empty shows all.
    void SetFilter(const QString& text);
    void ClearFilter() { SetFilter(QString()); }
    // Looks for the packages that could not be read, for the status line.
    void FindUnreadable();
    // Says in the status line when the game's pictures cannot be read (checked as the list loads).
    void CheckGamePictures();
    // Shows the packages that could not be read, with their reasons.
    void MMFileLostClick();
    // Installs package files (full paths) into the quest folder: each is checked, the good ones
    // are copied and listed, and one message says what was installed and what was refused, why.
    void InstallFiles(const QStringList& files);
    void MMFileInstallClick();
    // The copies of the connection files; one put back refreshes the grid.
    void MMConnectBackupsClick();
    // Asks for another game folder; when one is chosen the window closes, to be made anew there.
    void MMFileGameFolderClick();
    // Finds what starts the game and checks it (what is missing is said, and the window stays);
    // then the window closes, and the game starts once the program has let go of its run guard.
    void MMFileStartGameClick();
    // Opens the quest folder in the file manager; a missing folder is said.
    void MMFileOpenQuestsClick();
    // The program's name, version, licence and where its manual is.
    void MMHelpAboutClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Asks before unsaved new quests are lost.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Package files dropped on the window are installed.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TQuest* QuestAt(int row) const;
    enum class ConnectWay { Connect, Disconnect, Toggle };
    // Every way to connect ends here: the quests through one batch of ConnectQuests (Toggle: each
    // connected one disconnected, each other connected, in row order), and the grid refreshed
    // afterwards, also when it fails.
    void ConnectQuestsOf(const std::vector<TQuest*>& quests, ConnectWay way);
    void ConnectSelection(ConnectWay way);
    // The keyboard, the Edit menu, the filter, the status line and the commands beyond the five
    // buttons, made by the constructor.
    void AddCommands();
    // The game start, the quest folder and the Help menu, made by AddCommands.
    void AddGameCommands();
    // Delete's question: the seed's text, then the quests (the first few and how many more).
    QString DeleteQuestion() const;
    // Moves the selected quests' packages to the trash (disconnecting them first) and says which
    // could not be moved.
    void TrashSelection();
    // Says, once, how many quests the last listing could not hold open.
    void ShowNotListed();
    QString NotListedText_;
    // Alt and the Latin letter on the key of each menu's Cyrillic mnemonic opens that menu.
    void AddLatinMenuKeys();
    std::vector<QShortcut*> LatinMenuKeys_;
    // Makes the filter and the window wide enough for the filter's hint.
    void FitFilterHint();
    // The connection file that may not be written, as the last refresh found it; "" when none.
    std::string ReadOnlyFile_;
};
