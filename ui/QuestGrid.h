#pragma once
// The quest grid of the main window: a header row and one row per quest (at least one row),
// four columns, whole-row selection of a range of rows, cells painted with the framed text box.
// A filter text may keep only some quests; each row still shows its quest's own number.
#include "quest/QuestList.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <utility>
#include <vector>

class QuestGridModel : public QAbstractTableModel {
public:
    explicit QuestGridModel(const TQuestList& quests) : quests_(quests) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The grid's rows changed: the number of quests or their texts, or the filter.
    void Refresh();
    // The cell text of a quest row (column 0 the quest's number in the list, from 1).
    QString CellText(int row, int column) const;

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
    const TQuestList& quests_;
    QString filter_;
    std::vector<int> shown_;  // quest indexes, one per row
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
