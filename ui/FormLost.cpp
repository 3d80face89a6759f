#include "ui/FormLost.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "app/Trash.h"
#include "platform/Cause.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "ui/Handler.h"
#include "ui/RowTable.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QString UnreadableReason(const TUnreadablePackage& p) {
    if (p.NameOutsideCodePage) return LangQ(u"Reason.Name");
    switch (p.Reason) {
    case QuestLoadError::None:
        break;
    case QuestLoadError::Package:
        return LangQ(p.Code == os::kLockedError ? u"Reason.Locked" : u"Reason.Package");
    case QuestLoadError::Description:
        return LangQ(u"Reason.Description");
    case QuestLoadError::TextCrc:
        return LangQ(u"Reason.TextCrc");
    case QuestLoadError::DescriptionText:
        return LangQ(u"Reason.DescriptionText");
    case QuestLoadError::IdName:
        return LangQ(u"Reason.IdName");
    case QuestLoadError::LogicEntry:
        return LangQ(u"Reason.LogicEntry");
    case QuestLoadError::LogicCrc:
        return LangQ(u"Reason.LogicCrc");
    case QuestLoadError::ItemImage:
        return LangQ(u"Reason.ItemImage");
    case QuestLoadError::Picture:
        return LangQ(u"Reason.Picture");
    case QuestLoadError::ConnectionList:
        return LangQ(u"Reason.ConnectionList");
    case QuestLoadError::EntryTooLarge:
        return LangQ(u"Reason.EntryTooLarge").arg(kQuestEntryLimit >> 20);
    case QuestLoadError::QuestTooLarge:
        return LangQ(u"Reason.QuestTooLarge").arg(kQuestTotalLimit >> 20);
    case QuestLoadError::TooManyPictures:
        return LangQ(u"Reason.TooManyPictures").arg(kQuestPictureLimit);
    case QuestLoadError::TooManyLinks:
        return LangQ(u"Reason.TooManyLinks").arg(kQuestLinkLineLimit);
    case QuestLoadError::Name:
        return LangQ(u"Reason.Name");
    }
    return LangQ(u"Reason.Package");
}

TFormLost::TFormLost(const TGameFolder& game, std::function<std::vector<TUnreadablePackage>()> find,
                     QWidget* parent)
    : QDialog(parent), game_(game), find_(std::move(find)) {
    setObjectName("FormLost");
    setWindowTitle(LangQ(u"FormLost.Caption"));
    setFont(QFont("MS Sans Serif", 8));  // as the other windows
    auto* layout = new QVBoxLayout(this);
    LabelIntro = new QLabel(this);
    LabelIntro->setObjectName("LabelIntro");
    LabelIntro->setWordWrap(true);
    layout->addWidget(LabelIntro);

    GridLost = NewRowTable(
        "GridLost", {LangQ(u"FormLost.ColFile"), LangQ(u"FormLost.ColReason"), LangQ(u"FormLost.ColNumber")}, this);
    GridLost->setTextElideMode(Qt::ElideMiddle);
    GridLost->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    GridLost->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    GridLost->setColumnWidth(0, 160);
    layout->addWidget(GridLost, 1);

    auto* buttons = new QHBoxLayout;
    ButtonLostDisconnect = new QPushButton(LangQ(u"FormLost.ButDisconnect"), this);
    ButtonLostDisconnect->setObjectName("ButtonLostDisconnect");
    ButtonLostTrash = new QPushButton(LangQ(u"FormLost.ButTrash"), this);
    ButtonLostTrash->setObjectName("ButtonLostTrash");
    ButtonLostClose = new QPushButton(LangQ(u"FormLost.ButClose"), this);
    ButtonLostClose->setObjectName("ButtonLostClose");
    for (QPushButton* b : {ButtonLostDisconnect, ButtonLostTrash, ButtonLostClose})
        b->setAutoDefault(false);
    ButtonLostClose->setDefault(true);
    buttons->addWidget(ButtonLostDisconnect);
    buttons->addWidget(ButtonLostTrash);
    buttons->addStretch(1);
    buttons->addWidget(ButtonLostClose);
    layout->addLayout(buttons);
    resize(600, 300);

    OnClick(ButtonLostDisconnect, this, [this] { ButtonDisconnectClick(); });
    OnClick(ButtonLostTrash, this, [this] { ButtonTrashClick(); });
    OnClick(ButtonLostClose, this, [this] { accept(); });
    connect(GridLost, &QTableWidget::itemSelectionChanged, this, Handler([this] { UpdateButtons(); }));
    Reload();
}

void TFormLost::Reload() {
    packages_ = find_ ? find_() : std::vector<TUnreadablePackage>();
    LabelIntro->setText(LangQ(packages_.empty() ? u"FormLost.None" : u"FormLost.Intro"));
    GridLost->setRowCount(static_cast<int>(packages_.size()));
    for (size_t i = 0; i < packages_.size(); ++i) {
        const TUnreadablePackage& p = packages_[i];
        const QString texts[3] = {Q(p.PackagePath), UnreadableReason(p), Q(p.ConnectionNumber)};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setToolTip(texts[c]);  // whole, where the column cuts it
            GridLost->setItem(static_cast<int>(i), c, item);
        }
    }
    if (!packages_.empty()) GridLost->selectRow(0);
    UpdateButtons();
}

const TUnreadablePackage* TFormLost::Selected() const {
    const QList<QTableWidgetSelectionRange> ranges = GridLost->selectedRanges();
    if (ranges.isEmpty()) return nullptr;
    const int row = ranges.first().topRow();
    return row >= 0 && row < static_cast<int>(packages_.size()) ? &packages_[static_cast<size_t>(row)]
                                                                : nullptr;
}

void TFormLost::UpdateButtons() {
    const TUnreadablePackage* p = Selected();
    ButtonLostDisconnect->setEnabled(p && !p->ConnectionNumber.empty());
    ButtonLostTrash->setEnabled(p != nullptr);
}

void TFormLost::ButtonDisconnectClick() {
    const TUnreadablePackage* p = Selected();
    if (!p) return;
    DisconnectPackage(game_, p->PackagePath);
    Reload();
}

void TFormLost::ButtonTrashClick() {
    const TUnreadablePackage* p = Selected();
    if (!p) return;
    const WStr path = p->PackagePath;
    if (CurrentDialogs().message(this, LangQ(u"FormLost.QueryTrash").arg(Q(path)), windowTitle(),
                                 MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    const bool moved = RemovePackage(game_, path, MoveToTrash);
    const int cause = moved ? 0 : os::lastError();  // before the reload sets its own
    Reload();
    if (!moved)
        CurrentDialogs().message(this,
                                 LangQ(u"FormLost.TrashFailed")
                                     .arg(QStringLiteral("%1 (%2)").arg(Q(path), QString::fromStdString(os::causeText(cause)))),
                                 windowTitle(), MsgIcon::Error, MsgButtons::Ok);
}
