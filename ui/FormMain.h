#pragma once
// The main window: the quests of the quest folder with New, Edit, Delete, Connect and Disconnect.
#include "quest/QuestList.h"
#include "ui/QuestGrid.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QMenu;
class QPushButton;

class TFormMain : public QMainWindow {
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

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

    // Gives every control its text from the language table.
    void SetTexts();
    void ClearQuests() { Quests.clear(); }
    void LoadQuestList();
    void RefreshGrid();
    TQuest* SelectedQuest() const;
    void UpdateCommands(TQuest* quest = nullptr);

    void ButtonNewClick();
    void ButtonEditClick();
    void ButtonDeleteClick();
    void ButtonConnectClick();
    void ButtonDisconnectClick();
    // Toggles the connection of the row at a point of the grid's viewport.
    void DGQuestDblClick(const QPoint& viewportPos);
    void MMFileExitClick() { close(); }
    // Asks for another game folder; when one is chosen the window closes, to be made anew there.
    void MMFileGameFolderClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TQuest* QuestAt(int row) const;
    void ConnectSelection(bool connect);
    // Says, once, how many quests the last listing could not hold open.
    void ShowNotListed();
    QString NotListedText_;
};
