#pragma once
// The main window on a game folder of the test's own: language table loaded, dialogs answered by
// the test, the user's data folder (backups, trash) in a folder of the test's own. Controls are
// reached by object name.
#include "../quest/GameFolder.h"

#include "app/LangText.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "support/FakeDialogs.h"
#include "support/Settings.h"
#include "support/System.h"
#include "support/TempDir.h"
#include "support/TrashProbe.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        LangTable = LoadLangTable(root);
        testsys::setEnv(testsys::kUserDataVariable, home.file("data"));  // GameFolder puts it back
        // The settings (the grid's order, the folders of the dialogs) are the test's own.
        testsys::useSettingsFolder(home.file("config"));
    }
    ~MainWindowTest() override {
        form.reset();
        LangTable = nullptr;
    }

    // The window on the quest folder as it is now; shown and active when asked.
    TFormMain& Open(bool show = false) {
        form = std::make_unique<TFormMain>(game);
        form->SetTexts();
        form->LoadQuestList();
        form->RefreshGrid();
        if (show) {
            form->show();
            form->activateWindow();
            QApplication::setActiveWindow(form.get());
            if (!QTest::qWaitForWindowActive(form.get()))
                throw std::runtime_error("the window is not active");
        }
        return *form;
    }
    template <typename T = QWidget> T* Child(const char* name) const {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        if (!found) throw std::runtime_error(std::string("no control ") + name);
        return found;
    }
    void Select(int top, int bottom) {
        auto& model = form->DGQuest->Model();
        form->DGQuest->setCurrentIndex(model.index(top, 1));
        form->DGQuest->selectionModel()->select(
            QItemSelection(model.index(top, 0), model.index(bottom, model.columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
    }
    QString Cell(int row, int column) const { return form->DGQuest->Model().CellText(row, column); }
    // Removes a file as another program does while the window may hold it open. On Windows (and
    // under Wine) a name whose file is open stays taken until its last holder closes it: the file
    // is first moved out of its folder, as the Recycle Bin would.
    void RemoveHeld(const std::string& path) const {
#ifdef _WIN32
        const std::string aside = home.file("removed-" + std::to_string(removed_++));
        std::filesystem::rename(testsys::literalPath(path), testsys::literalPath(aside));
        std::filesystem::remove(testsys::literalPath(aside));
#else
        std::filesystem::remove(path);
#endif
    }
    // The user's data folder (XDG_DATA_HOME) of this test.
    std::string Data(const std::string& relative = "") const {
        return relative.empty() ? home.file("data") : home.file("data/" + relative);
    }

    TempDir home;
    // What the test's deletes put into the desktop's trash.
    const TrashProbe trash{home.file("data")};
    GameFolder game;
    TBlockParQX root{true};
    FakeDialogs dialogs;
    std::unique_ptr<TFormMain> form;

private:
    mutable int removed_ = 0;
};
