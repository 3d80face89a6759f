#pragma once
// The game picture browser: the game's own pictures (the store GameImages()) as a strip of
// thumbnails sorted by name; the user picks one for a quest.
#include "quest/GameImageStore.h"

#include <QDialog>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class TPanel;

class TFormGameImage : public QDialog {
public:
    // The browser of the game folder's pictures.
    explicit TFormGameImage(const TGameFolder& game, QWidget* parent = nullptr);
    TGameFolder Game;

    int32_t ThumbWidth = 0;
    int32_t ScrollOffset = 0;
    int32_t ImageIndex = 0;  // outside 0 ... count - 1: none

    QWidget* PanelBottom;
    QLabel* LabelFileName;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QWidget* PanelTop;
    QFrame* PanelFrame;
    TPanel* PanelImage;
    QScrollBar* ScrollBarImage;

    // The pictures shown: the process's store, given the browser's game folder when it shows.
    static TGameImageStore& Images() { return GameImages(); }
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

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowFileName();
};
