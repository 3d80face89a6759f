#pragma once
// The quest editor's main page: the package's file name, the quest's name, its logic, and the
// reward item with its picture. It edits the quest shown in place; the fields reach the quest only
// through StoreFields, which the editor calls on Ok.
#include "image/BitmapEx.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class TPanel;
class TQuest;

class TEditMainPage : public QWidget {
public:
    explicit TEditMainPage(QWidget* parent = nullptr);

    // Gives the controls their texts from the language table.
    void SetTexts();
    // Shows quest's fields, logic state and item picture; a null quest leaves the page as it is.
    void ShowQuest(TQuest* quest);
    // Where the keyboard starts on the page: the file name of a new quest, else the description.
    QWidget* FirstField() const;
    // Stores the fields into quest as Ok does: the item texts trimmed, the size as its digits, and
    // for a quest without a package the typed file name with ".pkg".
    void StoreFields(TQuest& quest) const;
    // True when a field differs from what ShowQuest put there.
    bool FieldsChanged() const { return FieldValues() != shownFields_; }
    // Shows, in a message box of owner, why the typed texts cannot be kept (naming the field);
    // true when it did, and Ok must leave the window open.
    bool RefuseTexts(QWidget* owner) const;

private:
    // Moves the rows of the item box below its frame line (see SetTexts).
    void KeepItemRowsBelowFrame();
    int ItemRowsShift_ = 0;
    void ButtonLoadQuestClick();
    void ButtonExtractQuestClick();
    void ButtonLoadImageClick();
    void ButtonExtractImageClick();
    void ButtonDeleteImageClick();
    void PanelItemImagePaint(QPainter& painter);
    void UpdateQuestState();
    void UpdateItemImageState();
    QStringList FieldValues() const;

    TQuest* Quest = nullptr;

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

    // The item picture as drawn, made when ItemImage2 changes rather than at every paint.
    TBitmapEx itemBitmap_;
    QStringList shownFields_;  // the fields as ShowQuest set them
};
