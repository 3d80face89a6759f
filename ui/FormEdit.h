#pragma once
// The quest editor: one TQuest (not owned) edited in place on two pages, the main page (the
// quest's description, logic and reward item) and the pictures page (its illustrations with their
// link texts). Ok stores the fields and saves the quest into its package, and closes the window
// only when the save succeeded; any other close reloads the quest from there. Widgets are found by
// object name (the names below and those of the pages).
#include "quest/QuestState.h"

#include <QDialog>

class QPushButton;
class QTabWidget;
class TEditMainPage;
class TEditPicturesPage;
class TFormGameImage;
class TQuest;

class TFormEdit : public QDialog {
public:
    explicit TFormEdit(QWidget* parent = nullptr);

    // Gives the controls their texts from the language table.
    void SetTexts();
    // The browser that the pictures page's "Add from game" shows.
    void SetGameImageBrowser(TFormGameImage* browser);
    TFormGameImage* GameImageBrowser() const;
    // The quest the next showing edits (EditQuest sets it too).
    // A listed quest keeps no picture bytes; the editor has them read again first.
    void SetQuest(TQuest* quest);
    // Shows the window modally for quest; returns when it has closed (and saved or reloaded).
    int EditQuest(TQuest& quest);
    // Every way out other than Ok comes here: Cancel, Escape, the close box, Ctrl+Q and the
    // program's end closing its windows. It closes at once when nothing was changed, else only
    // after the user agrees (No is the default), since closing other than by Ok drops every change.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Stores the fields and saves; a save that fails names its cause and keeps the window open
    // with the edit, for another Ok or a Cancel.
    void ButtonOkClick();
    // Ctrl+Q: closes the editor as any way out does, then the program's windows, as Ctrl+Q in the
    // main window does (which the modal editor keeps from the keyboard).
    void QuitClick();
    void FormShow();
    // True when nothing was changed or the user agrees to drop the changes.
    bool MayDiscard();
    void FormHide();
    void PlaceImagesPage();
    // True when the fields or the quest differ from what the window showed when it opened.
    bool Changed() const;

    TQuest* Quest = nullptr;
    bool showing_ = false;
    // The quest's package file as the editor found it (size, time, file identity); Ok asks before
    // it replaces a file another program changed since.
    QString PackageStamp_;
    bool asking_ = false;  // the question is open: a second way out waits for its answer
    TQuestState shown_;  // the quest as the window opened on it

    QTabWidget* ElPageControl1;
    TEditMainPage* TabSheetMain;
    TEditPicturesPage* TabSheetImages;
    QWidget* PanelBottom;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
};
