/*
 * Creates the editor pages' controls by object name at fixed pixel positions and wraps the file
 * and message dialogs. ChooseRememberedFiles reads the starting folder from a value name and
 * stores the chosen folder back there. ShowEditError puts the owner window's title on its message.
 */
#include "ui/EditPage.h"

#include "app/Global.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "platform/Path.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    return l;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, w, h);
    return e;
}

void ShowReadOnly(QLineEdit* edit) {
    // Starting from the application palette every time means an edit that becomes editable again
    // loses the window-coloured ground. All three colour groups are changed so the read-only look
    // also holds while the window is inactive or the edit is disabled.
    QPalette palette = QApplication::palette(edit);
    if (edit->isReadOnly()) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    }
    edit->setPalette(palette);
    edit->setToolTip(edit->isReadOnly() ? edit->text() : QString());
}

QPushButton* MakeButton(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);  // Enter in a field does not press a button
    return b;
}

QComboBox* MakeList(QWidget* parent, const char* name, int x, int y, int w, int h, const QStringList& entries,
                    const QString& selected) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(x, y, w, h);
    c->setEditable(false);
    c->addItems(entries);
    // When selected is not among entries, findText gives -1 and nothing is selected.
    c->setCurrentIndex(c->findText(selected));
    return c;
}

FileDialogRequest FileRequest(bool save, const char* pattern, const char* suffix, bool multiple) {
    FileDialogRequest r;
    r.save = save;
    // Example: the pattern "*.qm" gives the filter "*.qm|*.qm".
    r.filter = QString("%1|%1").arg(pattern);
    r.defaultSuffix = suffix;
    r.multiple = multiple;
    return r;
}

QStringList ChooseRememberedFiles(QWidget* owner, FileDialogRequest request, WView valueName) {
    // Only the first chosen file's folder is stored; a cancelled dialog returns before anything is
    // stored.
    request.initialFolder = Q(RegReadString(u"", valueName, u""));
    // The dialog is owned by the owner's top-level window rather than by the page.
    const QStringList files = CurrentDialogs().chooseFiles(owner ? owner->window() : nullptr, request);
    if (files.isEmpty()) return {};
    RegWriteString(u"", valueName, FilePathQX(W(files.front())));
    return files;
}

void ShowEditError(QWidget* owner, WView key) {
    QWidget* window = owner ? owner->window() : nullptr;
    CurrentDialogs().message(window, LangQ(key), window ? window->windowTitle() : QString(), MsgIcon::Error,
                             MsgButtons::Ok);
}
