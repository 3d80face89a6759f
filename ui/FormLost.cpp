#include "ui/FormLost.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "app/Trash.h"
#include "platform/Cause.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "ui/Handler.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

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
    : TListDialog("FormLost", LangQ(u"FormLost.Caption"), "GridLost",
                  {LangQ(u"FormLost.ColFile"), LangQ(u"FormLost.ColReason"), LangQ(u"FormLost.ColNumber")},
                  parent),
      game_(game),
      find_(std::move(find)) {
    Grid->setTextElideMode(Qt::ElideMiddle);
    Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    Grid->setColumnWidth(0, 160);
    WrapLongTexts();  // the reason, the window's point, shows whole
    ButtonLostDisconnect = AddCommand("ButtonLostDisconnect", LangQ(u"FormLost.ButDisconnect"),
                                      [this] { ButtonDisconnectClick(); });
    ButtonLostTrash =
        AddCommand("ButtonLostTrash", LangQ(u"FormLost.ButTrash"), [this] { ButtonTrashClick(); });
    ButtonLostClose = AddClose("ButtonLostClose", LangQ(u"FormLost.ButClose"));
    ButtonLostClose->setDefault(true);
    resize(600, 300);

    connect(Grid, &QTableWidget::itemSelectionChanged, this, Handler([this] { UpdateButtons(); }));
    Reload();
}

void TFormLost::Reload() {
    packages_ = find_ ? find_() : std::vector<TUnreadablePackage>();
    std::vector<std::vector<Cell>> rows;
    for (const TUnreadablePackage& p : packages_) {
        std::vector<Cell> row;
        for (const QString& text : {Q(p.PackagePath), UnreadableReason(p), Q(p.ConnectionNumber)})
            row.push_back({text, text});  // the whole text as tooltip, where the column cuts it
        rows.push_back(std::move(row));
    }
    ShowRows(rows, LangQ(u"FormLost.None"), LangQ(u"FormLost.Intro"));
    UpdateButtons();
}

const TUnreadablePackage* TFormLost::Selected() const {
    const int row = SelectedRow();
    return row < 0 ? nullptr : &packages_[static_cast<size_t>(row)];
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
        CurrentDialogs().message(
            this,
            LangQ(u"FormLost.TrashFailed")
                .arg(QStringLiteral("%1 (%2)").arg(Q(path), QString::fromStdString(os::causeText(cause)))),
            windowTitle(), MsgIcon::Error, MsgButtons::Ok);
}
