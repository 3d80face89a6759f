#pragma once
// The game picture browser: the game's own pictures (the store GameImages()) as a strip of
// thumbnails sorted by name; the user picks one for a quest.
#include "quest/GameImageStore.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollBar;
class TBitmapEx;
class TPanel;

class TFormGameImage : public QDialog {
public:
    // The browser of the game folder's pictures.
    explicit TFormGameImage(const TGameFolder& game, QWidget* parent = nullptr);
    ~TFormGameImage() override;
    TGameFolder Game;

    int32_t ThumbWidth = 0;
    int32_t ScrollOffset = 0;
    int32_t ImageIndex = 0;  // outside 0 ... count - 1: none

    QWidget* PanelBottom;
    QLabel* LabelFileName;
    // Shown over the strip when the game's pictures cannot be read (with the cause) or there are none.
    QLabel* LabelMessage;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QWidget* PanelTop;
    QFrame* PanelFrame;
    TPanel* PanelImage;
    QScrollBar* ScrollBarImage;

    // The pictures shown: the process's store, given the browser's game folder when it shows.
    static TGameImageStore& Images() { return GameImages(); }
    // The thumbnail shown for the picture at index; null when there is none.
    const TBitmapEx* Thumbnail(int32_t index) const;
    // True when ImageIndex names one of the pictures.
    bool HasSelection() const { return ImageIndex >= 0 && ImageIndex < Images().Count(); }

    // Shows the browser modally; the picture chosen with Ok, or none when it was cancelled or
    // nothing was selected.
    std::optional<TGamePicture> ChoosePicture();

    void FormShow();
    void UpdateImageStrip();
    void PanelImagePaint(QPainter& painter);
    void PanelImageMouseDown(int x);
    void PanelImageDblClick() { accept(); }
    void ScrollBarImageScroll(int position);
    // Selects the picture at index (clamped to the pictures) and scrolls it into view.
    void SelectImage(int32_t index);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Arrows, Home/End and Page Up/Down move the selection wherever the focus is in the window;
    // Enter and Escape are the dialog's (Ok, Cancel).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFileName();
    void ShowMessage();
    // The selection after a plain moving key (an arrow, Home/End, Page Up/Down), or -1 for any
    // other key or when there are no pictures.
    int32_t IndexAfterKey(const QKeyEvent& event) const;
    // Makes the drawable thumbnails of the store's pictures when they are not those of its last load.
    void MakeThumbnails();

    std::vector<std::unique_ptr<TBitmapEx>> thumbs_;  // parallel to the store's pictures
    std::vector<const TGraphBufGR*> thumbSources_;    // the decoded thumbnails they were made from
};
