#include "ui/WindowStartup.h"

#include "app/GameFolderChoice.h"
#include "app/Global.h"
#include "ui/FormEdit.h"
#include "ui/FormGameImage.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<TFormMain> formMain;
std::unique_ptr<TFormEdit> formEdit;
std::unique_ptr<TFormGameImage> formGameImage;

// Where the settings keep the main window's layout.
constexpr const char16_t* kLayoutKey = u"MainWindow";
constexpr const char16_t* kGeometrySetting = u"Geometry";
constexpr const char16_t* kColumnsSetting = u"Columns";
constexpr int kMaxColumnWidth = 4000;

// True when the frame a saved geometry holds (QWidget::saveGeometry: a magic number, the format's
// version, the frame's rectangle first) lies at least partly on a screen.
bool OnSomeScreen(const QByteArray& geometry) {
    QDataStream in(geometry);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame;
    in >> magic >> major >> minor >> frame;
    if (in.status() != QDataStream::Ok || magic != 0x1D9D0CB || !frame.isValid()) return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&frame](QScreen* s) { return s->availableGeometry().intersects(frame); });
}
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
    // After a change of folder the window keeps the place and size it had; else those of the last
    // run.
    RestoreMainWindowLayout(*formMain, TakeWindowGeometry());
    formMain->show();
    QApplication::exec();
    SaveMainWindowLayout(*formMain);
    DestroyWindows();
}

void RestoreMainWindowLayout(TFormMain& form, const QByteArray& carried) {
    const QByteArray widths = RegReadBytes(kLayoutKey, kColumnsSetting);
    const QList<QByteArray> each = widths.split(',');
    for (int c = 0; c < std::min<int>(static_cast<int>(each.size()), form.DGQuest->model()->columnCount());
         ++c) {
        bool ok = false;
        const int width = each[c].toInt(&ok);
        // The name column takes what the others leave.
        if (ok && width > 0 && width <= kMaxColumnWidth && c != 1) form.DGQuest->setColumnWidth(c, width);
    }

    // A place on no screen (one since unplugged) is not restored: Qt would only push it to an edge.
    const QByteArray geometry = carried.isEmpty() ? RegReadBytes(kLayoutKey, kGeometrySetting) : carried;
    if (OnSomeScreen(geometry) && form.restoreGeometry(geometry)) return;
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = form.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form.move(frame.topLeft());
    }
}

void SaveMainWindowLayout(const TFormMain& form) {
    QByteArrayList widths;
    for (int c = 0; c < form.DGQuest->model()->columnCount(); ++c)
        widths << QByteArray::number(form.DGQuest->columnWidth(c));
    RegWriteBytes(kLayoutKey, kColumnsSetting, widths.join(','));
    RegWriteBytes(kLayoutKey, kGeometrySetting, form.saveGeometry());
}

void DestroyWindows() {
    ProgramWindows() = {};
    formGameImage.reset();
    formEdit.reset();
    formMain.reset();  // frees every quest, which closes their packages
}
