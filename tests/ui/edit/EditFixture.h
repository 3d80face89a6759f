#pragma once
// The quest editor and the browser on a game folder of the test's own, with scripted dialogs,
// settings in a folder of the test's own and the language table loaded. Tests reach the windows'
// controls by object name, as a user reaches them by what they show.
#include "../../quest/GameFolder.h"
#include "support/FakeDialogs.h"
#include "support/TempDir.h"
#include "ui/EditPicturesPage.h"
#include "ui/FormEdit.h"
#include "ui/FormGameImage.h"

#include <QPoint>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

// Loads the language table once (the test main holds the program's application object).
void LoadLanguage();

// The child of root (at any depth) of type T whose object name is name; the test fails, by an
// exception that ends the statement, when there is none.
template <typename T = QWidget> T* Find(const QObject* root, const char* name) {
    T* found = dynamic_cast<T*>(root->findChild<QObject*>(QString::fromLatin1(name)));
    if (!found) throw std::runtime_error(std::string("no control ") + name + " of the expected type");
    return found;
}

class EditorTest : public ::testing::Test {
protected:
    EditorTest();
    ~EditorTest() override;

    // Shows the editor for quest without a modal loop; Ok() and Cancel() close it by its buttons.
    void Open(TQuest& quest);
    void Ok();
    void Cancel();
    // A file of the test's own, outside the game folder; its full path.
    std::string File(const std::string& name, const std::string& bytes) const {
        return files.write(name, bytes);
    }
    QString QPath(const std::string& name, const std::string& bytes) const;
    // The quest read again from its package (the package is closed first).
    void Reload(TQuest& quest);

    // The editor's controls by name.
    template <typename T = QWidget> T* Child(const char* name) const { return Find<T>(form.get(), name); }
    QPushButton* Button(const char* name) const;
    QLineEdit* Line(const char* name) const;
    QComboBox* List(const char* name) const;
    // The pictures page with the state of its strip, the strip, its scroll bar and the link editor.
    TEditPicturesPage& Pictures() const { return *Child<TEditPicturesPage>("TabSheetImages"); }
    QWidget* Strip() const { return Child("PanelImage"); }
    QScrollBar* StripBar() const;
    QPlainTextEdit* Links() const;

    TempDir settings;
    GameFolder game;
    TempDir files;
    FakeDialogs dialogs;
    std::unique_ptr<TFormGameImage> browser;
    std::unique_ptr<TFormEdit> form;
};

// Mouse events as the window system sends them, at a widget position.
void Press(QWidget* widget, QPoint pos);
void DoubleClick(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
// The widget painted into an image.
QImage Paint(QWidget* widget);
// A quest saved as name with the given pictures (bytes, links, game picture name).
struct PictureSpec {
    std::string bytes;
    WStr links;
    WStr ref;
};
std::unique_ptr<TQuest> SavedQuest(const TGameFolder& game, const WStr& packagePath,
                                   const std::vector<PictureSpec>& pictures = {});
