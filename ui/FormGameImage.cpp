#include "ui/FormGameImage.h"

#include "app/LangText.h"
#include "app/QtText.h"
#include "image/BitmapEx.h"
#include "ui/Handler.h"
#include "ui/Panel.h"
#include "ui/ThumbStrip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The layout, in client pixels: a strip of 510 x 208 in a lowered frame, 5 pixels of margin, the
// scroll bar below it and a 36-pixel button panel at the bottom.
constexpr int kClientWidth = 522, kMinClientWidth = 437;
constexpr int kStripHeight = 208, kScrollHeight = 17, kMargin = 5, kBottomHeight = 36;
constexpr int kClientHeight = kBottomHeight + 2 * kMargin + kScrollHeight + kStripHeight + 2;
}  // namespace

TFormGameImage::TFormGameImage(const TGameFolder& game, QWidget* parent) : QDialog(parent), Game(game) {
    setObjectName("FormGameImage");
    setWindowTitle("GameImages");
    setFont(QFont("MS Sans Serif", 8));
    setFixedHeight(kClientHeight);
    setMinimumWidth(kMinClientWidth);
    resize(kClientWidth, kClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelTop = new QWidget(this);
    PanelTop->setObjectName("PanelTop");
    auto* top = new QVBoxLayout(PanelTop);
    top->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    top->setSpacing(0);
    PanelFrame = new QFrame(PanelTop);
    PanelFrame->setObjectName("PanelFrame");
    PanelFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelFrame->setLineWidth(1);
    auto* frameLayout = new QVBoxLayout(PanelFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    PanelImage = new TPanel(PanelFrame);
    PanelImage->setObjectName("PanelImage");
    PanelImage->setAttribute(Qt::WA_OpaquePaintEvent);
    frameLayout->addWidget(PanelImage);
    LabelMessage = new QLabel(PanelFrame);
    LabelMessage->setObjectName("LabelMessage");
    LabelMessage->setWordWrap(true);
    LabelMessage->setAlignment(Qt::AlignCenter);
    LabelMessage->setMargin(kMargin);
    LabelMessage->hide();
    frameLayout->addWidget(LabelMessage);
    top->addWidget(PanelFrame, 1);
    ScrollBarImage = new QScrollBar(Qt::Horizontal, PanelTop);
    ScrollBarImage->setObjectName("ScrollBarImage");
    ScrollBarImage->setFixedHeight(kScrollHeight);
    top->addWidget(ScrollBarImage);
    layout->addWidget(PanelTop, 1);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName("PanelBottom");
    PanelBottom->setFixedHeight(kBottomHeight);
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    LabelFileName = new QLabel(PanelBottom);
    LabelFileName->setObjectName("LabelFileName");
    LabelFileName->move(16, 8);
    bottom->addStretch(1);
    auto* buttons = new QWidget(PanelBottom);
    buttons->setFixedSize(185, kBottomHeight);
    ButtonOk = new QPushButton("Ok", buttons);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setGeometry(4, 5, 81, 25);
    ButtonCancel = new QPushButton("Cancel", buttons);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setGeometry(96, 5, 81, 25);
    bottom->addWidget(buttons);
    layout->addWidget(PanelBottom);

    PanelImage->OnPaint = [this](QPainter& p) { PanelImagePaint(p); };
    PanelImage->OnMouseDown = [this](int x, int) { PanelImageMouseDown(x); };
    PanelImage->OnDblClick = [this] { PanelImageDblClick(); };
    connect(ScrollBarImage, &QScrollBar::valueChanged, this,
            Handler([this](int p) { ScrollBarImageScroll(p); }));
    OnClick(ButtonOk, this, [this] { accept(); });
    OnClick(ButtonCancel, this, [this] { reject(); });

    // The strip takes the keys first; the buttons and the scroll bar would use the arrows to move
    // the focus or to scroll.
    PanelImage->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : {static_cast<QWidget*>(PanelImage), static_cast<QWidget*>(ButtonOk),
                       static_cast<QWidget*>(ButtonCancel), static_cast<QWidget*>(ScrollBarImage)})
        w->installEventFilter(this);
}

int32_t TFormGameImage::IndexAfterKey(const QKeyEvent& event) const {
    const int32_t count = Images().Count();
    if (count == 0 || (event.modifiers() & ~Qt::KeypadModifier)) return -1;
    const int32_t page = std::max(1, ThumbWidth > 0 ? PanelImage->width() / ThumbWidth : 1);
    const int32_t at = HasSelection() ? ImageIndex : -1;  // none: any move starts at the first
    int32_t next;
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        next = at - 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = at + 1;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_PageUp:
        next = at - page;
        break;
    case Qt::Key_PageDown:
        next = at + page;
        break;
    default:
        return -1;
    }
    return std::clamp(next, 0, count - 1);
}

void TFormGameImage::keyPressEvent(QKeyEvent* event) {
    const int32_t next = IndexAfterKey(*event);
    if (next < 0) {
        QDialog::keyPressEvent(event);  // Enter takes the selected picture, Escape cancels
        return;
    }
    Handler([this, next] { SelectImage(next); })();
}

bool TFormGameImage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        IndexAfterKey(*static_cast<QKeyEvent*>(event)) >= 0) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormGameImage::SelectImage(int32_t index) {
    const int32_t count = Images().Count();
    if (count == 0) return;
    ImageIndex = std::clamp(index, 0, count - 1);
    // Scrolled just far enough that the whole slot shows.
    const int32_t left = ImageIndex * ThumbWidth, right = left + ThumbWidth, width = PanelImage->width();
    int32_t offset = ScrollOffset;
    if (left < offset) offset = left;
    if (right > offset + width) offset = right - width;
    if (offset != ScrollOffset) ScrollBarImage->setValue(offset);
    PanelImage->update();
    ShowFileName();
}

void TFormGameImage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) Handler([this] { FormShow(); })();
}

void TFormGameImage::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Handler([this] { UpdateImageStrip(); })();
}

std::optional<TGamePicture> TFormGameImage::ChoosePicture() {
    if (exec() != QDialog::Accepted) return std::nullopt;
    TGamePicture picture;
    if (!Images().Pick(ImageIndex, picture)) return std::nullopt;
    return picture;
}

TFormGameImage::~TFormGameImage() = default;

void TFormGameImage::FormShow() {
    ThumbWidth = ThumbWidthFor(PanelImage->height());
    Images().UseGame(Game);
    if (Images().Count() == 0) Images().LoadImages(ThumbWidth, PanelImage->height());
    MakeThumbnails();
    UpdateImageStrip();
    ShowFileName();
    ShowMessage();
    PanelImage->update();
    PanelImage->setFocus();
}

void TFormGameImage::ShowMessage() {
    const bool none = Images().Count() == 0;
    if (none)
        LabelMessage->setText(Images().LoadError.empty()
                                  ? LangQ(u"FormGameImage.None")
                                  : LangQ(u"FormGameImage.Message").arg(QString::fromStdString(Images().LoadError)));
    LabelMessage->setVisible(none);
    PanelImage->setVisible(!none);
}

void TFormGameImage::UpdateImageStrip() {
    ApplyStripScrollBar(*ScrollBarImage, Images().Count(), ThumbWidth, PanelImage->width());
}

void TFormGameImage::ShowFileName() {
    LabelFileName->setText(HasSelection() ? Q(Images().ImageNames.Str_Get(ImageIndex)) : QString());
    LabelFileName->adjustSize();
}

void TFormGameImage::PanelImagePaint(QPainter& painter) {
    MakeThumbnails();
    PaintThumbStrip(
        painter, PanelImage->size(), Images().Count(), [this](int32_t i) { return Thumbnail(i); }, ThumbWidth,
        ScrollOffset, ImageIndex);
}

const TBitmapEx* TFormGameImage::Thumbnail(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= thumbs_.size()) return nullptr;
    return thumbs_[static_cast<size_t>(index)].get();
}

void TFormGameImage::MakeThumbnails() {
    const TGameImageStore& store = Images();
    std::vector<const TGraphBufGR*> sources;
    for (const auto& thumb : store.ImageThumbs)
        sources.push_back(thumb.get());
    if (sources == thumbSources_) return;
    thumbs_.clear();
    for (const TGraphBufGR* source : sources) {
        auto bitmap = std::make_unique<TBitmapEx>();
        try {
            bitmap->LoadAlphaFromGBuf(*source);
        } catch (...) {
            bitmap->Clear();  // a black slot
        }
        thumbs_.push_back(std::move(bitmap));
    }
    thumbSources_ = std::move(sources);
}

void TFormGameImage::PanelImageMouseDown(int x) {
    const int32_t i = SlotAt(x, ScrollOffset, ThumbWidth);
    if (i < 0 || i >= Images().Count()) return;
    ImageIndex = i;
    PanelImage->update();
    ShowFileName();
}

void TFormGameImage::ScrollBarImageScroll(int position) {
    const int32_t p = ClampScrollOffset(position, Images().Count(), ThumbWidth, PanelImage->width());
    if (p != position) ScrollBarImage->setValue(p);
    ScrollOffset = p;
    PanelImage->update();
}
