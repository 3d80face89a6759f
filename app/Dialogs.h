#pragma once
// Message boxes and file dialogs go through this interface, so that tests can answer them.
// The program uses the Qt implementation; a test installs its own with SetDialogs.
#include <QString>
#include <QStringList>

class QWidget;

enum class MsgIcon { Error, Question, Information };
// YesNoDefaultNo: a question whose Yes loses something; Enter (the default button) answers No.
enum class MsgButtons { Ok, YesNo, YesNoDefaultNo };
enum class MsgResult { Ok, Yes, No, Cancel };

struct FileDialogRequest {
    bool save = false;
    QString filter;         // e.g. "*.qm|*.qm": description and pattern pairs, separated by "|"
    QString defaultSuffix;  // without the point, e.g. "qm"
    QString initialFolder;  // empty: the dialog's own default
    QString fileName;       // proposed name for a save dialog
    bool multiple = false;  // several files may be chosen (open dialogs)
};

// A list to choose one item from, with an optional button for something not in the list.
struct ChoiceRequest {
    QString caption;
    QString text;
    QStringList items;
    int selected = 0;   // the item chosen when the list opens
    QString otherText;  // the button's text; no such button when empty
};
// chooseItem's answer for the button of something not in the list.
constexpr int kChoiceOther = -2;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MsgResult message(QWidget* owner, const QString& text, const QString& caption, MsgIcon icon,
                              MsgButtons buttons) = 0;
    // The chosen files (full paths), or an empty list when the user cancels.
    virtual QStringList chooseFiles(QWidget* owner, const FileDialogRequest& request) = 0;
    // The index of the chosen item, kChoiceOther, or -1 when the user cancels. Dialogs that do
    // not answer it (tests' own) cancel.
    virtual int chooseItem(QWidget* owner, const ChoiceRequest& request);
    // An existing folder the user chose, or "" when the user cancels (also the default answer).
    virtual QString chooseFolder(QWidget* owner, const QString& caption, const QString& initialFolder);
};

// The dialogs in use; Qt's own until SetDialogs installs others (nullptr restores Qt's).
Dialogs& CurrentDialogs();
void SetDialogs(Dialogs* dialogs);
