#include "ui/FormMain.h"

#include "app/Dialogs.h"
#include "app/GameFolderChoice.h"
#include "app/LangText.h"
#include "quest/Connection.h"
#include "ui/Handler.h"

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <string_view>
#include <utility>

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

    OnClick(ButtonNew, this, [this] { ButtonNewClick(); });
    OnClick(MMFileCreate, this, [this] { ButtonNewClick(); });
    OnClick(ButtonEdit, this, [this] { ButtonEditClick(); });
    OnClick(MMFileEdit, this, [this] { ButtonEditClick(); });
    OnClick(ButtonDelete, this, [this] { ButtonDeleteClick(); });
    OnClick(MMFileDelete, this, [this] { ButtonDeleteClick(); });
    OnClick(ButtonConnect, this, [this] { ButtonConnectClick(); });
    OnClick(MMConnectConnect, this, [this] { ButtonConnectClick(); });
    OnClick(ButtonDisconnect, this, [this] { ButtonDisconnectClick(); });
    OnClick(MMConnectDisconnect, this, [this] { ButtonDisconnectClick(); });
    OnClick(MMFileExit, this, [this] { MMFileExitClick(); });
    OnClick(MMFileGameFolder, this, [this] { MMFileGameFolderClick(); });
    connect(DGQuest->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Handler([this](const QItemSelection&, const QItemSelection&) { UpdateCommands(); }));
    connect(DGQuest->selectionModel(), &QItemSelectionModel::currentChanged, this,
            Handler([this](const QModelIndex&, const QModelIndex&) { UpdateCommands(); }));

    AddCommands();

    // FormCreate: the connection list loses the entries of packages that are gone. An error is
    // shown and the window is created all the same.
    Handler([this] { PruneConnectionList(Game); })();
    UpdateCommands();
}

TFormMain::~TFormMain() {
    ClearQuests();
}

void TFormMain::SetTexts() {
    setWindowTitle(LangQ(u"Caption"));
    ButtonConnect->setText(LangQ(u"FormMain.ButConnect"));
    ButtonDisconnect->setText(LangQ(u"FormMain.ButDisconnect"));
    ButtonNew->setText(LangQ(u"FormMain.ButNew"));
    ButtonDelete->setText(LangQ(u"FormMain.ButDelete"));
    ButtonEdit->setText(LangQ(u"FormMain.ButEdit"));
    MMFile->setTitle(LangQ(u"FormMain.MenuFile"));
    MMConnect->setTitle(LangQ(u"FormMain.MenuConnect"));
    MMFileExit->setText(LangQ(u"FormMain.Exit"));
    MMFileCreate->setText(LangQ(u"FormMain.ButNew"));
    MMFileEdit->setText(LangQ(u"FormMain.ButEdit"));
    MMFileDelete->setText(LangQ(u"FormMain.ButDelete"));
    MMConnectConnect->setText(LangQ(u"FormMain.ButConnect"));
    MMConnectDisconnect->setText(LangQ(u"FormMain.ButDisconnect"));
    SetAddedTexts();
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    TolvarinApplication::Title = LangQ(u"Caption");
    RefreshGrid();
    ShowNotListed();
}

void TFormMain::LoadQuestList() {
    std::vector<QuestListFailure> failures;
    ::LoadQuestList(Game, Quests, &failures);
    // Quests that could not be held open are not left out unsaid.
    const int32_t held = CountOpenFileLimitFailures(failures);
    NotListedText_ = held > 0 ? QString::fromStdString(NotListedForOpenFileLimitText(held)) : QString();
    FindUnreadable();
    if (isVisible()) ShowNotListed();
}

void TFormMain::ShowNotListed() {
    if (NotListedText_.isEmpty()) return;
    const QString text = std::exchange(NotListedText_, QString());
    CurrentDialogs().message(this, text, windowTitle(), MsgIcon::Error, MsgButtons::Ok);
}

void TFormMain::RefreshGrid() {
    // The grid keeps a current row, as a grid with a fixed header row always has one.
    const QModelIndex before = DGQuest->currentIndex();
    const int row = before.isValid() ? before.row() : 0;
    const int column = before.isValid() ? before.column() : 0;
    DGQuest->Model().Refresh();
    if (!DGQuest->currentIndex().isValid()) {
        const int rows = DGQuest->Model().rowCount();
        DGQuest->setCurrentIndex(DGQuest->Model().index(std::min(row, rows - 1), column));
    }
    DGQuest->viewport()->update();
    UpdateCommands();
}

void TFormMain::MMFileGameFolderClick() {
    if (ChangeGameFolder(this, Game)) close();
}

TQuest* TFormMain::QuestAt(int row) const {
    const int i = DGQuest->Model().QuestIndex(row);  // the filter may hide quests
    return i >= 0 ? Quests[static_cast<size_t>(i)].get() : nullptr;
}

TQuest* TFormMain::SelectedQuest() const {
    const QModelIndex current = DGQuest->currentIndex();
    return current.isValid() ? QuestAt(current.row()) : nullptr;
}

void TFormMain::UpdateCommands(TQuest* quest) {
    if (!quest) quest = SelectedQuest();
    const auto [top, bottom] = DGQuest->SelectionRows();
    ButtonDelete->setEnabled(quest != nullptr);
    ButtonEdit->setEnabled(quest != nullptr && top == bottom);
    bool canConnect = false, canDisconnect = false;
    // Where a command cannot run, its button says why.
    const char* whyNotConnect = quest ? "already connected" : "no quest selected";
    if (quest) {
        for (int r = top; r <= bottom; ++r) {
            const TQuest* q = QuestAt(r);
            if (!q) continue;
            if (!q->Connected && !q->PackagePath.empty() && q->Logic.Len > 0) canConnect = true;
            if (q->Connected) canDisconnect = true;
            if (!q->Connected && q->PackagePath.empty())
                whyNotConnect = "no package file";
            else if (!q->Connected && q->Logic.Len == 0 &&
                     std::string_view(whyNotConnect) != "no package file")
                whyNotConnect = "no quest logic";
        }
    }
    ButtonConnect->setEnabled(canConnect);
    ButtonDisconnect->setEnabled(canDisconnect);
    ButtonConnect->setToolTip(canConnect ? QString() : QString::fromLatin1(whyNotConnect));
    ButtonDisconnect->setToolTip(canDisconnect ? QString()
                                 : quest       ? QStringLiteral("not connected")
                                               : QStringLiteral("no quest selected"));
    ButtonEdit->setToolTip(ButtonEdit->isEnabled() ? QString()
                           : quest                 ? QStringLiteral("select one quest")
                                                   : QStringLiteral("no quest selected"));
    ButtonDelete->setToolTip(quest ? QString() : QStringLiteral("no quest selected"));
    MMFileEdit->setEnabled(ButtonEdit->isEnabled());
    MMFileDelete->setEnabled(ButtonDelete->isEnabled());
    MMConnectConnect->setEnabled(ButtonConnect->isEnabled());
    MMConnectDisconnect->setEnabled(ButtonDisconnect->isEnabled());
    UpdateAddedCommands();
}

void TFormMain::ButtonNewClick() {
    ClearFilter();  // the new row has no name yet: a filter would hide it
    Quests.push_back(std::make_unique<TQuest>(Game));
    RefreshGrid();
    const int column = DGQuest->currentIndex().isValid() ? DGQuest->currentIndex().column() : 0;
    DGQuest->setCurrentIndex(DGQuest->Model().index(static_cast<int>(Quests.size()) - 1, column));
}

void TFormMain::ButtonEditClick() {
    TQuest* quest = SelectedQuest();
    if (!quest) return;
    if (EditQuest) EditQuest(*quest);
    RefreshGrid();
}

namespace {
// Repaints the grid when a command ends, also when it fails half-way: the rows then show what the
// connection list on disk says.
struct RefreshAtEnd {
    TFormMain& form;
    ~RefreshAtEnd() { form.RefreshGrid(); }
};
}  // namespace

void TFormMain::ButtonDeleteClick() {
    if (!SelectedQuest()) return;
    if (CurrentDialogs().message(this, DeleteQuestion(), windowTitle(), MsgIcon::Question,
                                 MsgButtons::YesNo) != MsgResult::Yes)
        return;
    TrashSelection();  // the packages go to the trash, from where they can be put back
}

void TFormMain::ConnectSelection(bool connect) {
    RefreshAtEnd refresh{*this};
    // The connection files are read and written once for the whole selection.
    std::vector<TQuest*> quests;
    const int bottom = DGQuest->SelectionBottom();
    for (int r = DGQuest->SelectionTop(); r <= bottom; ++r)
        if (TQuest* q = QuestAt(r)) quests.push_back(q);
    ConnectQuests(quests, connect);
}

void TFormMain::ButtonConnectClick() {
    ConnectSelection(true);
}
void TFormMain::ButtonDisconnectClick() {
    ConnectSelection(false);
}

void TFormMain::DGQuestDblClick(const QPoint& viewportPos) {
    const QModelIndex index = DGQuest->indexAt(viewportPos);
    TQuest* q = index.isValid() ? QuestAt(index.row()) : nullptr;
    if (!q) return;
    RefreshAtEnd refresh{*this};
    ConnectQuest(*q, !q->Connected);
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
