#include "ui/FormEdit.h"

#include <QKeyEvent>

#include "app/Global.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "image/BitmapEx.h"
#include "image/GraphBuf.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/ItemImage.h"
#include "quest/Quest.h"
#include "ui/FormGameImage.h"
#include "ui/Handler.h"
#include "ui/Panel.h"
#include "ui/ThumbStrip.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Client size: the window of 553 x 446 (at least 553 x 441) less the frame of 8 x 29 pixels it was
// laid out with, so that the strip comes out at 523 x 203 as designed.
constexpr int kClientWidth = 545, kClientHeight = 417, kMinClientHeight = 412;
constexpr int kBottomHeight = 36;
// Pictures page, from the top: border 8, button bar 28, strip frame 205, scroll bar 17, editor.
constexpr int kBorder = 8, kBarHeight = 28, kStripFrameHeight = 205, kScrollHeight = 17;

// The link text as the editor shows it (line feeds) and as the quest keeps it (CR LF).
QString linksForEditor(WView links) {
    QString text = Q(links);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    return text;
}

QString linksFromEditor(const QPlainTextEdit& edit) {
    QString text = edit.document()->toRawText();  // keeps non-breaking spaces as typed
    text.replace(QChar::ParagraphSeparator, '\n');
    text.replace(QChar::LineSeparator, '\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

// Clears a flag on leaving the scope, also by an exception.
struct FlagScope {
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    bool& flag;
};

QLabel* label(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, w, h);
    return e;
}

QPushButton* button(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);  // Enter in a field does not press a button
    return b;
}

QComboBox* list(QWidget* parent, const char* name, int x, int y, int w, int h, const QStringList& entries,
                const QString& selected) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(x, y, w, h);
    c->setEditable(false);
    c->addItems(entries);
    c->setCurrentIndex(c->findText(selected));
    return c;
}

void swapLines(TStringsQX& lines, int32_t i, int32_t j) {
    const WStr a = lines.Str_Get(i);
    lines.Str_Set(i, lines.Str_Get(j));
    lines.Str_Set(j, a);
}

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
    TabSheetMain = new QWidget;
    TabSheetMain->setObjectName("TabSheetMain");
    ElPageControl1->addTab(TabSheetMain, QString());
    TabSheetImages = new QWidget;
    TabSheetImages->setObjectName("TabSheetImages");
    ElPageControl1->addTab(TabSheetImages, QString());

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName("PanelBottom");
    PanelBottom->setFixedHeight(kBottomHeight);
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    auto* buttons = new QWidget(PanelBottom);
    buttons->setFixedSize(185, kBottomHeight);
    ButtonOk = button(buttons, "ButtonOk", 4, 5, 81, 25);
    ButtonCancel = button(buttons, "ButtonCancel", 96, 5, 81, 25);
    bottom->addWidget(buttons);
    layout->addWidget(PanelBottom);

    // Main page.
    QWidget* page = TabSheetMain;
    Label1 = label(page, "Label1", 16, 8, 48, 13);
    EditFileName = edit(page, "EditFileName", 8, 24, 521, 21);
    Label2 = label(page, "Label2", 16, 56, 60, 13);
    EditQuestName = edit(page, "EditQuestName", 8, 72, 521, 21);
    ButtonLoadQuest = button(page, "ButtonLoadQuest", 8, 113, 113, 25);
    ButtonExtractQuest = button(page, "ButtonExtractQuest", 121, 113, 112, 25);
    LabelLoadQuest = label(page, "LabelLoadQuest", 248, 120, 249, 13);
    GroupBox1 = new QGroupBox(page);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(8, 152, 521, 193);
    QWidget* box = GroupBox1;
    Label3 = label(box, "Label3", 16, 16, 31, 13);
    EditItemName = edit(box, "EditItemName", 8, 32, 505, 21);
    Label4 = label(box, "Label4", 16, 64, 24, 13);
    EditItemText = edit(box, "EditItemText", 8, 80, 505, 21);
    Label5 = label(box, "Label5", 8, 123, 34, 13);
    ComboBoxItemOwner = list(box, "ComboBoxItemOwner", 64, 120, 113, 21,
                             {"None", "Droskel", "Vennari", "Halvin", "Tessik", "Mubar", "Ilvane"}, "None");
    Label6 = label(box, "Label6", 200, 123, 24, 13);
    ComboBoxItemCost = list(box, "ComboBoxItemCost", 248, 120, 113, 21,
                            {"Zero", "Mini", "Small", "Average", "Big", "Huge"}, "Small");
    Label7 = label(box, "Label7", 384, 123, 23, 13);
    ComboBoxItemSize = edit(box, "ComboBoxItemSize", 432, 120, 81, 21);
    ButtonLoadImage = button(box, "ButtonLoadImage", 8, 153, 137, 25);
    ButtonExtractImage = button(box, "ButtonExtractImage", 145, 153, 137, 25);
    ButtonDeleteImage = button(box, "ButtonDeleteImage", 282, 153, 136, 25);
    PanelItemImage = new TPanel(box);
    PanelItemImage->setObjectName("PanelItemImage");
    PanelItemImage->setGeometry(432, 148, 34, 34);
    PanelItemImage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelItemImage->setLineWidth(1);
    // Labels keep their width: the texts of the table are laid out to fit the page.
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6, Label7})
        l->setMinimumWidth(l->width());

    // Pictures page (placed by PlaceImagesPage, which follows the page's size).
    page = TabSheetImages;
    PanelImageButtons = new QWidget(page);
    PanelImageButtons->setObjectName("PanelImageButtons");
    ButtonImageAdd = button(PanelImageButtons, "ButtonImageAdd", 8, 1, 89, 25);
    ButtonImageAddFromGame = button(PanelImageButtons, "ButtonImageAddFromGame", 97, 1, 112, 25);
    ButtonImageDelete = button(PanelImageButtons, "ButtonImageDelete", 209, 1, 89, 25);
    ButtonImageSave = button(PanelImageButtons, "ButtonImageSave", 298, 1, 89, 25);
    ButtonImageLeft = button(PanelImageButtons, "ButtonImageLeft", 416, 1, 49, 25);
    ButtonImageLeft->setText("<");
    ButtonImageRight = button(PanelImageButtons, "ButtonImageRight", 465, 1, 49, 25);
    ButtonImageRight->setText(">");
    PanelImageFrame = new QFrame(page);
    PanelImageFrame->setObjectName("PanelImageFrame");
    PanelImageFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelImageFrame->setLineWidth(1);
    PanelImage = new TPanel(PanelImageFrame);
    PanelImage->setObjectName("PanelImage");
    PanelImage->setAttribute(Qt::WA_OpaquePaintEvent);
    ScrollBarImage = new QScrollBar(Qt::Horizontal, page);
    ScrollBarImage->setObjectName("ScrollBarImage");
    PanelEditFrame = new QFrame(page);
    PanelEditFrame->setObjectName("PanelEditFrame");
    PanelEditFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelEditFrame->setLineWidth(1);
    ImageEdit = new QPlainTextEdit(PanelEditFrame);
    ImageEdit->setObjectName("ImageEdit");
    ImageEdit->setFrameStyle(QFrame::NoFrame);
    ImageEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Courier New");
    if (!QFontDatabase::hasFamily(mono.family())) mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(13);
    ImageEdit->setFont(mono);
    PlaceImagesPage();

    connect(ButtonOk, &QPushButton::clicked, this, Handler([this](bool) { accept(); }));
    connect(ButtonCancel, &QPushButton::clicked, this, Handler([this](bool) { reject(); }));
    connect(ButtonLoadQuest, &QPushButton::clicked, this, Handler([this](bool) { ButtonLoadQuestClick(); }));
    connect(ButtonExtractQuest, &QPushButton::clicked, this,
            Handler([this](bool) { ButtonExtractQuestClick(); }));
    connect(ButtonLoadImage, &QPushButton::clicked, this, Handler([this](bool) { ButtonLoadImageClick(); }));
    connect(ButtonExtractImage, &QPushButton::clicked, this,
            Handler([this](bool) { ButtonExtractImageClick(); }));
    connect(ButtonDeleteImage, &QPushButton::clicked, this,
            Handler([this](bool) { ButtonDeleteImageClick(); }));
    connect(ButtonImageAdd, &QPushButton::clicked, this, Handler([this](bool) { ButtonImageAddClick(); }));
    connect(ButtonImageAddFromGame, &QPushButton::clicked, this,
            Handler([this](bool) { ButtonImageAddFromGameClick(); }));
    connect(ButtonImageDelete, &QPushButton::clicked, this,
            Handler([this](bool) { ButtonImageDeleteClick(); }));
    connect(ButtonImageLeft, &QPushButton::clicked, this, Handler([this](bool) { ButtonImageLeftClick(); }));
    connect(ButtonImageRight, &QPushButton::clicked, this,
            Handler([this](bool) { ButtonImageRightClick(); }));
    connect(ButtonImageSave, &QPushButton::clicked, this, Handler([this](bool) { ButtonImageSaveClick(); }));
    connect(ScrollBarImage, &QScrollBar::valueChanged, this,
            Handler([this](int p) { ScrollBarImageScroll(p); }));
    connect(ImageEdit, &QPlainTextEdit::textChanged, this, Handler([this] { ImageEditChange(); }));
    PanelItemImage->OnPaint = [this](QPainter& p) { PanelItemImagePaint(p); };
    PanelImage->OnPaint = [this](QPainter& p) { PanelImagePaint(p); };
    PanelImage->OnMouseDown = [this](int x, int) { PanelImageMouseDown(x); };

    // FormCreate: the first page is the active one; later showings keep the page last used.
    ElPageControl1->setCurrentWidget(TabSheetMain);
}

void TFormEdit::SetTexts() {
    ButtonOk->setText(LangQ(u"ButOk"));
    ButtonCancel->setText(LangQ(u"ButCancel"));
    ElPageControl1->setTabText(ElPageControl1->indexOf(TabSheetMain), LangQ(u"FormEdit.TabMain"));
    ElPageControl1->setTabText(ElPageControl1->indexOf(TabSheetImages), LangQ(u"FormEdit.TabImages"));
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
    ButtonImageAdd->setText(LangQ(u"FormEdit.ButImageAdd"));
    ButtonImageAddFromGame->setText(LangQ(u"FormEdit.ButImageAddFromGame"));
    ButtonImageDelete->setText(LangQ(u"FormEdit.ButImageDelete"));
    ButtonImageSave->setText(LangQ(u"FormEdit.ButImageSave"));
    // Labels are sized to their text, as auto-sized labels are; the fixed-size one keeps its box.
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6, Label7})
        l->adjustSize();
}

int TFormEdit::EditQuest(TQuest& quest) {
    Quest = &quest;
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
        UpdateImageStrip();  // FormResize; ThumbWidth stays, the strip's height is fixed
    })();
}

void TFormEdit::PlaceImagesPage() {
    // The page control sizes only the page on show; the other pages take the same size.
    QWidget* current = ElPageControl1->currentWidget();
    if (current && current != TabSheetImages) TabSheetImages->resize(current->size());
    const int w = std::max(TabSheetImages->width() - 2 * kBorder, 2);
    int y = kBorder;
    PanelImageButtons->setGeometry(kBorder, y, w, kBarHeight);
    y += kBarHeight;
    PanelImageFrame->setGeometry(kBorder, y, w, kStripFrameHeight);
    PanelImage->setGeometry(1, 1, w - 2, kStripFrameHeight - 2);
    y += kStripFrameHeight;
    ScrollBarImage->setGeometry(kBorder, y, w, kScrollHeight);
    y += kScrollHeight;
    const int h = std::max(TabSheetImages->height() - kBorder - y, 2);
    PanelEditFrame->setGeometry(kBorder, y, w, h);
    ImageEdit->setGeometry(1, 1, w - 2, h - 2);
}

// --- Opening and closing ---------------------------------------------------------------------

void TFormEdit::FormShow() {
    if (!Quest) return;
    TQuest& q = *Quest;
    LabelLoadQuest->setVisible(true);
    EditFileName->setText(Q(q.PackagePath));
    EditFileName->setReadOnly(!q.PackagePath.empty());
    EditQuestName->setText(Q(q.Name));
    EditItemName->setText(Q(q.ItemName));
    EditItemText->setText(Q(q.ItemText));
    // The lists select their entry equal to the text without regard to letter case, or none.
    ComboBoxItemOwner->setCurrentIndex(ComboBoxItemOwner->findText(Q(q.ItemOwner), Qt::MatchFixedString));
    ComboBoxItemCost->setCurrentIndex(ComboBoxItemCost->findText(Q(q.ItemCost), Qt::MatchFixedString));
    ComboBoxItemSize->setText(QString::number(q.ItemSize));
    UpdateItemImageState();

    PlaceImagesPage();
    ThumbWidth = ThumbWidthFor(PanelImage->height());
    UpdateImageStrip();
    ScrollBarImage->setValue(0);
    ScrollOffset = 0;
    ImageIndex = 0;
    SetLinksText(QString());
    ShowImageLinks();
    PanelImage->update();

    UpdateQuestState();
    ShowSelectedImage();
}

void TFormEdit::FormHide() {
    if (!Quest) return;
    TQuest& q = *Quest;
    if (result() == QDialog::Accepted) {
        q.Name = W(EditQuestName->text());
        q.ItemName = TrimQX(W(EditItemName->text()));
        q.ItemText = TrimQX(W(EditItemText->text()));
        q.ItemOwner = TrimQX(W(ComboBoxItemOwner->currentText()));
        q.ItemCost = TrimQX(W(ComboBoxItemCost->currentText()));
        q.ItemSize = StrToIntQX(W(ComboBoxItemSize->text()));
        const WStr typed = W(EditFileName->text());
        if (q.PackagePath.empty() && !TrimQX(typed).empty()) q.PackagePath = TrimQX(typed + u".pkg");
        q.SaveToPack();
    } else if (!q.PackagePath.empty()) {
        // Everything changed since the window opened is dropped: the quest is read again.
        const WStr path = q.PackagePath;
        q.Package.reset();
        q.Clear();
        q.LoadFromPack(path);
    }
}

// --- Main page ---------------------------------------------------------------------------------

QStringList TFormEdit::ChooseFiles(FileDialogRequest request, WView valueName) {
    const std::string current = os::currentFolder();
    request.initialFolder = Q(RegReadString(u"", valueName, u""));
    QStringList files;
    try {
        files = CurrentDialogs().chooseFiles(this, request);
    } catch (...) {
        os::setCurrentFolder(current);
        throw;
    }
    // The dialog may have moved the process elsewhere; package paths are relative to the quest folder.
    os::setCurrentFolder(current);
    if (files.isEmpty()) return {};
    RegWriteString(u"", valueName, FilePathQX(W(files.front())));
    return files;
}

void TFormEdit::ShowError(WView key) {
    CurrentDialogs().message(this, LangQ(key), windowTitle(), MsgIcon::Error, MsgButtons::Ok);
}

void TFormEdit::UpdateQuestState() {
    const bool loaded = Quest && Quest->Logic.Len > 0;
    ButtonExtractQuest->setEnabled(loaded);
    LabelLoadQuest->setText(LangQ(loaded ? u"FormEdit.QuestLoad" : u"FormEdit.QuestNotLoad"));
}

void TFormEdit::UpdateItemImageState() {
    const bool present = Quest && Quest->ItemImage2.Len > 0;
    ButtonExtractImage->setEnabled(present);
    ButtonDeleteImage->setEnabled(present);
    itemBitmap_.Clear();
    if (present) {
        TGraphBufGR picture;
        picture.LoadFromGI(Quest->ItemImage2);  // an unreadable image leaves the panel black
        itemBitmap_.LoadAlphaFromGBuf(picture);
    }
    PanelItemImage->update();
}

namespace {
FileDialogRequest dialogRequest(bool save, const char* pattern, const char* suffix, bool multiple = false) {
    FileDialogRequest r;
    r.save = save;
    r.filter = QString("%1|%1").arg(pattern);
    r.defaultSuffix = suffix;
    r.multiple = multiple;
    return r;
}
}  // namespace

void TFormEdit::ButtonLoadQuestClick() {
    const QStringList files = ChooseFiles(dialogRequest(false, "*.qm", "qm"), u"LoadQuestDir");
    if (files.isEmpty() || !Quest) return;
    try {
        Quest->Logic.LoadFromFile(DiskName(files.front()));
    } catch (...) {
        UpdateQuestState();  // the logic is empty now
        throw;
    }
    UpdateQuestState();
}

void TFormEdit::ButtonExtractQuestClick() {
    const QStringList files = ChooseFiles(dialogRequest(true, "*.qm", "qm"), u"LoadQuestDir");
    if (files.isEmpty() || !Quest) return;
    Quest->Logic.SaveToFile(DiskName(files.front()));
}

void TFormEdit::ButtonLoadImageClick() {
    const QStringList files = ChooseFiles(dialogRequest(false, "*.png", "png"), u"LoadItemDir");
    if (files.isEmpty() || !Quest) return;
    const ItemImageResult result =
        MakeItemImages(DiskName(files.front()), Quest->ItemImage2, Quest->ItemImage1);
    const WStr key = ItemImageMessageKey(result);
    if (!key.empty()) ShowError(key);
    UpdateItemImageState();
}

void TFormEdit::ButtonExtractImageClick() {
    const QStringList files = ChooseFiles(dialogRequest(true, "*.png", "png"), u"LoadItemDir");
    if (files.isEmpty() || !Quest) return;
    ItemImageToPng(Quest->ItemImage2, DiskName(files.front()));  // an unreadable image writes nothing
}

void TFormEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormEdit::ButtonDeleteImageClick() {
    if (!Quest) return;
    Quest->ItemImage2.Clear();
    Quest->ItemImage1.Clear();
    UpdateItemImageState();
}

void TFormEdit::PanelItemImagePaint(QPainter& painter) {
    painter.fillRect(QRect(1, 1, PanelItemImage->width() - 2, PanelItemImage->height() - 2), Qt::black);
    itemBitmap_.Draw(painter, QPoint(1, 1));
}

// --- Pictures page -----------------------------------------------------------------------------

int32_t TFormEdit::PictureCount() const {
    return Quest ? Quest->Picture_Count() : 0;
}

void TFormEdit::SetLinksText(const QString& text) {
    FlagScope updating(LinksUpdating);
    QTextCursor cursor(ImageEdit->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::Start);
    ImageEdit->setTextCursor(cursor);
    // The replacement is the program's, not the user's: an undo must never bring another
    // picture's (or another quest's) links back into this one.
    ImageEdit->document()->clearUndoRedoStacks();
}

void TFormEdit::ShowImageLinks() {
    if (!HasSelection()) return;
    SetLinksText(linksForEditor(Quest->PictureLinks.Str_Get(ImageIndex)));
}

void TFormEdit::UpdateImageStrip() {
    ApplyStripScrollBar(*ScrollBarImage, PictureCount(), ThumbWidth, PanelImage->width());
}

void TFormEdit::ShowSelectedImage() {
    const int64_t slot = static_cast<int64_t>(ImageIndex) * ThumbWidth;
    const int64_t left = slot - ScrollOffset, right = left + ThumbWidth;
    const int stripWidth = PanelImage->width();
    int64_t position;
    if (left < 0)
        position = slot;
    else if (right > stripWidth)
        position = slot - stripWidth + ThumbWidth;
    else
        return;
    position = std::clamp<int64_t>(position, INT32_MIN, INT32_MAX);
    // The scroll bar keeps the position within its range and reports it as a scroll.
    ScrollBarImage->setValue(static_cast<int>(position));
}

void TFormEdit::MakeMissingThumbnails() {
    if (!Quest) return;
    TQuest& q = *Quest;
    const int32_t height = PanelImage->height();
    for (int32_t i = 0; i < q.Picture_Count(); ++i) {
        auto& thumb = q.PictureBitmaps[static_cast<size_t>(i)];
        if (thumb) continue;
        auto bitmap = std::make_unique<TBitmapEx>();
        // A picture that cannot be decoded gets an empty thumbnail: a black slot, not tried again.
        try {
            TGraphBufGR picture;
            const TBufQX& bytes = *q.Pictures[static_cast<size_t>(i)];
            if (bytes.Len > 0) picture.LoadThumbnail24(bytes.Data, bytes.Len, ThumbWidth, height);
            bitmap->LoadAlphaFromGBuf(picture);
        } catch (...) {
            bitmap->Clear();
        }
        thumb = std::move(bitmap);
    }
}

void TFormEdit::PanelImagePaint(QPainter& painter) {
    MakeMissingThumbnails();
    TQuest* q = Quest;
    PaintThumbStrip(
        painter, PanelImage->size(), PictureCount(),
        [q](int32_t i) { return q->PictureBitmaps[static_cast<size_t>(i)].get(); }, ThumbWidth, ScrollOffset,
        ImageIndex);
}

void TFormEdit::PanelImageMouseDown(int x) {
    const int32_t i = SlotAt(x, ScrollOffset, ThumbWidth);
    if (i < 0 || i >= PictureCount()) return;
    ImageIndex = i;
    PanelImage->update();
    ShowImageLinks();
    ShowSelectedImage();
}

void TFormEdit::ScrollBarImageScroll(int position) {
    const int32_t p = ClampScrollOffset(position, PictureCount(), ThumbWidth, PanelImage->width());
    if (p != position) ScrollBarImage->setValue(p);
    ScrollOffset = p;
    PanelImage->update();
}

void TFormEdit::ImageEditChange() {
    if (LinksUpdating || !HasSelection()) return;
    Quest->PictureLinks.Str_Set(ImageIndex, W(linksFromEditor(*ImageEdit)));
}

void TFormEdit::ButtonImageAddClick() {
    const QStringList chosen = ChooseFiles(dialogRequest(false, "*.jpg", "jpg", true), u"TolvarinImageDir");
    if (chosen.isEmpty() || !Quest) return;
    // In ascending order of the names' bytes (the 8-bit code page), letter case counting.
    std::vector<std::pair<std::string, QString>> files;
    for (const QString& f : chosen)
        files.emplace_back(os::toCodePage(W(f)), f);
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = 0; j <= i; ++j)
            if (files[i].first < files[j].first) std::swap(files[i], files[j]);

    // The strip, the selection and the links shown follow whatever was added, also when a file
    // stops the command.
    auto finish = [this] {
        ShowImageLinks();
        UpdateImageStrip();
        ShowSelectedImage();
        PanelImage->update();
    };
    try {
        for (const auto& [key, file] : files) {
            const std::string name = DiskName(file);
            auto thumb = std::make_unique<TBitmapEx>();
            TGraphBufGR picture;
            try {
                picture.LoadFromFile24(name);
            } catch (...) {
                ShowError(u"FormEdit.ErrorImageJpeg");
                break;
            }
            if ((picture.Width != 342 && picture.Width != 343) || picture.Height < 392 ||
                picture.Height > 394) {
                ShowError(u"FormEdit.ErrorImage343");
                break;
            }
            try {
                picture.Rescale(ThumbWidth, PanelImage->height(), 5);
                thumb->LoadAlphaFromGBuf(picture);
            } catch (...) {
                ShowError(u"FormEdit.ErrorLoad");
                break;
            }
            picture.Clear();
            auto bytes = std::make_unique<TBufQX>();
            bytes->LoadFromFile(name);  // the quest keeps the file's own bytes
            Quest->Picture_Add(std::move(bytes), u"", u"");
            Quest->PictureBitmaps.back() = std::move(thumb);
            ImageIndex = Quest->Picture_Count() - 1;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TFormEdit::ButtonImageAddFromGameClick() {
    if (!FormGameImage || !Quest) return;
    if (FormGameImage->exec() != QDialog::Accepted || !FormGameImage->HasSelection()) return;
    TGameImageStore& store = GameImages();
    const int32_t i = FormGameImage->ImageIndex;
    const TBufQX& source = *store.ImageBufs[static_cast<size_t>(i)];
    auto bytes = std::make_unique<TBufQX>();
    if (source.Len > 0) bytes->BufAdd(source.Data, source.Len);
    bytes->PointerSet(0);
    Quest->Picture_Add(std::move(bytes), u"", store.ImageNames.Str_Get(i));
    ImageIndex = Quest->Picture_Count() - 1;
    ShowImageLinks();
    UpdateImageStrip();
    ShowSelectedImage();
    PanelImage->update();
}

void TFormEdit::ButtonImageDeleteClick() {
    if (!HasSelection()) return;
    if (CurrentDialogs().message(this, LangQ(u"FormEdit.QueryImageDelete"), windowTitle(), MsgIcon::Question,
                                 MsgButtons::YesNo) != MsgResult::Yes)
        return;
    Quest->Picture_Delete(ImageIndex);
    if (ImageIndex >= Quest->Picture_Count()) ImageIndex = Quest->Picture_Count() - 1;
    ShowImageLinks();
    UpdateImageStrip();
    PanelImage->update();
}

void TFormEdit::MovePicture(int32_t delta) {
    const int32_t i = ImageIndex, j = ImageIndex + delta;
    if (!HasSelection() || j < 0 || j >= PictureCount()) return;
    TQuest& q = *Quest;
    std::swap(q.Pictures[static_cast<size_t>(i)], q.Pictures[static_cast<size_t>(j)]);
    std::swap(q.PictureBitmaps[static_cast<size_t>(i)], q.PictureBitmaps[static_cast<size_t>(j)]);
    swapLines(q.PictureLinks, i, j);
    swapLines(q.PictureRefs, i, j);
    ImageIndex = j;
    ShowSelectedImage();
    PanelImage->update();
}

void TFormEdit::ButtonImageLeftClick() {
    MovePicture(-1);
}
void TFormEdit::ButtonImageRightClick() {
    MovePicture(+1);
}

void TFormEdit::ButtonImageSaveClick() {
    if (!HasSelection() || Quest->Pictures[static_cast<size_t>(ImageIndex)]->Len == 0) return;
    const QStringList files = ChooseFiles(dialogRequest(true, "*.jpg", "jpg"), u"TolvarinImageDir");
    if (files.isEmpty() || !HasSelection()) return;
    Quest->Pictures[static_cast<size_t>(ImageIndex)]->SaveToFile(DiskName(files.front()));
}
