#pragma once
// The frame of the small list windows (FormLost, FormBackups): an intro line over a read-only table
// of whole rows (one selected at a time, no editing, no row numbers, one line a cell unless the
// window wraps them), the window's
// command buttons on the left and its closing button on the right. The window sets the column
// widths, adds its buttons and fills the rows.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

class TListDialog : public QDialog {
protected:
    TListDialog(const char* objectName, const QString& caption, const char* gridName,
                const QStringList& headers, QWidget* parent);

    // A command button, to the right of those added before; click runs as a handler (OnClick).
    QPushButton* AddCommand(const char* objectName, const QString& text, std::function<void()> click);
    // The closing button at the right end; it accepts the window.
    QPushButton* AddClose(const char* objectName, const QString& text);

    struct Cell {
        QString text;
        QString tip;  // the cell's tooltip
    };
    // Shows the rows and the intro (none or intro, as there are rows), and selects the first row.
    void ShowRows(const std::vector<std::vector<Cell>>& rows, const QString& none, const QString& intro);
    // The selected row, or -1.
    int SelectedRow() const;
    // Cells wrap their text at word boundaries and each row is as high as its tallest cell, so that a
    // long text (a reason) shows whole in a column of any width; a word wider than its column is
    // still cut.
    void WrapLongTexts();

    QLabel* LabelIntro;
    QTableWidget* Grid;

private:
    QHBoxLayout* buttons_;
    int commands_ = 0;
};
