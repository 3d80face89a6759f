#pragma once
// The quest grid of the main window: a header row and one row per quest (at least one row),
// five columns (the number in the list, name, file, connected, the number in the connection list),
// whole-row selection of a range of rows, cells painted with the framed text box. A filter text may
// keep only some quests and a column may order the rows; each row still shows its quest's own
// numbers.
#include "quest/QuestList.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <unordered_map>
#include <utility>
#include <vector>

class QuestGridModel : public QAbstractTableModel {
public:
    explicit QuestGridModel(const TQuestList& quests) : quests_(quests) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    static constexpr int kColumns = 5;
    static constexpr int kNumberColumn = 4;  // the number in the connection list
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The grid's rows changed: the number of quests or their texts, or the filter.
    void Refresh();
    // The cell text of a quest row (column 0 the quest's number in the list, from 1).
    QString CellText(int row, int column) const;
    // The numbers of the connection list by quest, for the number column; takes effect at once
    // for the cells, at the next Refresh for the order.
    void SetNumbers(std::unordered_map<const TQuest*, WStr> numbers) { numbers_ = std::move(numbers); }

    // The quests that share their Id with another listed quest, with the text that says which
    // files; their name cells are marked and the text is their rows' tooltip.
    void SetDuplicates(std::unordered_map<const TQuest*, QString> tips) { duplicates_ = std::move(tips); }
    // The duplicate text of the quest a row shows; empty when its Id is its own.
    QString DuplicateTip(int row) const;

    // The column the rows are ordered by (-1: the list's own order) and the direction; takes effect
    // at the next Refresh. Ties keep the list's order.
    void SetSort(int column, Qt::SortOrder order);
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }

    // The filter text (see FilterQuests); takes effect at the next Refresh.
    void SetFilter(const QString& text) { filter_ = text; }
    const QString& Filter() const { return filter_; }
    // The index in the quest list of the quest a row shows; -1 for a row without one.
    int QuestIndex(int row) const;
    // The row that shows the quest at an index of the list; -1 when the filter hides it.
    int RowOf(int questIndex) const;
    // The number of quests the rows show.
    int ShownCount() const;
    // True when the filter keeps only some quests.
    bool Filtered() const { return !filter_.trimmed().isEmpty(); }

private:
    // True when rows are the list itself: no filter and no order of its own.
    bool Direct() const { return !Filtered() && sortColumn_ < 0; }
    WStr NumberOf(const TQuest& quest) const;

    const TQuestList& quests_;
    QString filter_;
    std::vector<int> shown_;  // quest indexes, one per row
    std::vector<int> rowOf_;  // by quest index: its row, -1 when hidden
    std::unordered_map<const TQuest*, WStr> numbers_;
    std::unordered_map<const TQuest*, QString> duplicates_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int rows_ = 1;
};

class QuestGrid : public QTableView {
public:
    explicit QuestGrid(const TQuestList& quests, QWidget* parent = nullptr);
    QuestGridModel& Model() { return model_; }
    // The top and bottom rows of the selection (the current row when nothing is selected).
    std::pair<int, int> SelectionRows() const;
    int SelectionTop() const { return SelectionRows().first; }
    int SelectionBottom() const { return SelectionRows().second; }

    static constexpr int kRowHeight = 18;
    static constexpr int kMinNameWidth = 229;

    // A cell's text as the grid shows it: cut with "…" where the column is too narrow.
    QString ShownText(const QModelIndex& index) const;
    // Shows the model's order in the header (the indicator on its column; none for the list's order).
    void ShowSort();
    // Gives the name column the width the other columns leave in the grid (at least its own).
    void FitNameColumn();

protected:
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    QuestGridModel model_;
    bool fitting_ = false;
};
