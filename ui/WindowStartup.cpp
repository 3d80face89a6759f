#include "ui/WindowStartup.h"

#include "app/GameFolderChoice.h"
#include "ui/FormEdit.h"
#include "ui/FormGameImage.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QScreen>
#include <memory>

namespace {
std::unique_ptr<TFormMain> formMain;
std::unique_ptr<TFormEdit> formEdit;
std::unique_ptr<TFormGameImage> formGameImage;
}  // namespace

Windows& ProgramWindows() {
    static Windows windows;
    return windows;
}

void CreateWindows(const TGameFolder& game) {
    formMain = std::make_unique<TFormMain>(game);
    formEdit = std::make_unique<TFormEdit>();
    formGameImage = std::make_unique<TFormGameImage>(game);
    ProgramWindows() = {formMain.get(), formEdit.get(), formGameImage.get()};
    formEdit->SetGameImageBrowser(formGameImage.get());
    formMain->EditQuest = [](TQuest& quest) { formEdit->EditQuest(quest); };
    formMain->SetTexts();
    formEdit->SetTexts();
    formMain->LoadQuestList();
}

void WindowStartup(const TGameFolder& game) {
    CreateWindows(game);
    // After a change of folder the window keeps the place and size it had; at the start it is
    // centred.
    const QByteArray geometry = TakeWindowGeometry();
    if (geometry.isEmpty() || !formMain->restoreGeometry(geometry)) {
        if (QScreen* screen = QApplication::primaryScreen()) {
            QRect frame = formMain->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            formMain->move(frame.topLeft());
        }
    }
    formMain->show();
    QApplication::exec();
    DestroyWindows();
}

void DestroyWindows() {
    ProgramWindows() = {};
    formGameImage.reset();
    formEdit.reset();
    formMain.reset();  // frees every quest, which closes their packages
}
