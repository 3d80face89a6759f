#include "ui/QuestGrid.h"

#include "app/Global.h"
#include "app/LangText.h"
#include "app/QtText.h"

#include <QPainter>

namespace {

const char16_t* const kHeaderKeys[4] = {u"FormMain.ColN", u"FormMain.ColName", u"FormMain.ColFile",
                                        u"FormMain.ColConnect"};
const QColor kConnectedRow(206, 255, 206);
const QColor kPlainRow(255, 255, 255);

// Paints data cells: the row colour unless selected, then the left-aligned text.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(const TQuestList& quests, QObject* parent) : QStyledItemDelegate(parent), quests_(quests) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        if (row >= static_cast<int>(quests_.size())) {
            QStyledItemDelegate::paint(painter, option, index);  // the empty row of an empty list
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        CanvasQX canvas(*painter);
        canvas.fontColor = selected ? option.palette.color(QPalette::HighlightedText) : QColor(Qt::black);
        SaveCanvasState(canvas);
        if (selected) {
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        } else {
            painter->fillRect(option.rect, quests_[row]->Connected ? kConnectedRow : kPlainRow);
        }
        QFont font = option.font;
        font.setBold(false);
        font.setItalic(false);
        painter->setFont(font);
        DrawBoxText(canvas, option.rect, Qt::NoBrush, QColor(0, 0, 0), Qt::NoPen, QColor(0, 0, 0), 0, 1.0, -1,
                    0, false, false, W(index.data(Qt::DisplayRole).toString()), 0, 0, 0);
        RestoreCanvasState(canvas);
        painter->restore();
    }

private:
    const TQuestList& quests_;
};

// Paints the header cells: the centred text of the column's key.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);  // the toolkit's own look
        painter->restore();
        painter->save();
        // The section's own label is drawn below; clear what the style drew as text.
        CanvasQX canvas(*painter);
        SaveCanvasState(canvas);
        QFont font = this->font();
        font.setBold(false);
        painter->setFont(font);
        const WStr text =
            logicalIndex >= 0 && logicalIndex < 4 ? LangText(kHeaderKeys[logicalIndex]) : WStr();
        DrawBoxText(canvas, rect, Qt::NoBrush, QColor(0, 0, 0), Qt::NoPen, QColor(0, 0, 0), 0, 1.0, 0, 0,
                    false, false, text, 0, 0, 0);
        RestoreCanvasState(canvas);
        painter->restore();
    }
};

}  // namespace

int QuestGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

void QuestGridModel::Refresh() {
    const int rows = std::max(1, static_cast<int>(quests_.size()));
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else {
        emit dataChanged(index(0, 0), index(rows_ - 1, 3));
    }
}

QString QuestGridModel::CellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(quests_.size())) return {};
    const TQuest& q = *quests_[row];
    switch (column) {
    case 0:
        return QString::number(row + 1);
    case 1:
        return Q(q.Name);
    case 2:
        return Q(FileNameQX(q.PackagePath));
    case 3:
        return LangQ(q.Connected ? u"Yes" : u"No");
    default:
        return {};
    }
}

QVariant QuestGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return CellText(index.row(), index.column());
}

QVariant QuestGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 4) return {};
    if (role == Qt::DisplayRole) return QString();  // painted by the header itself
    if (role == Qt::ToolTipRole) return LangQ(kHeaderKeys[section]);
    return {};
}

QuestGrid::QuestGrid(const TQuestList& quests, QWidget* parent) : QTableView(parent), model_(quests) {
    setHorizontalHeader(new GridHeader(this));
    setModel(&model_);
    setItemDelegate(new CellDelegate(quests, this));
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    horizontalHeader()->setFixedHeight(kRowHeight + 1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    const int widths[4] = {23, 229, 149, 87};
    for (int c = 0; c < 4; ++c)
        setColumnWidth(c, widths[c]);
}

std::pair<int, int> QuestGrid::SelectionRows() const {
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) return {current, current};
    int top = rows.first().row(), bottom = top;
    for (const QModelIndex& i : rows) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
    }
    return {top, bottom};
}
