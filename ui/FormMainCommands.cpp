// The main window's commands beyond New, Edit, Delete, Connect and Disconnect: the keyboard
// (shortcuts, menus by F10 and Alt, Enter and Space in the grid), the Edit menu, the filter, the
// status line with the packages that could not be read, Delete to the trash, installing packages
// (by a command or a drop) and the copies of the connection files.
#include "ui/FormMain.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "app/Trash.h"
#include "base/QX_Mem.h"
#include "platform/Cause.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/QuestInstall.h"
#include "ui/FormBackups.h"
#include "ui/FormLost.h"
#include "ui/Handler.h"

#include <QAction>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <functional>

namespace {

// A menu title with an Alt mnemonic: its first letter that no title before it took (in used).
QString Mnemonic(const QString& text, QString& used) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i).toLower();
        if (!c.isLetter() || used.contains(c)) continue;
        used += c;
        return text.left(i) + "&" + text.mid(i);
    }
    return text;
}

// A command that only the grid's keys reach (no menu shows it).
QAction* GridKey(QuestGrid* grid, std::initializer_list<QKeySequence> keys) {
    auto* action = new QAction(grid);
    action->setShortcuts(QList<QKeySequence>(keys));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(action);
    return action;
}

// Runs a function each time a widget is resized.
class ResizeHook : public QObject {
public:
    ResizeHook(QWidget* watched, std::function<void()> f) : QObject(watched), f_(std::move(f)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) Handler(f_)();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> f_;
};

// The filter box takes the button bar's free width right of the buttons.
constexpr int kFilterLeft = 497, kFilterMinWidth = 100;

}  // namespace

void TFormMain::AddCommands() {
    // Shortcuts of the seed's commands.
    MMFileCreate->setShortcuts({QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)});
    MMFileEdit->setShortcut(QKeySequence(Qt::Key_F2));
    MMFileDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    MMFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    OnClick(GridKey(DGQuest, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}), this, [this] {
        if (ButtonEdit->isEnabled()) ButtonEditClick();
    });

    // Space toggles the connection of the selected rows while the grid has the focus; the menu
    // shows the command with its key.
    MMConnectToggle = new QAction(this);
    MMConnectToggle->setObjectName("MMConnectToggle");
    MMConnectToggle->setShortcut(QKeySequence(Qt::Key_Space));
    MMConnectToggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    MMConnect->addAction(MMConnectToggle);
    DGQuest->addAction(MMConnectToggle);
    OnClick(MMConnectToggle, this, [this] { MMConnectToggleClick(); });

    MMEdit = menuBar()->addMenu(QString());
    MMEdit->setObjectName("MMEdit");
    MMEditSelectAll = MMEdit->addAction(QString());
    MMEditSelectAll->setObjectName("MMEditSelectAll");
    MMEditSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    OnClick(MMEditSelectAll, this, [this] {
        DGQuest->selectAll();
        DGQuest->setFocus();
    });

    // F10 opens the first menu.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(menuKey);
    OnClick(menuKey, this, [this] { menuBar()->setActiveAction(MMFile->menuAction()); });

    // The filter, right of the buttons; Ctrl+F reaches it, Enter goes on to the grid, Escape
    // empties it.
    EditFilter = new QLineEdit(ElPanel2);
    EditFilter->setObjectName("EditFilter");
    EditFilter->setClearButtonEnabled(true);
    EditFilter->setMinimumWidth(kFilterMinWidth);
    new ResizeHook(ElPanel2, [this] {
        EditFilter->setGeometry(kFilterLeft, 7,
                                std::max(kFilterMinWidth, ElPanel2->width() - kFilterLeft - 8), 21);
    });
    connect(EditFilter, &QLineEdit::textChanged, this, Handler([this](const QString& t) { SetFilter(t); }));
    connect(EditFilter, &QLineEdit::returnPressed, DGQuest, [this] { DGQuest->setFocus(); });
    auto* clearKey = new QAction(EditFilter);
    clearKey->setShortcut(QKeySequence(Qt::Key_Escape));
    clearKey->setShortcutContext(Qt::WidgetShortcut);
    EditFilter->addAction(clearKey);
    OnClick(clearKey, this, [this] { ClearFilter(); });
    MMEditFind = MMEdit->addAction(QString());
    MMEditFind->setObjectName("MMEditFind");
    MMEditFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    OnClick(MMEditFind, this, [this] {
        EditFilter->setFocus(Qt::ShortcutFocusReason);
        EditFilter->selectAll();
    });

    // Installing and the packages that could not be read: commands in the File menu, before Exit.
    MMFileInstall = new QAction(this);
    MMFileInstall->setObjectName("MMFileInstall");
    MMFileInstall->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    MMFileLost = new QAction(this);
    MMFileLost->setObjectName("MMFileLost");
    MMFile->insertAction(MMFileExit, MMFileInstall);
    MMFile->insertAction(MMFileExit, MMFileLost);
    MMFile->insertSeparator(MMFileExit);
    OnClick(MMFileInstall, this, [this] { MMFileInstallClick(); });
    OnClick(MMFileLost, this, [this] { MMFileLostClick(); });
    setAcceptDrops(true);

    // The copies of the connection files, in the Connect menu.
    MMConnect->addSeparator();
    MMConnectBackups = MMConnect->addAction(QString());
    MMConnectBackups->setObjectName("MMConnectBackups");
    OnClick(MMConnectBackups, this, [this] { MMConnectBackupsClick(); });

    // The status line.
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName("LabelStatus");
    LabelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // never widens the window
    LabelShown = new QLabel(this);
    LabelShown->setObjectName("LabelShown");
    LabelLost = new QLabel(this);
    LabelLost->setObjectName("LabelLost");
    LabelLost->setTextFormat(Qt::RichText);
    connect(LabelLost, &QLabel::linkActivated, this, Handler([this](const QString&) { MMFileLostClick(); }));
    statusBar()->setObjectName("StatusBar");
    statusBar()->addWidget(LabelStatus, 1);
    statusBar()->addPermanentWidget(LabelShown);
    statusBar()->addPermanentWidget(LabelLost);

    // The window is never smaller than its layout: every button and the filter whole, the header
    // and two rows of the grid.
    ElPanel2->setMinimumWidth(kFilterLeft + kFilterMinWidth + 8);
    DGQuest->setMinimumHeight(3 * QuestGrid::kRowHeight + 1);

    // Tab leaves the grid; the grid shows its current row while it has the focus.
    DGQuest->setTabKeyNavigation(false);
    setFocusProxy(DGQuest);
}

void TFormMain::SetAddedTexts() {
    QString used;
    MMFile->setTitle(Mnemonic(LangQ(u"FormMain.MenuFile"), used));
    MMConnect->setTitle(Mnemonic(LangQ(u"FormMain.MenuConnect"), used));
    MMEdit->setTitle(Mnemonic(LangQ(u"FormMain.MenuEdit"), used));
    MMEditSelectAll->setText(LangQ(u"FormMain.SelectAll"));
    MMEditFind->setText(LangQ(u"FormMain.Find"));
    EditFilter->setPlaceholderText(LangQ(u"FormMain.FilterHint"));
    MMFileLost->setText(LangQ(u"FormMain.Lost"));
    MMFileInstall->setText(LangQ(u"FormMain.Install"));
    MMConnectBackups->setText(LangQ(u"FormMain.Backups"));
    UpdateAddedCommands();
    MMConnectToggle->setText(LangQ(u"FormMain.Toggle"));
}

namespace {

// Why Connect is disabled for the selected quests, or "" when it is not (or nothing is selected).
QString WhyNoConnect(const std::vector<const TQuest*>& selected, bool connectEnabled) {
    if (connectEnabled || selected.empty()) return {};
    bool unsaved = false, noLogic = false, connected = true;
    for (const TQuest* q : selected) {
        if (q->Connected) continue;
        connected = false;
        if (q->PackagePath.empty())
            unsaved = true;
        else if (q->Logic.Len == 0)
            noLogic = true;
    }
    if (connected) return LangQ(u"Status.AllConnected");
    if (noLogic) return LangQ(u"Status.NoLogic");
    if (unsaved) return LangQ(u"Status.NotSaved");
    return {};
}

}  // namespace

void TFormMain::UpdateAddedCommands() {
    if (!MMConnectToggle || !LabelLost) return;  // while the window is being made
    MMConnectToggle->setEnabled(ButtonConnect->isEnabled() || ButtonDisconnect->isEnabled());

    std::vector<const TQuest*> selected;
    if (SelectedQuest()) {
        const auto [top, bottom] = DGQuest->SelectionRows();
        for (int r = top; r <= bottom; ++r)
            if (const TQuest* q = QuestAt(r)) selected.push_back(q);
    }
    const QString why = WhyNoConnect(selected, ButtonConnect->isEnabled());
    LabelStatus->setText(why);
    LabelStatus->setToolTip(why);  // whole, where the status line cuts it

    const QuestGridModel& model = DGQuest->Model();
    LabelShown->setText(
        !model.Filtered() ? QString() : LangQ(u"Status.Shown").arg(model.ShownCount()).arg(Quests.size()));
    LabelShown->setVisible(!LabelShown->text().isEmpty());
    LabelLost->setText(
        Unreadable.empty()
            ? QString()
            : QStringLiteral("<a href=\"lost\">%1</a>")
                  .arg(LangCount(u"Status.Lost", static_cast<long long>(Unreadable.size())).toHtmlEscaped()));
    LabelLost->setVisible(!Unreadable.empty());
}

void TFormMain::FindUnreadable() {
    Unreadable = FindUnreadablePackages(Game, Quests);
    UpdateAddedCommands();
}

void TFormMain::MMFileLostClick() {
    TFormLost form(
        Game, [this] { return FindUnreadablePackages(Game, Quests); }, this);
    form.exec();
    FindUnreadable();
}

void TFormMain::MMConnectToggleClick() {
    const auto [top, bottom] = DGQuest->SelectionRows();
    for (int r = top; r <= bottom; ++r)
        if (TQuest* q = QuestAt(r)) ConnectQuest(*q, !q->Connected);
    RefreshGrid();
}

void TFormMain::SetFilter(const QString& text) {
    if (EditFilter && EditFilter->text() != text) {
        EditFilter->setText(text);  // which comes back here
        return;
    }
    if (text == DGQuest->Model().Filter()) return;
    // The current quest stays current when the filter keeps it; otherwise the first row is.
    const TQuest* current = SelectedQuest();
    int currentIndex = -1;
    for (size_t i = 0; i < Quests.size(); ++i)
        if (Quests[i].get() == current) currentIndex = static_cast<int>(i);
    DGQuest->Model().SetFilter(text);
    DGQuest->clearSelection();
    RefreshGrid();
    const int row = std::max(0, DGQuest->Model().RowOf(currentIndex));
    const int column = DGQuest->currentIndex().isValid() ? DGQuest->currentIndex().column() : 0;
    DGQuest->setCurrentIndex(DGQuest->Model().index(row, column));
    UpdateCommands();
}

QString TFormMain::DeleteQuestion() const {
    constexpr int kNamed = 5;
    QStringList lines;
    const auto [top, bottom] = DGQuest->SelectionRows();
    int count = 0;
    for (int r = top; r <= bottom; ++r) {
        const TQuest* q = QuestAt(r);
        if (!q) continue;
        if (++count > kNamed) continue;
        QString line = QStringLiteral("«%1»").arg(Q(q->Name));
        if (!q->PackagePath.empty()) line += QStringLiteral(" (%1)").arg(Q(FileNameQX(q->PackagePath)));
        lines << line;
    }
    if (count > kNamed) lines << LangQ(u"FormMain.AndMore").arg(count - kNamed);
    return LangQ(u"FormMain.QueryDelete") + "\n\n" + lines.join('\n') + "\n\n" + LangQ(u"FormMain.TrashNote");
}

void TFormMain::TrashSelection() {
    QStringList failed;
    auto refresh = [this] {
        DGQuest->clearSelection();
        RefreshGrid();
    };
    try {
        const int top = DGQuest->SelectionTop();
        for (int r = DGQuest->SelectionBottom(); r >= top; --r) {
            const int i = DGQuest->Model().QuestIndex(r);
            if (i < 0) continue;
            const QString file = Q(FileNameQX(Quests[static_cast<size_t>(i)]->PackagePath));
            int cause = 0;
            if (!TrashQuest(Quests, static_cast<size_t>(i), MoveToTrash, &cause))
                failed.prepend(QStringLiteral("%1 (%2)").arg(file, QString::fromStdString(os::causeText(cause))));
        }
    } catch (...) {
        refresh();  // the rows done so far are gone from the list
        throw;
    }
    refresh();
    FindUnreadable();
    if (!failed.isEmpty())
        CurrentDialogs().message(this, LangQ(u"FormMain.TrashFailed").arg(failed.join(", ")), windowTitle(),
                                 MsgIcon::Error, MsgButtons::Ok);
}

void TFormMain::MMConnectBackupsClick() {
    TFormBackups form(Game, this);
    struct Refresh {
        TFormMain* main;
        const TFormBackups& form;
        ~Refresh() {
            if (!form.Restored()) return;
            RefreshConnectedFlags(main->Quests);
            main->RefreshGrid();
        }
    } refresh{this, form};
    form.exec();
}

namespace {

// The local files among dropped URLs.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

QString refusalText(const TInstallCheck& c) {
    switch (c.Refusal) {
    case InstallRefusal::None:
        return {};
    case InstallRefusal::NotPackage:
        return LangQ(u"Install.NotPkg");
    case InstallRefusal::InQuestFolder:
        return LangQ(u"Install.InQuestFolder");
    case InstallRefusal::NameOutsideCodePage:
        return LangQ(u"Reason.Name");
    case InstallRefusal::Unreadable: {
        TUnreadablePackage p;
        p.Reason = c.Reason;
        return UnreadableReason(p);
    }
    case InstallRefusal::Listed:
        return LangQ(u"Install.Listed").arg(Q(c.ListedName));
    case InstallRefusal::TooLarge:
        if (c.Reason == QuestLoadError::EntryTooLarge)
            return LangQ(u"Install.EntryTooLarge").arg(Q(c.LargeEntry)).arg(kQuestEntryLimit >> 20);
        return LangQ(u"Install.QuestTooLarge").arg(kQuestTotalLimit >> 20);
    }
    return {};
}

}  // namespace

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    Handler([this](const QStringList& f) { InstallFiles(f); })(files);
}

void TFormMain::MMFileInstallClick() {
    FileDialogRequest request;
    request.filter = QStringLiteral("*.pkg|*.pkg");
    request.defaultSuffix = QStringLiteral("pkg");
    request.multiple = true;
    request.initialFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QStringList files = CurrentDialogs().chooseFiles(this, request);
    if (!files.isEmpty()) InstallFiles(files);
}

void TFormMain::InstallFiles(const QStringList& files) {
    QStringList installed, refused;
    std::vector<const TQuest*> added;
    for (const QString& file : files) {
        const TInstallCheck check = CheckInstall(Game, DiskName(file), Quests);
        const QString name = Q(check.FileName);
        if (check.Refusal != InstallRefusal::None) {
            refused << QStringLiteral("%1 — %2").arg(name, refusalText(check));
            continue;
        }
        if (!check.Existing.empty() &&
            CurrentDialogs().message(this, LangQ(u"Install.QueryReplace").arg(Q(check.Existing)),
                                     LangQ(u"Install.Title"), MsgIcon::Question,
                                     MsgButtons::YesNo) != MsgResult::Yes) {
            refused << QStringLiteral("%1 — %2").arg(name, LangQ(u"Install.NotReplaced"));
            continue;
        }
        try {
            std::unique_ptr<TQuest> quest = InstallPackage(Game, check, MoveToTrash);
            installed << QStringLiteral("«%1» (%2)").arg(Q(quest->Name), Q(quest->PackagePath));
            added.push_back(quest.get());
            InsertQuestSorted(Quests, std::move(quest));
        } catch (const InstallTrashError& e) {
            refused << QStringLiteral("%1 — %2").arg(
                name, LangQ(u"Install.TrashFailed").arg(Q(check.Existing), QString::fromStdString(os::causeText(e.code()))));
        } catch (const ErrorQX& e) {
            refused << QStringLiteral("%1 — %2").arg(
                name, LangQ(u"Install.Failed").arg(QString::fromStdString(ShownText(e))));
        } catch (const AbortQX&) {
            refused << QStringLiteral("%1 — %2").arg(name, LangQ(u"Install.Failed").arg(QString()));
        }
    }
    if (!added.empty()) {
        // The new rows are shown and selected, the filter emptied so that they are seen.
        ClearFilter();
        DGQuest->clearSelection();
        RefreshGrid();
        for (size_t i = 0; i < Quests.size(); ++i) {
            if (std::find(added.begin(), added.end(), Quests[i].get()) == added.end()) continue;
            const int row = DGQuest->Model().RowOf(static_cast<int>(i));
            DGQuest->setCurrentIndex(DGQuest->Model().index(row, 1));
            DGQuest->scrollTo(DGQuest->currentIndex());
        }
    }
    FindUnreadable();  // a package put in place of an unreadable one, say
    QStringList text;
    if (!installed.isEmpty()) text << LangQ(u"Install.Installed") + "\n" + installed.join('\n');
    if (!refused.isEmpty()) text << LangQ(u"Install.Refused") + "\n" + refused.join('\n');
    CurrentDialogs().message(this, text.join("\n\n"), LangQ(u"Install.Title"),
                             refused.isEmpty() ? MsgIcon::Information : MsgIcon::Error, MsgButtons::Ok);
}
