/*
 * Runs the quest editor's pictures tab: a button bar, a scrollable strip of thumbnails of the
 * quest's pictures, and an editor for the selected picture's link text. The code shares Quest, the
 * selected index imageIndex_, the strip's scrollOffset_ and thumbWidth_, and the thumbs_ cache,
 * which is keyed by each picture's byte buffer. Commands change the quest through its Picture_
 * methods and then refresh in a fixed order: the links shown, the scroll bar's range, scrolling to
 * the selection, and a repaint, during which thumbnails are made and pruned. Typing in the link
 * editor writes straight into the selected picture, except while SetLinksText is replacing the
 * text.
 */
#include "ui/EditPicturesPage.h"

#include "app/LangText.h"
#include "app/QtText.h"
#include "image/BitmapEx.h"
#include "image/GraphBuf.h"
#include "platform/CodePage.h"
#include "quest/Illustration.h"
#include "quest/Quest.h"
#include "ui/EditPage.h"
#include "ui/FormGameImage.h"
#include "ui/Handler.h"
#include "ui/Panel.h"
#include "ui/ThumbStrip.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

// From the top: border 8, button bar 28, strip frame 205, scroll bar 17, then the link editor.
constexpr int kBorder = 8, kBarHeight = 28, kStripFrameHeight = 205, kScrollHeight = 17;

// The link text as the editor shows it (line feeds) and as the quest keeps it (CR LF).
QString linksForEditor(WView links) {
    QString text = Q(links);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The order matters: CR LF must become LF before lone CRs are replaced, or each CR LF would
    // turn into two line breaks. For example, "a\r\nb\rc" becomes "a\nb\nc".
    text.replace('\r', '\n');
    return text;
}

QString linksFromEditor(const QPlainTextEdit& edit) {
    QString text = edit.document()->toRawText();  // keeps non-breaking spaces as typed
    // Breaks between blocks come back as separators, which are turned into LF; then every LF
    // becomes CR LF. Two lines "a" and "b" therefore become "a\r\nb".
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

}  // namespace

TEditPicturesPage::TEditPicturesPage(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetImages");
    QWidget* page = this;
    PanelImageButtons = new QWidget(page);
    PanelImageButtons->setObjectName("PanelImageButtons");
    ButtonImageAdd = MakeButton(PanelImageButtons, "ButtonImageAdd", 8, 1, 89, 25);
    ButtonImageAddFromGame = MakeButton(PanelImageButtons, "ButtonImageAddFromGame", 97, 1, 112, 25);
    ButtonImageDelete = MakeButton(PanelImageButtons, "ButtonImageDelete", 209, 1, 89, 25);
    ButtonImageSave = MakeButton(PanelImageButtons, "ButtonImageSave", 298, 1, 89, 25);
    ButtonImageLeft = MakeButton(PanelImageButtons, "ButtonImageLeft", 416, 1, 49, 25);
    ButtonImageLeft->setText("<");
    ButtonImageRight = MakeButton(PanelImageButtons, "ButtonImageRight", 465, 1, 49, 25);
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
    // Courier New is used when it is installed, else the system's fixed font; the size is 13
    // pixels either way.
    if (!QFontDatabase::hasFamily(mono.family())) mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(13);
    ImageEdit->setFont(mono);
    // Place lays out the children for whatever size the page has at this point.
    Place();

    OnClick(ButtonImageAdd, this, [this] { ButtonImageAddClick(); });
    OnClick(ButtonImageAddFromGame, this, [this] { ButtonImageAddFromGameClick(); });
    OnClick(ButtonImageDelete, this, [this] { ButtonImageDeleteClick(); });
    OnClick(ButtonImageLeft, this, [this] { MovePicture(-1); });
    OnClick(ButtonImageRight, this, [this] { MovePicture(+1); });
    OnClick(ButtonImageSave, this, [this] { ButtonImageSaveClick(); });
    // Every scroll goes through ScrollBarImageScroll, which keeps the offset in range and repaints
    // the strip.
    connect(ScrollBarImage, &QScrollBar::valueChanged, this,
            Handler([this](int p) { ScrollBarImageScroll(p); }));
    connect(ImageEdit, &QPlainTextEdit::textChanged, this, Handler([this] { ImageEditChange(); }));
    PanelImage->OnPaint = [this](QPainter& p) { PanelImagePaint(p); };
    PanelImage->OnMouseDown = [this](int x, int) { PanelImageMouseDown(x); };

    // The keyboard reaches the strip (Tab, or a click), and Tab leaves the link editor.
    PanelImage->setFocusPolicy(Qt::StrongFocus);
    PanelImage->OnKeyDown = [this](int key, Qt::KeyboardModifiers m) { return PanelImageKeyDown(key, m); };
    ImageEdit->setTabChangesFocus(true);
}

void TEditPicturesPage::SetTexts() {
    ButtonImageAdd->setText(LangQ(u"FormEdit.ButImageAdd"));
    ButtonImageAddFromGame->setText(LangQ(u"FormEdit.ButImageAddFromGame"));
    ButtonImageDelete->setText(LangQ(u"FormEdit.ButImageDelete"));
    ButtonImageSave->setText(LangQ(u"FormEdit.ButImageSave"));
}

void TEditPicturesPage::Place() {
    // w is at least 2, so the inner widgets, which are 2 pixels smaller, never get a negative
    // width. Example: a page 537 wide gives w = 521 and a strip 519 wide.
    const int w = std::max(width() - 2 * kBorder, 2);
    int y = kBorder;
    PanelImageButtons->setGeometry(kBorder, y, w, kBarHeight);
    y += kBarHeight;
    PanelImageFrame->setGeometry(kBorder, y, w, kStripFrameHeight);
    PanelImage->setGeometry(1, 1, w - 2, kStripFrameHeight - 2);
    y += kStripFrameHeight;
    ScrollBarImage->setGeometry(kBorder, y, w, kScrollHeight);
    y += kScrollHeight;
    // The link editor takes what is left below y = 8 + 28 + 205 + 17 = 258, minus the bottom
    // border; a page 400 high gives it 134 pixels.
    const int h = std::max(height() - kBorder - y, 2);
    PanelEditFrame->setGeometry(kBorder, y, w, h);
    ImageEdit->setGeometry(1, 1, w - 2, h - 2);
}

void TEditPicturesPage::ShowQuest(TQuest* quest) {
    Quest = quest;
    if (!Quest) return;
    // The thumbnail width follows the strip's height, and the scroll bar's range is set from that
    // width before any scrolling happens.
    thumbWidth_ = ThumbWidthFor(PanelImage->height());
    UpdateImageStrip();
    // setValue emits nothing when the value is already 0, so the offset is also reset directly.
    ScrollBarImage->setValue(0);
    scrollOffset_ = 0;
    imageIndex_ = 0;
    // Index 0 selects the first picture, if the quest has one.
    SetLinksText(QString());
    ShowImageLinks();
    PanelImage->update();
    ShowSelectedImage();
}

QWidget* TEditPicturesPage::FirstField() const {
    // With a picture selected the keyboard starts in the link editor; otherwise it starts on the
    // Add button.
    return HasSelection() ? static_cast<QWidget*>(ImageEdit) : ButtonImageAdd;
}

int32_t TEditPicturesPage::PictureCount() const {
    return Quest ? Quest->Picture_Count() : 0;
}

void TEditPicturesPage::SetLinksText(const QString& text) {
    // While the flag is set, ImageEditChange ignores textChanged. Without it, the clearing call in
    // ShowQuest, made when imageIndex_ is already 0, would erase the first picture's links.
    FlagScope updating(linksUpdating_);
    // The whole document is replaced in a single edit, and the cursor then goes to the start.
    QTextCursor cursor(ImageEdit->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::Start);
    ImageEdit->setTextCursor(cursor);
    // The replacement is the program's, not the user's: an undo must never bring another
    // picture's (or another quest's) links back into this one.
    ImageEdit->document()->clearUndoRedoStacks();
}

void TEditPicturesPage::ShowImageLinks() {
    // Links belong to a picture: without one the box takes no text.
    ImageEdit->setEnabled(HasSelection());
    if (!HasSelection()) {
        SetLinksText(QString());
        return;
    }
    SetLinksText(linksForEditor(Quest->Pictures[static_cast<size_t>(imageIndex_)].Links));
}

void TEditPicturesPage::UpdateImageStrip() {
    ApplyStripScrollBar(*ScrollBarImage, PictureCount(), thumbWidth_, PanelImage->width());
}

void TEditPicturesPage::ShowSelectedImage() {
    // Example: with thumbnails 150 wide, a strip 519 wide, offset 0 and picture 5 selected, slot
    // is 750, left is 750 and right is 900, which is more than 519. So position = 750 - 519 + 150
    // = 381, which puts the thumbnail's right edge at the strip's right edge. A thumbnail to the
    // left of the view is scrolled to the left edge, and one that is fully visible causes no
    // scroll.
    const int64_t slot = static_cast<int64_t>(imageIndex_) * thumbWidth_;
    const int64_t left = slot - scrollOffset_, right = left + thumbWidth_;
    const int stripWidth = PanelImage->width();
    int64_t position;
    if (left < 0)
        position = slot;
    else if (right > stripWidth)
        position = slot - stripWidth + thumbWidth_;
    else
        return;
    // slot comes from int64 arithmetic, so it is clamped to int's range before the cast.
    position = std::clamp<int64_t>(position, INT32_MIN, INT32_MAX);
    // The scroll bar keeps the position within its range and reports it as a scroll.
    ScrollBarImage->setValue(static_cast<int>(position));
}

void TEditPicturesPage::SelectImage(int32_t index) {
    // The index is not checked here; HasSelection decides whether it names a picture.
    imageIndex_ = index;
    PanelImage->update();
    ShowImageLinks();
    if (HasSelection()) ShowSelectedImage();
}

void TEditPicturesPage::MakeMissingThumbnails() {
    if (!Quest) return;
    // Thumbnails are keyed by each picture's buffer, so a picture that is moved keeps its
    // thumbnail. Prune is given the set of buffers still in the quest.
    std::unordered_set<const TBufQX*> inUse;
    for (const TQuestPicture& p : Quest->Pictures) {
        thumbs_.Make(p.Bytes, thumbWidth_, PanelImage->height());
        inUse.insert(p.Bytes.get());
    }
    thumbs_.Prune(inUse);
}

const TBitmapEx* TEditPicturesPage::Thumbnail(int32_t index) const {
    // An out-of-range index gives no thumbnail.
    if (!Quest || index < 0 || index >= PictureCount()) return nullptr;
    return thumbs_.Find(Quest->Pictures[static_cast<size_t>(index)].Bytes.get());
}

void TEditPicturesPage::PanelImagePaint(QPainter& painter) {
    // Thumbnails are brought up to date at paint time, so a command only needs to ask for a
    // repaint.
    MakeMissingThumbnails();
    PaintThumbStrip(
        painter, PanelImage->size(), PictureCount(), [this](int32_t i) { return Thumbnail(i); }, thumbWidth_,
        scrollOffset_, imageIndex_);
    if (PanelImage->hasFocus()) {
        // The strip has the keyboard: a dotted frame along its edge.
        QPen pen(Qt::white);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The rectangle is shrunk by one pixel so that its right and bottom lines fall inside the
        // panel.
        painter.drawRect(PanelImage->rect().adjusted(0, 0, -1, -1));
    }
}

bool TEditPicturesPage::PanelImageKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Returns true for every key it handles, even when nothing changes, such as Home on an empty
    // strip.
    const int32_t count = PictureCount();
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int32_t delta = key == Qt::Key_Left ? -1 : 1;
        if (ctrl) {
            MovePicture(delta);  // as the "<" and ">" buttons
        } else if (count > 0) {
            // Without a selection, either arrow selects the first picture; with one, the index is
            // clamped. For example, with 3 pictures and picture 2 selected, Right stays at 2.
            SelectImage(HasSelection() ? std::clamp(imageIndex_ + delta, 0, count - 1) : 0);
        }
        return true;
    }
    case Qt::Key_Home:
        if (count > 0) SelectImage(0);
        return true;
    case Qt::Key_End:
        if (count > 0) SelectImage(count - 1);
        return true;
    case Qt::Key_Delete:
        // The Delete key still asks for confirmation, just as the button does.
        ButtonImageDeleteClick();
        return true;
    default:
        return false;
    }
}

void TEditPicturesPage::PanelImageMouseDown(int x) {
    // A click past the last thumbnail leaves the selection as it is.
    const int32_t i = SlotAt(x, scrollOffset_, thumbWidth_);
    if (i < 0 || i >= PictureCount()) return;
    SelectImage(i);
}

void TEditPicturesPage::ScrollBarImageScroll(int position) {
    const int32_t p = ClampScrollOffset(position, PictureCount(), thumbWidth_, PanelImage->width());
    // Setting the clamped value emits the change again and re-enters this method with p, which
    // stores the same offset.
    if (p != position) ScrollBarImage->setValue(p);
    scrollOffset_ = p;
    PanelImage->update();
}

void TEditPicturesPage::ImageEditChange() {
    // Each change writes the whole text back into the selected picture, with CR LF line breaks.
    if (linksUpdating_ || !HasSelection()) return;
    Quest->Pictures[static_cast<size_t>(imageIndex_)].Links = W(linksFromEditor(*ImageEdit));
}

void TEditPicturesPage::ButtonImageAddClick() {
    const QStringList chosen =
        ChooseRememberedFiles(this, FileRequest(false, "*.jpg", "jpg", true), u"TolvarinImageDir");
    if (chosen.isEmpty() || !Quest) return;
    std::vector<WStr> files;
    for (const QString& f : chosen)
        files.push_back(W(f));
    // Files are added in the order SortIllustrationFiles gives them, not in the order the dialog
    // returned.
    SortIllustrationFiles(files);

    // The strip, the selection and the links shown follow whatever was added, also when a file
    // stops the command.
    auto finish = [this] {
        ShowImageLinks();
        UpdateImageStrip();
        ShowSelectedImage();
        PanelImage->update();
    };
    // A refused file does not stop the others; one message names each with its reason.
    QStringList refused;
    int added = 0;
    try {
        for (const WStr& file : files) {
            const std::string name = os::toUtf8(file);
            const QString shown = QFileInfo(Q(file)).fileName();
            auto thumb = std::make_unique<TBitmapEx>();
            TGraphBufGR picture;
            // Each file is first decoded and checked, and a thumbnail at the strip's size is made
            // from it. Only after that are the file's raw bytes read for the quest.
            const IllustrationResult checked = ReadIllustration(name, picture);
            if (checked != IllustrationResult::Ok) {
                refused << shown + ": " + LangQ(IllustrationMessageKey(checked));
                continue;
            }
            try {
                picture.Rescale(thumbWidth_, PanelImage->height(), 5);
                thumb->LoadAlphaFromGBuf(picture);
            } catch (...) {
                refused << shown + ": " + LangQ(u"FormEdit.ErrorLoad");
                continue;
            }
            // The decoded pixels are released before the raw bytes are loaded.
            picture.Clear();
            auto bytes = std::make_shared<TBufQX>();
            bytes->LoadFromFile(name);  // the quest keeps the file's own bytes
            // The thumbnail is stored under the new buffer, so the next paint already finds it in
            // the cache.
            thumbs_.Put(bytes, std::move(thumb));
            Quest->Picture_Add(std::move(bytes), u"", u"");
            // The selection moves to the latest picture added.
            imageIndex_ = Quest->Picture_Count() - 1;
            ++added;
        }
    } catch (...) {
        // If LoadFromFile or anything else throws, the page is still refreshed, and the pictures
        // added before the throw stay in the quest.
        finish();
        throw;
    }
    finish();
    if (!refused.isEmpty()) {
        QWidget* owner = window();
        // The message lists each refused file with its reason, followed by the number of pictures
        // added, which arg fills into the text's placeholder.
        CurrentDialogs().message(owner,
                                 LangQ(u"PictureAdd.Refused") + "\n" + refused.join("\n") + "\n\n" +
                                     LangQ(u"PictureAdd.Added").arg(added),
                                 owner->windowTitle(), MsgIcon::Error, MsgButtons::Ok);
    }
}

void TEditPicturesPage::ButtonImageAddFromGameClick() {
    if (!FormGameImage || !Quest) return;
    std::optional<TGamePicture> picked = FormGameImage->ChoosePicture();
    if (!picked) return;
    // A picture from the game keeps both the game picture's name and its bytes, whereas a picture
    // added from a file gets an empty name.
    Quest->Picture_Add(std::move(picked->Bytes), u"", picked->Name);
    imageIndex_ = Quest->Picture_Count() - 1;
    ShowImageLinks();
    UpdateImageStrip();
    ShowSelectedImage();
    PanelImage->update();
}

void TEditPicturesPage::ButtonImageDeleteClick() {
    if (!HasSelection()) return;
    QWidget* owner = window();
    if (CurrentDialogs().message(owner, LangQ(u"FormEdit.QueryImageDelete"), owner->windowTitle(),
                                 MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    Quest->Picture_Delete(imageIndex_);
    // The selection keeps its place or moves to the new last picture. Deleting picture 2 of 3
    // selects picture 1, and deleting the only picture leaves -1, which means no selection.
    if (imageIndex_ >= Quest->Picture_Count()) imageIndex_ = Quest->Picture_Count() - 1;
    ShowImageLinks();
    UpdateImageStrip();
    PanelImage->update();
}

void TEditPicturesPage::MovePicture(int32_t delta) {
    const int32_t j = imageIndex_ + delta;
    // A move past either end does nothing; for example, "<" changes nothing while picture 0 is
    // selected.
    if (!HasSelection() || j < 0 || j >= PictureCount()) return;
    Quest->Picture_Move(imageIndex_, j);
    // The selection follows the picture that was moved.
    imageIndex_ = j;
    ShowSelectedImage();
    PanelImage->update();
}

void TEditPicturesPage::ButtonImageSaveClick() {
    // A picture with no bytes of its own has nothing to save.
    if (!HasSelection() || Quest->Pictures[static_cast<size_t>(imageIndex_)].Bytes->Len == 0) return;
    const QStringList files =
        ChooseRememberedFiles(this, FileRequest(true, "*.jpg", "jpg"), u"TolvarinImageDir");
    // The selection is checked again once the dialog has closed, before Pictures is indexed.
    if (files.isEmpty() || !HasSelection()) return;
    Quest->Pictures[static_cast<size_t>(imageIndex_)].Bytes->SaveToFile(DiskName(files.front()));
}
