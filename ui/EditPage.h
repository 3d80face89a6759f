#pragma once
// What the quest editor's pages share: controls at fixed places, the file dialog that remembers
// its folder, and the editor's error message.
#include "app/Dialogs.h"
#include "base/QX_Str.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Controls at a fixed place of their parent; the object name is the control's name in the code.
QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, int w, int h);
QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, int h);
// Gives a single-line edit the look of what it is: a read-only one has the window's colour as its
// ground and its whole text as a tooltip; an editable one the ordinary look.
void ShowReadOnly(QLineEdit* edit);
// A button that Enter in a field does not press.
QPushButton* MakeButton(QWidget* parent, const char* name, int x, int y, int w, int h);
// A list to pick one of entries from, without typing; selected is the entry shown first.
QComboBox* MakeList(QWidget* parent, const char* name, int x, int y, int w, int h, const QStringList& entries,
                    const QString& selected);

// A request for files of one pattern such as "*.qm" (filter "*.qm|*.qm") with that suffix.
FileDialogRequest FileRequest(bool save, const char* pattern, const char* suffix, bool multiple = false);
// The remembered-folder file dialog: starts in the folder stored under valueName, keeps the
// current folder (the quest folder) whatever the user does, and stores the chosen file's folder.
// The chosen files, or none when cancelled.
QStringList ChooseRememberedFiles(QWidget* owner, FileDialogRequest request, WView valueName);
// The language table's text for key as an error message captioned with owner's window title.
void ShowEditError(QWidget* owner, WView key);
