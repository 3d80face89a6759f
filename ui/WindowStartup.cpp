#include "ui/WindowStartup.h"

#include "ui/FormMain.h"

#include <QApplication>
#include <QScreen>
#include <memory>

namespace {
std::unique_ptr<TFormMain> formMain;
}  // namespace

Windows& ProgramWindows() {
    static Windows windows;
    return windows;
}

void CreateWindows() {
    formMain = std::make_unique<TFormMain>();
    ProgramWindows().FormMain = formMain.get();
    formMain->SetTexts();
    formMain->LoadQuestList();
}

void WindowStartup() {
    CreateWindows();
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = formMain->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        formMain->move(frame.topLeft());
    }
    formMain->show();
    QApplication::exec();
    ProgramWindows() = {};
    formMain.reset();  // frees every quest, which closes their packages
}
