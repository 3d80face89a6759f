#pragma once
// The quest editor: one TQuest (not owned) edited in place on two pages, the quest's description,
// logic and reward item, and its illustrations with their link texts. Ok stores the fields and
// saves the quest into its package; any other close reloads it from there.
#include "app/Dialogs.h"
#include "base/QX_Str.h"

#include "image/BitmapEx.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class TFormGameImage;
class TPanel;
class TQuest;

class TFormEdit : public QDialog {
public:
    explicit TFormEdit(QWidget* parent = nullptr);

    TQuest* Quest = nullptr;                  // set by the caller before each showing
    TFormGameImage* FormGameImage = nullptr;  // the browser that Add from game shows

    // Pictures page state.
    int32_t ThumbWidth = 0;
    int32_t ScrollOffset = 0;
    int32_t ImageIndex = 0;  // outside 0 ... count - 1: none
    bool LinksUpdating = false;

    QTabWidget* ElPageControl1;
    QWidget* TabSheetMain;
    QWidget* TabSheetImages;
    QWidget* PanelBottom;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

    QLabel* Label1;
    QLineEdit* EditFileName;
    QLabel* Label2;
    QLineEdit* EditQuestName;
    QPushButton* ButtonLoadQuest;
    QPushButton* ButtonExtractQuest;
    QLabel* LabelLoadQuest;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QLineEdit* EditItemName;
    QLabel* Label4;
    QLineEdit* EditItemText;
    QLabel* Label5;
    QComboBox* ComboBoxItemOwner;
    QLabel* Label6;
    QComboBox* ComboBoxItemCost;
    QLabel* Label7;
    QLineEdit* ComboBoxItemSize;  // a single-line edit, whatever its name says
    QPushButton* ButtonLoadImage;
    QPushButton* ButtonExtractImage;
    QPushButton* ButtonDeleteImage;
    TPanel* PanelItemImage;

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

    // Gives the controls their texts from the language table.
    void SetTexts();
    // Shows the window modally for quest; returns when it has closed (and saved or reloaded).
    int EditQuest(TQuest& quest);

    // Handlers, callable by tests.
    void FormShow();
    void FormHide();
    void ButtonLoadQuestClick();
    void ButtonExtractQuestClick();
    void ButtonLoadImageClick();
    void ButtonExtractImageClick();
    void ButtonDeleteImageClick();
    void PanelItemImagePaint(QPainter& painter);

    void PanelImagePaint(QPainter& painter);
    void PanelImageMouseDown(int x);
    void ScrollBarImageScroll(int position);
    void ImageEditChange();
    void ButtonImageAddClick();
    void ButtonImageAddFromGameClick();
    void ButtonImageDeleteClick();
    void ButtonImageLeftClick();
    void ButtonImageRightClick();
    void ButtonImageSaveClick();

    void ShowImageLinks();
    void UpdateImageStrip();
    void ShowSelectedImage();
    // Makes the thumbnail of every picture that has none (an undecodable one gets an empty one).
    void MakeMissingThumbnails();
    int32_t PictureCount() const;
    bool HasSelection() const { return ImageIndex >= 0 && ImageIndex < PictureCount(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Escape does not close the editor: closing other than by Ok drops every change.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The remembered-folder file dialog: starts in the folder stored under valueName, keeps the
    // quest folder current whatever the user does, and stores the chosen file's folder. The
    // chosen files, or none when cancelled.
    QStringList ChooseFiles(FileDialogRequest request, WView valueName);
    void ShowError(WView key);
    void UpdateQuestState();
    void UpdateItemImageState();
    void PlaceImagesPage();
    void MovePicture(int32_t delta);
    void SetLinksText(const QString& text);

    bool showing_ = false;
    // The item picture as drawn, made when ItemImage2 changes rather than at every paint.
    TBitmapEx itemBitmap_;
};
