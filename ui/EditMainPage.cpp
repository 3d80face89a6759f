/*
 * Builds the quest editor's main tab at fixed pixel positions and moves one quest's data in and
 * out of it. ShowQuest keeps a pointer to the quest, fills the fields and takes a snapshot of them
 * so FieldsChanged can compare later. StoreFields writes the fields back. The buttons change the
 * quest's logic and item images at once and refresh the page through UpdateQuestState and
 * UpdateItemImageState. The item picture is decoded into itemBitmap_ only when it changes, and the
 * panel's paint draws that bitmap. SetTexts ends by moving the item rows below the group box's
 * frame and remembers the shift, so a later call moves them only by the difference.
 */
#include "ui/EditMainPage.h"

#include "app/LangText.h"
#include "app/QtText.h"
#include "image/GraphBuf.h"
#include "quest/ItemImage.h"
#include "quest/PackageName.h"
#include "quest/Quest.h"
#include "quest/QuestText.h"
#include "ui/EditPage.h"
#include "ui/EditRefusal.h"
#include "ui/Handler.h"
#include "ui/Panel.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace {

// The top of the group box's frame line, where this style draws it below the title.
int FrameTop(QGroupBox* box) {
    // The option is filled from the box and its current title, so the frame rectangle the style
    // reports follows the title's text and font.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box).top();
}

// The gap the original layout leaves between a group box's frame and its first row.
constexpr int kBelowFrame = 4;

}  // namespace

// The item controls are children of GroupBox1, so their positions are relative to the box and they
// move with it.
TEditMainPage::TEditMainPage(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetMain");
    QWidget* page = this;
    Label1 = MakeLabel(page, "Label1", 16, 8, 48, 13);
    EditFileName = MakeEdit(page, "EditFileName", 8, 24, 521, 21);
    Label2 = MakeLabel(page, "Label2", 16, 56, 60, 13);
    EditQuestName = MakeEdit(page, "EditQuestName", 8, 72, 521, 21);
    ButtonLoadQuest = MakeButton(page, "ButtonLoadQuest", 8, 113, 113, 25);
    ButtonExtractQuest = MakeButton(page, "ButtonExtractQuest", 121, 113, 112, 25);
    LabelLoadQuest = MakeLabel(page, "LabelLoadQuest", 248, 120, 249, 13);
    GroupBox1 = new QGroupBox(page);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(8, 152, 521, 193);
    QWidget* box = GroupBox1;
    Label3 = MakeLabel(box, "Label3", 16, 16, 31, 13);
    EditItemName = MakeEdit(box, "EditItemName", 8, 32, 505, 21);
    Label4 = MakeLabel(box, "Label4", 16, 64, 24, 13);
    EditItemText = MakeEdit(box, "EditItemText", 8, 80, 505, 21);
    Label5 = MakeLabel(box, "Label5", 8, 123, 34, 13);
    ComboBoxItemOwner =
        MakeList(box, "ComboBoxItemOwner", 64, 120, 113, 21,
                 {"None", "Droskel", "Vennari", "Halvin", "Tessik", "Mubar", "Ilvane"}, "None");
    Label6 = MakeLabel(box, "Label6", 200, 123, 24, 13);
    ComboBoxItemCost = MakeList(box, "ComboBoxItemCost", 248, 120, 113, 21,
                                {"Zero", "Mini", "Small", "Average", "Big", "Huge"}, "Small");
    Label7 = MakeLabel(box, "Label7", 384, 123, 23, 13);
    ComboBoxItemSize = MakeEdit(box, "ComboBoxItemSize", 432, 120, 81, 21);
    ButtonLoadImage = MakeButton(box, "ButtonLoadImage", 8, 153, 137, 25);
    ButtonExtractImage = MakeButton(box, "ButtonExtractImage", 145, 153, 137, 25);
    ButtonDeleteImage = MakeButton(box, "ButtonDeleteImage", 282, 153, 136, 25);
    PanelItemImage = new TPanel(box);
    PanelItemImage->setObjectName("PanelItemImage");
    PanelItemImage->setGeometry(432, 148, 34, 34);
    PanelItemImage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelItemImage->setLineWidth(1);
    // Labels keep their width: the texts of the table are laid out to fit the page.
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6, Label7})
        l->setMinimumWidth(l->width());

    OnClick(ButtonLoadQuest, this, [this] { ButtonLoadQuestClick(); });
    OnClick(ButtonExtractQuest, this, [this] { ButtonExtractQuestClick(); });
    OnClick(ButtonLoadImage, this, [this] { ButtonLoadImageClick(); });
    OnClick(ButtonExtractImage, this, [this] { ButtonExtractImageClick(); });
    OnClick(ButtonDeleteImage, this, [this] { ButtonDeleteImageClick(); });
    PanelItemImage->OnPaint = [this](QPainter& p) { PanelItemImagePaint(p); };
}

// The constructor set each label's current width as its minimum, and resize keeps to the minimum
// size, so the adjustSize below can make a label wider for a long text but never narrower than its
// designed width.
void TEditMainPage::SetTexts() {
    Label1->setText(LangQ(u"FormEdit.FileName"));
    Label2->setText(LangQ(u"FormEdit.QuestName"));
    GroupBox1->setTitle(LangQ(u"FormEdit.Item"));
    Label3->setText(LangQ(u"FormEdit.ItemName"));
    Label4->setText(LangQ(u"FormEdit.ItemText"));
    Label5->setText(LangQ(u"FormEdit.ItemOwner"));
    Label6->setText(LangQ(u"FormEdit.ItemCost"));
    Label7->setText(LangQ(u"FormEdit.ItemSize"));
    ButtonLoadQuest->setText(LangQ(u"FormEdit.ButLoadQuest"));
    ButtonExtractQuest->setText(LangQ(u"FormEdit.ButExtractQuest"));
    ButtonLoadImage->setText(LangQ(u"FormEdit.ButLoadItemImage"));
    ButtonExtractImage->setText(LangQ(u"FormEdit.ButExtractItemImage"));
    ButtonDeleteImage->setText(LangQ(u"FormEdit.ButDeleteItemImage"));
    // Labels are sized to their text, as auto-sized labels are; the fixed-size one keeps its box.
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6, Label7})
        l->adjustSize();
    // This runs after the title is set, because the frame's top depends on the title's text.
    KeepItemRowsBelowFrame();
}

void TEditMainPage::KeepItemRowsBelowFrame() {
    // The original layout puts the first row 16 pixels below the box's top, on a frame drawn
    // through the title; where the style draws the frame below the title the rows move down with
    // it, and the box grows by as much.
    const int shift = std::max(0, FrameTop(GroupBox1) + kBelowFrame - 16);
    const int delta = shift - ItemRowsShift_;
    if (delta == 0) return;
    // Only direct children are moved; their own children keep their places relative to them.
    for (QWidget* child : GroupBox1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->move(child->x(), child->y() + delta);
    GroupBox1->resize(GroupBox1->width(), GroupBox1->height() + delta);
    ItemRowsShift_ = shift;
}

void TEditMainPage::ShowQuest(TQuest* quest) {
    // The pointer is stored before the null check, so after ShowQuest(nullptr) every button
    // handler returns at once even though the fields still show the previous quest.
    Quest = quest;
    if (!Quest) return;
    TQuest& q = *Quest;
    LabelLoadQuest->setVisible(true);
    EditFileName->setText(Q(q.PackagePath));
    // A quest that already has a package keeps its file name, so the field is read-only.
    // ShowReadOnly below reads that state to choose the look and the tooltip, so it must run after
    // this line.
    EditFileName->setReadOnly(!q.PackagePath.empty());
    EditQuestName->setText(Q(q.Name));
    EditItemName->setText(Q(q.ItemName));
    EditItemText->setText(Q(q.ItemText));
    // The lists select their entry equal to the text without regard to letter case, or none.
    ComboBoxItemOwner->setCurrentIndex(ComboBoxItemOwner->findText(Q(q.ItemOwner), Qt::MatchFixedString));
    ComboBoxItemCost->setCurrentIndex(ComboBoxItemCost->findText(Q(q.ItemCost), Qt::MatchFixedString));
    ComboBoxItemSize->setText(QString::number(q.ItemSize));
    UpdateItemImageState();
    UpdateQuestState();
    ShowReadOnly(EditFileName);
    // The snapshot is taken last, after every field has its text, so FieldsChanged is false right
    // after ShowQuest.
    shownFields_ = FieldValues();
}

QWidget* TEditMainPage::FirstField() const {
    // A new quest has an empty package path and so an editable file name, and the keyboard starts
    // there.
    return EditFileName->isReadOnly() ? EditQuestName : EditFileName;
}

QStringList TEditMainPage::FieldValues() const {
    // The order must stay the same between calls, because FieldsChanged compares the whole lists.
    return {EditFileName->text(),
            EditQuestName->text(),
            EditItemName->text(),
            EditItemText->text(),
            ComboBoxItemOwner->currentText(),
            ComboBoxItemCost->currentText(),
            ComboBoxItemSize->text()};
}

void TEditMainPage::StoreFields(TQuest& q) const {
    q.Name = DescriptionValue(W(EditQuestName->text()));  // as the description reads it back
    q.ItemName = TrimQX(W(EditItemName->text()));
    q.ItemText = TrimQX(W(EditItemText->text()));
    q.ItemOwner = TrimQX(W(ComboBoxItemOwner->currentText()));
    q.ItemCost = TrimQX(W(ComboBoxItemCost->currentText()));
    q.ItemSize = StrToIntQX(W(ComboBoxItemSize->text()));
    // The typed file name is used only while the quest has no package; for a quest that has one,
    // the read-only field is ignored.
    if (q.PackagePath.empty()) q.PackagePath = TypedPackagePath(W(EditFileName->text()));
}

bool TEditMainPage::RefuseTexts(QWidget* owner) const {
    return RefuseEditTexts(owner, Quest, EditFileName->text(), EditQuestName->text(), EditItemName->text(),
                           EditItemText->text());
}

void TEditMainPage::UpdateQuestState() {
    // The logic counts as loaded when it has at least one byte, and Extract is enabled only then.
    const bool loaded = Quest && Quest->Logic.Len > 0;
    ButtonExtractQuest->setEnabled(loaded);
    LabelLoadQuest->setText(LangQ(loaded ? u"FormEdit.QuestLoad" : u"FormEdit.QuestNotLoad"));
}

void TEditMainPage::UpdateItemImageState() {
    // Only ItemImage2 decides whether there is a picture, and it is the one drawn. The bitmap is
    // cleared first so that a deleted image leaves an empty panel, and update() asks for a
    // repaint.
    const bool present = Quest && Quest->ItemImage2.Len > 0;
    ButtonExtractImage->setEnabled(present);
    ButtonDeleteImage->setEnabled(present);
    itemBitmap_.Clear();
    if (present) {
        TGraphBufGR picture;
        LoadItemImage(Quest->ItemImage2, picture);  // an unreadable image leaves the panel black
        itemBitmap_.LoadAlphaFromGBuf(picture);
    }
    PanelItemImage->update();
}

void TEditMainPage::ButtonLoadQuestClick() {
    // The dialog opens before the quest is checked; with no quest the chosen file is ignored.
    const QStringList files = ChooseRememberedFiles(this, FileRequest(false, "*.qm", "qm"), u"LoadQuestDir");
    if (files.isEmpty() || !Quest) return;
    try {
        Quest->Logic.LoadFromFile(DiskName(files.front()));
    } catch (...) {
        UpdateQuestState();  // the logic is empty now
        throw;
    }
    // The label and the Extract button follow the new logic after a successful load as well.
    UpdateQuestState();
}

void TEditMainPage::ButtonExtractQuestClick() {
    const QStringList files = ChooseRememberedFiles(this, FileRequest(true, "*.qm", "qm"), u"LoadQuestDir");
    if (files.isEmpty() || !Quest) return;
    // Extract is enabled only while the logic has bytes (see UpdateQuestState), so this writes out
    // what was loaded.
    Quest->Logic.SaveToFile(DiskName(files.front()));
}

void TEditMainPage::ButtonLoadImageClick() {
    const QStringList files = ChooseRememberedFiles(this, FileRequest(false, "*.png", "png"), u"LoadItemDir");
    if (files.isEmpty() || !Quest) return;
    const ItemImageResult result =
        MakeItemImages(DiskName(files.front()), Quest->ItemImage2, Quest->ItemImage1);
    const WStr key = ItemImageMessageKey(result);
    if (!key.empty()) ShowEditError(this, key);
    UpdateItemImageState();
}

void TEditMainPage::ButtonExtractImageClick() {
    const QStringList files = ChooseRememberedFiles(this, FileRequest(true, "*.png", "png"), u"LoadItemDir");
    if (files.isEmpty() || !Quest) return;
    ItemImageToPng(Quest->ItemImage2, DiskName(files.front()));  // an unreadable image writes nothing
}

void TEditMainPage::ButtonDeleteImageClick() {
    if (!Quest) return;
    // Both sizes of the item image are cleared together.
    Quest->ItemImage2.Clear();
    Quest->ItemImage1.Clear();
    UpdateItemImageState();
}

void TEditMainPage::PanelItemImagePaint(QPainter& painter) {
    // The panel is 34 x 34 with a 1-pixel frame, so the black area is the inner 32 x 32 and the
    // bitmap is drawn just inside the frame.
    painter.fillRect(QRect(1, 1, PanelItemImage->width() - 2, PanelItemImage->height() - 2), Qt::black);
    itemBitmap_.Draw(painter, QPoint(1, 1));
}
