#pragma once
// The main window: the quests of a game folder's quest folder with New, Edit, Delete, Connect and
// Disconnect. Made in FormMain.cpp, its commands in FormMainCommands.cpp, what it shows of the
// selection (enabling, tooltips, the status line) in FormMainStatus.cpp.
#include "app/Trash.h"
#include "quest/ConnectionBackup.h"
#include "quest/QuestList.h"
#include "quest/UnreadablePackages.h"
#include "ui/QuestGrid.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class QTimer;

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
    QAction* MMEditUndo = nullptr;    // Ctrl+Z: the last step of this window taken back
    QAction* MMFileReload = nullptr;  // F5: the list read again at once
    // Watches the quest folder, the game folder and the connection files; a change another program
    // makes reloads the list once the changes pause (ReloadTimer).
    QFileSystemWatcher* Watcher = nullptr;
    QTimer* ReloadTimer = nullptr;
    static constexpr int kReloadDelayMs = 300;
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
    // Reads the quest folder and the connection files again: a quest whose package file did not
    // change keeps its record, a changed one is read again, new packages are added and those gone
    // are dropped; unsaved new quests stay. The selection (by package file), the current quest, the
    // filter and the scroll position are kept. While a dialog or the editor is open the reload
    // waits until it closes.
    void ReloadQuestList();
    // Orders the rows by a column; the same column again reverses the order. Remembered in the
    // settings and used at the next start; the selection stays on the same quests.
    void SortGrid(int column);
    // Takes back the last step of this window that can still be taken back (see UndoStep).
    void MMEditUndoClick();
    // How many steps Ctrl+Z can take back, and the menu text of the next one.
    size_t UndoCount() const { return Undo_.size(); }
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
    // A step of this window that Ctrl+Z takes back: the connection files as they were before it and
    // as it left them (put back only while they are still as it left them), and the packages it
    // moved to the trash (put back only to free names).
    struct UndoStep {
        QString Text;  // the menu's text for it
        TConnectionFilesState Before, After;
        std::vector<TrashedFile> Trashed;
    };
    std::vector<UndoStep> Undo_;
    // A step's menu text: key for one quest (its name), manyKey for more (their count).
    static QString UndoText(const char16_t* key, const char16_t* manyKey,
                            const std::vector<const TQuest*>& quests);
    void PushUndo(UndoStep step);
    // The Undo entry's text and enabling, with the reason as its tooltip when there is nothing.
    void UpdateUndo();
    // A package file as the reload compares it: a file replaced, rewritten or removed differs.
    struct FileStamp {
        long long Size = -1, Modified = 0;
        unsigned long long Device = 0, Inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp StampOf(const std::string& name) const;
    std::map<std::string, FileStamp> Stamps_;  // by package file name, as the records were read
    void TakeStamps();
    // Adds the folders and files to the watcher (a file replaced by a rename drops out of it).
    void WatchFiles();
    // The numbers of the connection list for the number column.
    void ReadNumbers();
    // The quests that share their Id with another (one quest in several files), for the grid and
    // the status line; once per change of the list, not for each click.
    void FindDuplicates();
    QString DuplicateStatus_, DuplicateStatusTip_;
    // Where the grid is: the selected quests and the current one (by package file; unsaved ones by
    // their record), the column and the scroll position; put back after the rows changed.
    struct GridPlace {
        std::vector<std::string> Selected;
        std::vector<const TQuest*> SelectedNew;
        std::string Current;
        const TQuest* CurrentNew = nullptr;
        int Column = 0, Scroll = 0;
    };
    GridPlace SavePlace() const;
    void RestorePlace(const GridPlace& place);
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
