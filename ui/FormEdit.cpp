#include "ui/FormEdit.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "platform/File.h"
#include "quest/Quest.h"
#include "ui/EditMainPage.h"
#include "ui/EditPage.h"
#include "ui/EditPicturesPage.h"
#include "ui/Handler.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Client size: the window of 553 x 446 (at least 553 x 441) less the frame of 8 x 29 pixels it was
// laid out with, so that the strip comes out at 523 x 203 as designed.
constexpr int kClientWidth = 545, kClientHeight = 417, kMinClientHeight = 412;
constexpr int kBottomHeight = 36;

}  // namespace

TFormEdit::TFormEdit(QWidget* parent) : QDialog(parent) {
    setObjectName("FormEdit");
    setWindowTitle("EditQuest");
    setFont(QFont("MS Sans Serif", 8));
    setMinimumSize(kClientWidth, kMinClientHeight);
    resize(kClientWidth, kClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ElPageControl1 = new QTabWidget(this);
    ElPageControl1->setObjectName("ElPageControl1");
    layout->addWidget(ElPageControl1, 1);
    TabSheetMain = new TEditMainPage;
    ElPageControl1->addTab(TabSheetMain, QString());
    TabSheetImages = new TEditPicturesPage;
    ElPageControl1->addTab(TabSheetImages, QString());

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName("PanelBottom");
    PanelBottom->setFixedHeight(kBottomHeight);
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    auto* buttons = new QWidget(PanelBottom);
    buttons->setFixedSize(185, kBottomHeight);
    ButtonOk = MakeButton(buttons, "ButtonOk", 4, 5, 81, 25);
    ButtonCancel = MakeButton(buttons, "ButtonCancel", 96, 5, 81, 25);
    bottom->addWidget(buttons);
    layout->addWidget(PanelBottom);
    PlaceImagesPage();

    OnClick(ButtonOk, this, [this] { ButtonOkClick(); });
    OnClick(ButtonCancel, this, [this] { reject(); });
    // The editor is modal: the main window's Ctrl+Q does not reach the program while it is open.
    auto* quit = new QAction(this);
    quit->setObjectName("ActionQuit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addAction(quit);
    OnClick(quit, this, [this] { QuitClick(); });

    // FormCreate: the first page is the active one; later showings of a listed quest keep the page
    // last used.
    ElPageControl1->setCurrentWidget(TabSheetMain);
}

void TFormEdit::SetTexts() {
    ButtonOk->setText(LangQ(u"ButOk"));
    ButtonCancel->setText(LangQ(u"ButCancel"));
    ElPageControl1->setTabText(ElPageControl1->indexOf(TabSheetMain), LangQ(u"FormEdit.TabMain"));
    ElPageControl1->setTabText(ElPageControl1->indexOf(TabSheetImages), LangQ(u"FormEdit.TabImages"));
    TabSheetMain->SetTexts();
    TabSheetImages->SetTexts();
}

void TFormEdit::SetGameImageBrowser(TFormGameImage* browser) {
    TabSheetImages->SetGameImageBrowser(browser);
}

TFormGameImage* TFormEdit::GameImageBrowser() const {
    return TabSheetImages->GameImageBrowser();
}

namespace {

// The package file of a quest as a text that changes when the file is written or replaced; "" for
// no file.
QString PackageStamp(const TQuest& quest) {
    if (quest.PackagePath.empty()) return {};
    const std::string path = quest.Game.Package(quest.PackagePath);
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return QStringLiteral("-");
    os::FileInfo file;
    if (!os::fileInfo(path, file)) file = {};
    return QStringLiteral("%1:%2:%3:%4")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(file.device)
        .arg(file.inode);
}

}  // namespace

void TFormEdit::SetQuest(TQuest* quest) {
    if (quest) quest->RestorePictureBytes();
    Quest = quest;
    PackageStamp_ = quest ? PackageStamp(*quest) : QString();
}

int TFormEdit::EditQuest(TQuest& quest) {
    SetQuest(&quest);
    return exec();
}

void TFormEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    setResult(QDialog::Rejected);  // only Ok says otherwise
    showing_ = true;
    Handler([this] { FormShow(); })();
}

void TFormEdit::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous() || !showing_) return;
    showing_ = false;
    Handler([this] { FormHide(); })();
}

void TFormEdit::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Handler([this] {
        PlaceImagesPage();
        TabSheetImages->UpdateImageStrip();  // FormResize; the slot width stays, the strip's height is fixed
    })();
}

void TFormEdit::reject() {
    bool discard = false;
    Handler([this, &discard] { discard = MayDiscard(); })();
    if (discard) QDialog::reject();
}

bool TFormEdit::MayDiscard() {
    if (asking_) return false;
    if (!isVisible() || !Changed()) return true;
    asking_ = true;
    const MsgResult answer = CurrentDialogs().message(this, LangQ(u"FormMain.QueryDiscard"), windowTitle(),
                                                      MsgIcon::Question, MsgButtons::YesNoDefaultNo);
    asking_ = false;
    return answer == MsgResult::Yes;
}

void TFormEdit::QuitClick() {
    if (!close()) return;
    // The main window closes when this command has returned and the editor's loop has ended.
    QTimer::singleShot(0, qApp, &QApplication::closeAllWindows);
}

bool TFormEdit::Changed() const {
    return Quest && (TabSheetMain->FieldsChanged() || QuestState(*Quest) != shown_);
}

void TFormEdit::PlaceImagesPage() {
    // The page control sizes only the page on show; the other pages take the same size.
    QWidget* current = ElPageControl1->currentWidget();
    if (current && current != TabSheetImages) TabSheetImages->resize(current->size());
    TabSheetImages->Place();
}

void TFormEdit::FormShow() {
    if (!Quest) return;
    TabSheetMain->ShowQuest(Quest);
    PlaceImagesPage();
    TabSheetImages->ShowQuest(Quest);
    shown_ = QuestState(*Quest);
    // A new quest starts with its file name; a listed one keeps the page last used.
    if (Quest->PackagePath.empty()) ElPageControl1->setCurrentWidget(TabSheetMain);
    QWidget* first = ElPageControl1->currentWidget() == TabSheetMain ? TabSheetMain->FirstField()
                                                                      : TabSheetImages->FirstField();
    first->setFocus();
}

void TFormEdit::ButtonOkClick() {
    // Texts the quest's files cannot keep are refused here; the window stays open.
    if (TabSheetMain->RefuseTexts(this)) return;
    // Another program wrote the package while the editor was open: its change is not lost unasked.
    if (Quest && !PackageStamp_.isEmpty() && PackageStamp(*Quest) != PackageStamp_ &&
        CurrentDialogs().message(this, LangQ(u"LiveList.EditChanged").arg(Q(FileNameQX(Quest->PackagePath))),
                                 LangQ(u"Caption"), MsgIcon::Question,
                                 MsgButtons::YesNoDefaultNo) != MsgResult::Yes)
        return;
    if (Quest) {
        TQuest& q = *Quest;
        // What storing the fields changes, put back when the save fails: the fields keep the edit
        // for the next Ok, and Cancel still closes on the quest as it was.
        const struct {
            WStr path, name, itemName, itemText, itemOwner, itemCost;
            int32_t itemSize;
        } before{q.PackagePath, q.Name, q.ItemName, q.ItemText, q.ItemOwner, q.ItemCost, q.ItemSize};
        TabSheetMain->StoreFields(q);
        const WStr target = q.PackagePath;
        if (const std::optional<QuestSaveFailure> failure = q.SaveToPack()) {
            q.PackagePath = before.path;
            q.Name = before.name;
            q.ItemName = before.itemName;
            q.ItemText = before.itemText;
            q.ItemOwner = before.itemOwner;
            q.ItemCost = before.itemCost;
            q.ItemSize = before.itemSize;
            CurrentDialogs().message(
                this, LangQ(u"FormMain.SaveFailed").arg(Q(target), QString::fromStdString(failure->Cause)),
                LangQ(u"Caption"), MsgIcon::Error, MsgButtons::Ok);
            return;
        }
        PackageStamp_ = PackageStamp(q);
    }
    accept();
}

void TFormEdit::FormHide() {
    if (!Quest || result() == QDialog::Accepted) return;  // Ok has saved
    TQuest& q = *Quest;
    if (!q.PackagePath.empty()) {
        // Everything changed since the window opened is dropped: the quest is read again.
        const WStr path = q.PackagePath;
        q.Package.reset();
        q.Clear();
        q.LoadFromPack(path);
    }
}
