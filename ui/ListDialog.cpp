/*
 * Builds the shared frame of the small list windows: a word-wrapped intro label, a read-only table
 * and a button row under it. A subclass constructs it with its column headers, adds its command
 * buttons with AddCommand and its close button with AddClose, then fills the table with ShowRows
 * and reads the choice back with SelectedRow. The button row starts with a single stretch.
 * commands_ counts the command buttons, so each new command is inserted before that stretch while
 * the close button is appended after it.
 */
#include "ui/ListDialog.h"

#include "ui/Handler.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TListDialog::TListDialog(const char* objectName, const QString& caption, const char* gridName,
                         const QStringList& headers, QWidget* parent)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(QFont("MS Sans Serif", 8));  // as the other windows
    auto* layout = new QVBoxLayout(this);
    LabelIntro = new QLabel(this);
    LabelIntro->setObjectName("LabelIntro");
    LabelIntro->setWordWrap(true);
    layout->addWidget(LabelIntro);

    // The table starts with no rows and one column per header; ShowRows sets the row count later.
    Grid = new QTableWidget(0, static_cast<int>(headers.size()), this);
    Grid->setObjectName(gridName);
    Grid->setHorizontalHeaderLabels(headers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setTabKeyNavigation(false);  // Tab moves on to the buttons
    Grid->setWordWrap(false);
    Grid->verticalHeader()->hide();
    // Stretch factor 1 gives the table all the height the intro and the buttons leave.
    layout->addWidget(Grid, 1);

    buttons_ = new QHBoxLayout;
    // This stretch splits the row: commands go before it and the close button after it, so the
    // stretch pushes close to the right end.
    buttons_->addStretch(1);
    layout->addLayout(buttons_);
}

QPushButton* TListDialog::AddCommand(const char* objectName, const QString& text,
                                     std::function<void()> click) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    // Without auto-default, a button does not become the default button when it takes the focus,
    // so Enter does not press it.
    button->setAutoDefault(false);
    // Inserting at commands_ and then counting puts the button after the earlier commands and
    // before the stretch; with two commands already added, the third goes to index 2.
    buttons_->insertWidget(commands_++, button);
    OnClick(button, this, std::move(click));
    return button;
}

QPushButton* TListDialog::AddClose(const char* objectName, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    buttons_->addWidget(button);
    OnClick(button, this, [this] { accept(); });
    return button;
}

void TListDialog::ShowRows(const std::vector<std::vector<Cell>>& rows, const QString& none,
                           const QString& intro) {
    // With no rows the label shows none, otherwise intro.
    LabelIntro->setText(rows.empty() ? none : intro);
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(rows[r][c].text);
            item->setToolTip(rows[r][c].tip);
            // The table takes ownership of the item and replaces any item already in that cell.
            Grid->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    if (!rows.empty()) Grid->selectRow(0);
}

void TListDialog::WrapLongTexts() {
    Grid->setWordWrap(true);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

int TListDialog::SelectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
    if (ranges.isEmpty()) return -1;
    // With single selection there is at most one range; its top row is checked against the row
    // count, so a stale range yields -1.
    const int row = ranges.first().topRow();
    return row >= 0 && row < Grid->rowCount() ? row : -1;
}
