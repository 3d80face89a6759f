#pragma once
// The quest editor's pictures page: the quest's illustrations as a strip of thumbnails, the link
// text of the selected one, and the commands to add (from files or from the game), delete, move
// and save pictures. It edits the quest shown in place.
#include "ui/ThumbStrip.h"

#include <QWidget>
#include <cstdint>

class QFrame;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class TBitmapEx;
class TFormGameImage;
class TPanel;
class TQuest;

class TEditPicturesPage : public QWidget {
public:
    explicit TEditPicturesPage(QWidget* parent = nullptr);

    // Gives the controls their texts from the language table.
    void SetTexts();
    // The browser that "Add from game" shows; none: the command does nothing.
    void SetGameImageBrowser(TFormGameImage* browser) { FormGameImage = browser; }
    TFormGameImage* GameImageBrowser() const { return FormGameImage; }

    // Lays the controls out for the page's size: the strip keeps its height, the link editor
    // takes the rest.
    void Place();
    // Sets the scroll range for the number of pictures and the strip's width.
    void UpdateImageStrip();
    // Shows quest's pictures from the start with the first one selected; a null quest leaves the
    // page as it is.
    void ShowQuest(TQuest* quest);
    // Selects the picture at index (outside 0 ... count - 1: none), shows its links and scrolls it
    // into view.
    void SelectImage(int32_t index);
    // Where the keyboard starts on the page: the link text of the selected picture, or the Add
    // button when there is no picture to link.
    QWidget* FirstField() const;

    // The strip's state: the selected picture (outside 0 ... count - 1: none), the width of one
    // slot and the scroll position in pixels.
    int32_t ImageIndex() const { return imageIndex_; }
    int32_t ThumbWidth() const { return thumbWidth_; }
    int32_t ScrollOffset() const { return scrollOffset_; }
    // The thumbnail of the picture at index; null until the strip made it (when it is painted).
    const TBitmapEx* Thumbnail(int32_t index) const;

private:
    void PanelImagePaint(QPainter& painter);
    void PanelImageMouseDown(int x);
    // Left and Right select the neighbour, Home and End the first and last picture, Ctrl+Left and
    // Ctrl+Right move the selected picture, Delete deletes it (after asking).
    bool PanelImageKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ScrollBarImageScroll(int position);
    void ImageEditChange();
    void ButtonImageAddClick();
    void ButtonImageAddFromGameClick();
    void ButtonImageDeleteClick();
    void ButtonImageSaveClick();
    void MovePicture(int32_t delta);

    void ShowImageLinks();
    void ShowSelectedImage();
    void SetLinksText(const QString& text);
    // Makes the thumbnail of every picture that has none (an undecodable one gets an empty one) and
    // drops those of pictures no longer in the quest.
    void MakeMissingThumbnails();
    int32_t PictureCount() const;
    bool HasSelection() const { return imageIndex_ >= 0 && imageIndex_ < PictureCount(); }

    TQuest* Quest = nullptr;
    TFormGameImage* FormGameImage = nullptr;
    int32_t thumbWidth_ = 0;
    int32_t scrollOffset_ = 0;
    int32_t imageIndex_ = 0;
    bool linksUpdating_ = false;
    TThumbCache thumbs_;

    QWidget* PanelImageButtons;
    QPushButton* ButtonImageAdd;
    QPushButton* ButtonImageAddFromGame;
    QPushButton* ButtonImageDelete;
    QPushButton* ButtonImageSave;
    QPushButton* ButtonImageLeft;
    QPushButton* ButtonImageRight;
    QFrame* PanelImageFrame;
    TPanel* PanelImage;
    QScrollBar* ScrollBarImage;
    QFrame* PanelEditFrame;
    QPlainTextEdit* ImageEdit;
};
