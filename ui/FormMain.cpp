// The main window's construction: its controls with their object names, layout, keys and menus,
// each command wired to its handler (FormMainCommands.cpp), and the texts of the controls. What
// the window shows of the selection (enabling, tooltips, the status line) is in FormMainStatus.cpp.
#include "ui/FormMain.h"

#include "app/Dialogs.h"
#include "app/GameFolderChoice.h"
#include "app/Global.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "quest/QuestState.h"
#include "ui/Handler.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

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

// The Latin letter on the key that carries a Cyrillic letter in the Russian layout; none for others.
QChar LatinOnSameKey(QChar cyrillic) {
    static const QString russian = QStringLiteral("йцукенгшщзфывапролдячсмитьхъжэбю");
    static const QString latin = QStringLiteral("qwertyuiopasdfghjklzxcvbnm[];',.");
    const qsizetype at = russian.indexOf(cyrillic.toLower());
    return at < 0 ? QChar() : latin.at(at);
}

// Runs a command of the window and gives the grid the focus when it ends, also when it fails, so
// that the keys work at once when the window is back.
template <typename F> auto BackToGrid(QuestGrid* grid, F f) {
    return [grid, f = std::move(f)] {
        struct Focus {
            QuestGrid* grid;
            ~Focus() {
                if (grid->isVisible()) grid->setFocus(Qt::OtherFocusReason);
            }
        } focus{grid};
        f();
    };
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

TFormMain::TFormMain(const TGameFolder& game, QWidget* parent) : QMainWindow(parent), Game(game) {
    setObjectName("FormMain");
    setFont(QFont("MS Sans Serif", 8));
    // The window is 627 x 488 with its frame; the frame of 8 x 29 pixels is the system's, so the
    // window itself (menu bar included) gets the rest, as the editor windows do.
    resize(627 - 8, 488 - 29);

    ElPanel1 = new QWidget(this);
    ElPanel1->setObjectName("ElPanel1");
    setCentralWidget(ElPanel1);
    auto* layout = new QVBoxLayout(ElPanel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ElPanel2 = new QWidget(ElPanel1);
    ElPanel2->setObjectName("ElPanel2");
    ElPanel2->setFixedHeight(33);
    layout->addWidget(ElPanel2);
    auto button = [this](const char* name, int x) {
        auto* b = new QPushButton(ElPanel2);
        b->setObjectName(name);
        b->setGeometry(x, 5, 88, 25);
        return b;
    };
    ButtonConnect = button("ButtonConnect", 8);
    ButtonDisconnect = button("ButtonDisconnect", 96);
    ButtonNew = button("ButtonNew", 225);
    ButtonDelete = button("ButtonDelete", 313);
    ButtonEdit = button("ButtonEdit", 401);

    DGQuest = new QuestGrid(Quests, ElPanel1);
    DGQuest->setObjectName("DGQuest");
    layout->addWidget(DGQuest);
    DGQuest->viewport()->installEventFilter(this);

    MMFile = menuBar()->addMenu(QString());
    MMFile->setObjectName("MMFile");
    MMFileCreate = MMFile->addAction(QString());
    MMFileEdit = MMFile->addAction(QString());
    MMFileDelete = MMFile->addAction(QString());
    MMFile->addSeparator();
    MMFileGameFolder = MMFile->addAction(GameFolderCommandText());
    MMFileGameFolder->setObjectName("MMFileGameFolder");
    MMFileGameFolder->setVisible(GameFolderChangeable());
    MMFileExit = MMFile->addAction(QString());
    MMConnect = menuBar()->addMenu(QString());
    MMConnect->setObjectName("MMConnect");
    MMConnectConnect = MMConnect->addAction(QString());
    MMConnectDisconnect = MMConnect->addAction(QString());

    OnClick(ButtonNew, this, BackToGrid(DGQuest, [this] { ButtonNewClick(); }));
    OnClick(MMFileCreate, this, BackToGrid(DGQuest, [this] { ButtonNewClick(); }));
    OnClick(ButtonEdit, this, BackToGrid(DGQuest, [this] { ButtonEditClick(); }));
    OnClick(MMFileEdit, this, BackToGrid(DGQuest, [this] { ButtonEditClick(); }));
    OnClick(ButtonDelete, this, BackToGrid(DGQuest, [this] { ButtonDeleteClick(); }));
    OnClick(MMFileDelete, this, BackToGrid(DGQuest, [this] { ButtonDeleteClick(); }));
    OnClick(ButtonConnect, this, BackToGrid(DGQuest, [this] { ButtonConnectClick(); }));
    OnClick(MMConnectConnect, this, BackToGrid(DGQuest, [this] { ButtonConnectClick(); }));
    OnClick(ButtonDisconnect, this, BackToGrid(DGQuest, [this] { ButtonDisconnectClick(); }));
    OnClick(MMConnectDisconnect, this, BackToGrid(DGQuest, [this] { ButtonDisconnectClick(); }));
    OnClick(MMFileExit, this, [this] { MMFileExitClick(); });
    OnClick(MMFileGameFolder, this, BackToGrid(DGQuest, [this] { MMFileGameFolderClick(); }));

    AddCommands();
    connect(DGQuest->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Handler([this](const QItemSelection&, const QItemSelection&) { UpdateCommands(); }));
    connect(DGQuest->selectionModel(), &QItemSelectionModel::currentChanged, this,
            Handler([this](const QModelIndex&, const QModelIndex&) { UpdateCommands(); }));

    // The live list: changes of other programs reload it once they pause; F5 at once.
    Watcher = new QFileSystemWatcher(this);
    ReloadTimer = new QTimer(this);
    ReloadTimer->setSingleShot(true);
    ReloadTimer->setInterval(kReloadDelayMs);
    connect(ReloadTimer, &QTimer::timeout, this, [this] { Handler([this] { ReloadQuestList(); })(); });
    const auto changed = [this](const QString&) { ReloadTimer->start(); };
    connect(Watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(Watcher, &QFileSystemWatcher::fileChanged, this, changed);
    // A click on a column's header orders the rows by it; the order of the last run comes back.
    connect(DGQuest->horizontalHeader(), &QHeaderView::sectionClicked, this,
            Handler([this](int column) { SortGrid(column); }));
    {
        const QStringList sort = Q(RegReadString(u"", u"QuestSort", u"")).split(',');
        bool number = false;
        const int column = sort.value(0).toInt(&number);
        if (number && sort.size() == 2)
            DGQuest->Model().SetSort(column, sort[1] == "desc" ? Qt::DescendingOrder : Qt::AscendingOrder);
        DGQuest->ShowSort();
    }

    // FormCreate: the connection list loses the entries of packages that are gone. An error is
    // shown and the window is created all the same.
    Handler([this] { PruneConnectionList(Game); })();
    UpdateCommands();
}

TFormMain::~TFormMain() {
    ClearQuests();
}

void TFormMain::AddCommands() {
    // Shortcuts of the commands above.
    MMFileCreate->setShortcuts({QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)});
    MMFileEdit->setShortcut(QKeySequence(Qt::Key_F2));
    MMFileDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    MMFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    OnClick(GridKey(DGQuest, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}), this,
            BackToGrid(DGQuest, [this] {
                if (ButtonEdit->isEnabled()) ButtonEditClick();
            }));

    // Space toggles the connection of the selected rows while the grid has the focus; the menu
    // shows the command with its key.
    MMConnectToggle = new QAction(this);
    MMConnectToggle->setObjectName("MMConnectToggle");
    MMConnectToggle->setShortcut(QKeySequence(Qt::Key_Space));
    MMConnectToggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    MMConnect->addAction(MMConnectToggle);
    DGQuest->addAction(MMConnectToggle);
    OnClick(MMConnectToggle, this, BackToGrid(DGQuest, [this] { MMConnectToggleClick(); }));

    MMEdit = menuBar()->addMenu(QString());
    MMEdit->setObjectName("MMEdit");
    MMEdit->setToolTipsVisible(true);  // a disabled Undo says why
    MMEditUndo = MMEdit->addAction(QString());
    MMEditUndo->setObjectName("MMEditUndo");
    MMEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    OnClick(MMEditUndo, this, BackToGrid(DGQuest, [this] { MMEditUndoClick(); }));
    MMEdit->addSeparator();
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
                                std::max(EditFilter->minimumWidth(), ElPanel2->width() - kFilterLeft - 8), 21);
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
    MMFileReload = new QAction(this);
    MMFileReload->setObjectName("MMFileReload");
    MMFileReload->setShortcut(QKeySequence(Qt::Key_F5));
    OnClick(MMFileReload, this, BackToGrid(DGQuest, [this] { ReloadQuestList(); }));
    MMFile->insertAction(MMFileExit, MMFileInstall);
    MMFile->insertAction(MMFileExit, MMFileReload);
    MMFile->insertAction(MMFileExit, MMFileLost);
    MMFile->insertSeparator(MMFileExit);
    OnClick(MMFileInstall, this, BackToGrid(DGQuest, [this] { MMFileInstallClick(); }));
    OnClick(MMFileLost, this, BackToGrid(DGQuest, [this] { MMFileLostClick(); }));
    setAcceptDrops(true);

    // The copies of the connection files, in the Connect menu.
    MMConnect->addSeparator();
    MMConnectBackups = MMConnect->addAction(QString());
    MMConnectBackups->setObjectName("MMConnectBackups");
    OnClick(MMConnectBackups, this, BackToGrid(DGQuest, [this] { MMConnectBackupsClick(); }));

    AddGameCommands();

    // The status line.
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName("LabelStatus");
    LabelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // never widens the window
    LabelShown = new QLabel(this);
    LabelShown->setObjectName("LabelShown");
    LabelLost = new QLabel(this);
    LabelLost->setObjectName("LabelLost");
    LabelLost->setTextFormat(Qt::RichText);
    connect(LabelLost, &QLabel::linkActivated, this,
            Handler([f = BackToGrid(DGQuest, [this] { MMFileLostClick(); })](const QString&) { f(); }));
    LabelGamePictures = new QLabel(this);
    LabelGamePictures->setObjectName("LabelGamePictures");
    LabelGamePictures->setVisible(false);
    statusBar()->setObjectName("StatusBar");
    statusBar()->addWidget(LabelStatus, 1);
    statusBar()->addPermanentWidget(LabelShown);
    statusBar()->addPermanentWidget(LabelLost);
    statusBar()->addPermanentWidget(LabelGamePictures);

    // The window is never smaller than its layout: every button and the filter whole, the header
    // and two rows of the grid.
    ElPanel2->setMinimumWidth(kFilterLeft + kFilterMinWidth + 8);
    DGQuest->setMinimumHeight(3 * QuestGrid::kRowHeight + 1);

    // Tab leaves the grid; the grid shows its current row while it has the focus.
    DGQuest->setTabKeyNavigation(false);
    setFocusProxy(DGQuest);
    // Tab goes in screen order: the buttons left to right, the filter right of them, the grid
    // below, and round again (Qt passes over the disabled buttons).
    QWidget* const order[] = {ButtonConnect, ButtonDisconnect, ButtonNew, ButtonDelete, ButtonEdit,
                              EditFilter, DGQuest};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TFormMain::SetTexts() {
    // The title names the game folder open, as the system writes paths.
    setWindowTitle(QStringLiteral("%1 — %2").arg(LangQ(u"Caption"), QDir::toNativeSeparators(Q(Game.WidePath()))));
    ButtonConnect->setText(LangQ(u"FormMain.ButConnect"));
    ButtonDisconnect->setText(LangQ(u"FormMain.ButDisconnect"));
    ButtonNew->setText(LangQ(u"FormMain.ButNew"));
    ButtonDelete->setText(LangQ(u"FormMain.ButDelete"));
    ButtonEdit->setText(LangQ(u"FormMain.ButEdit"));
    QString used;
    MMFile->setTitle(Mnemonic(LangQ(u"FormMain.MenuFile"), used));
    MMConnect->setTitle(Mnemonic(LangQ(u"FormMain.MenuConnect"), used));
    MMEdit->setTitle(Mnemonic(LangQ(u"FormMain.MenuEdit"), used));
    MMHelp->setTitle(Mnemonic(LangQ(u"MainHelp.Menu"), used));
    AddLatinMenuKeys();
    MMFileExit->setText(LangQ(u"FormMain.Exit"));
    MMFileCreate->setText(LangQ(u"FormMain.ButNew"));
    MMFileEdit->setText(LangQ(u"FormMain.ButEdit"));
    MMFileDelete->setText(LangQ(u"FormMain.ButDelete"));
    MMFileLost->setText(LangQ(u"FormMain.Lost"));
    MMFileInstall->setText(LangQ(u"FormMain.Install"));
    MMConnectConnect->setText(LangQ(u"FormMain.ButConnect"));
    MMConnectDisconnect->setText(LangQ(u"FormMain.ButDisconnect"));
    MMConnectToggle->setText(LangQ(u"FormMain.Toggle"));
    MMConnectBackups->setText(LangQ(u"FormMain.Backups"));
    MMEditSelectAll->setText(LangQ(u"FormMain.SelectAll"));
    MMEditFind->setText(LangQ(u"FormMain.Find"));
    MMFileStartGame->setText(LangQ(u"GameStart.Menu"));
    MMFileOpenQuests->setText(LangQ(u"QuestFolderOpen.Menu"));
    MMHelpAbout->setText(LangQ(u"MainHelp.About"));
    MMFileReload->setText(LangQ(u"LiveList.Reload"));
    UpdateUndo();
    EditFilter->setPlaceholderText(LangQ(u"FormMain.FilterHint"));
    EditFilter->setToolTip(LangQ(u"FormMain.FilterTip"));
    FitFilterHint();
    UpdateCommands();  // the tooltips and the status line
}

void TFormMain::AddLatinMenuKeys() {
    // With a Latin layout active, Alt and the key that carries the Cyrillic mnemonic open the menu
    // as well: the menu bar matches mnemonics by the letter typed, which is then Latin.
    qDeleteAll(LatinMenuKeys_);
    LatinMenuKeys_.clear();
    for (QMenu* menu : {MMFile, MMConnect, MMEdit, MMHelp}) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(menu->title());
        if (mnemonic.isEmpty()) continue;
        const QChar latin = LatinOnSameKey(QChar(static_cast<char16_t>(mnemonic[0].key())));
        if (latin.isNull()) continue;
        auto* key = new QShortcut(QKeySequence(QStringLiteral("Alt+") + latin.toUpper()), this);
        connect(key, &QShortcut::activated, this, [this, menu] { menuBar()->setActiveAction(menu->menuAction()); });
        LatinMenuKeys_.push_back(key);
    }
}

void TFormMain::FitFilterHint() {
    // The hint shows whole: the filter is at least as wide as the hint with the box's frame and
    // margins and the room of its clear button (the window keeps its first size; the hint is short
    // and the tooltip says the rest).
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, EditFilter);
    const int clearButton = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, EditFilter) + 9;
    const int hint = EditFilter->fontMetrics().horizontalAdvance(EditFilter->placeholderText());
    const int width = std::max(kFilterMinWidth, hint + 2 * frame + 2 * 2 + clearButton + 4);
    EditFilter->setMinimumWidth(width);
    ElPanel2->setMinimumWidth(kFilterLeft + width + 8);
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The keys work from the first one: the grid has the focus, not the first button.
    if (!event->spontaneous()) DGQuest->setFocus(Qt::ActiveWindowFocusReason);
    TolvarinApplication::Title = LangQ(u"Caption");
    RefreshGrid();
    ShowNotListed();
}

// A new quest that was never saved but holds something (the editor was cancelled after logic, a
// name or pictures were put in; the record keeps them) is lost when the program ends: asked once,
// No by default. An empty new row is not worth the question.
void TFormMain::closeEvent(QCloseEvent* event) {
    bool leave = true;
    Handler([this, &leave] {
        const TQuestState empty = QuestState(TQuest(Game));
        const bool unsaved = std::any_of(Quests.begin(), Quests.end(), [&empty](const auto& quest) {
            return quest->PackagePath.empty() && QuestState(*quest) != empty;
        });
        if (unsaved)
            leave = CurrentDialogs().message(this, LangQ(u"MainExit.UnsavedNew"), windowTitle(), MsgIcon::Question,
                                             MsgButtons::YesNoDefaultNo) == MsgResult::Yes;
    })();
    if (leave)
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DGQuest->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        Handler([this](const QPoint& p) { DGQuestDblClick(p); })(pos);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
