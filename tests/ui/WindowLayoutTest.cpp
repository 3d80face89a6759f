// The main window's size, place and column widths, remembered when it closes and restored at the
// next start.
#include "../quest/GameFolder.h"

#include "app/Global.h"
#include "app/LangText.h"
#include "params/QX_BlockPar.h"
#include "support/FakeDialogs.h"
#include "support/Settings.h"
#include "support/TempDir.h"
#include "ui/FormMain.h"
#include "ui/WindowStartup.h"

#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class WindowLayout : public ::testing::Test {
protected:
    WindowLayout() {
        testsys::useSettingsFolder(settings.path());
        LangTable = LoadLangTable(root);
    }
    ~WindowLayout() override { LangTable = nullptr; }
    // One run of the windows: act in the shown main window, then it closes.
    void Run(const std::function<void(TFormMain&)>& act) {
        QTimer::singleShot(0, [&] {
            TFormMain& form = *ProgramWindows().FormMain;
            act(form);
            form.close();
        });
        WindowStartup(game);
    }
    struct Layout {
        QSize size;
        std::vector<int> widths;
        bool operator==(const Layout&) const = default;
    };
    static Layout LayoutOf(const TFormMain& form) {
        Layout layout{form.size(), {}};
        for (int c = 0; c < form.DGQuest->model()->columnCount(); ++c)
            layout.widths.push_back(form.DGQuest->columnWidth(c));
        return layout;
    }

    TempDir settings;
    GameFolder game;
    TBlockParQX root{true};
    FakeDialogs dialogs;
};

}  // namespace

// Closed at another size with other column widths: the next start opens as it was left, and on
// a screen.
TEST_F(WindowLayout, TheNextStartOpensAsTheWindowWasLeft) {
    Layout first, left, next;
    Run([&](TFormMain& f) {
        first = LayoutOf(f);
        f.resize(f.width() + 60, f.height() + 40);
        f.DGQuest->setColumnWidth(2, 190);
        f.DGQuest->setColumnWidth(3, 61);
        left = LayoutOf(f);
    });
    ASSERT_NE(first, left);
    bool onScreen = false;
    Run([&](TFormMain& f) {
        next = LayoutOf(f);
        onScreen = QApplication::primaryScreen()->availableGeometry().intersects(f.frameGeometry());
    });
    EXPECT_EQ(next.size, left.size);
    EXPECT_EQ(next.widths, left.widths);
    EXPECT_TRUE(onScreen);
}

// A place left on a screen that is gone: the default size, centred on the screen there is.
TEST_F(WindowLayout, APlaceOffEveryScreenFallsBackToTheDefault) {
    Layout first;
    QByteArray geometry;
    Run([&](TFormMain& f) {
        first = LayoutOf(f);
        f.resize(f.width() + 60, f.height() + 40);
        geometry = f.saveGeometry();
    });
    // The saved frame moved far beyond every screen, as when a second monitor is unplugged.
    QDataStream in(&geometry, QIODevice::ReadWrite);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic;
    quint16 major, minor;
    QRect frame;
    in >> magic >> major >> minor >> frame;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    in.device()->seek(8);
    in << frame.translated(50000, 50000);
    RegWriteBytes(u"MainWindow", u"Geometry", geometry);

    QSize size;
    QRect frame2, screen;
    Run([&](TFormMain& f) {
        size = f.size();
        frame2 = f.frameGeometry();
        screen = QApplication::primaryScreen()->availableGeometry();
    });
    EXPECT_EQ(size, first.size);
    EXPECT_TRUE(screen.contains(frame2));
    // Centred, give or take the frame the window system adds once the window is shown.
    EXPECT_LE((frame2.center() - screen.center()).manhattanLength(), 8);
}
