#pragma once
// The quest grid of the main window: a header row and one row per quest (at least one row),
// four columns, whole-row selection of a range of rows, cells painted with the framed text box.
#include "quest/QuestList.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <utility>

class QuestGridModel : public QAbstractTableModel {
public:
    explicit QuestGridModel(const TQuestList& quests) : quests_(quests) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The grid's rows changed: the number of quests or their texts.
    void Refresh();
    // The cell text of a quest row (column 0 the row number from 1).
    QString CellText(int row, int column) const;

private:
    const TQuestList& quests_;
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

private:
    QuestGridModel model_;
};
