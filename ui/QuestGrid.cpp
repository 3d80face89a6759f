/*
 * Shows the main window's quest list in a table view. QuestGridModel maps rows to quest indexes,
 * QuestGrid sets up the view and sizes the columns, and two local classes paint the cells and the
 * header. The model keeps shown_ (quest indexes in row order) and rowOf_ (their inverse), and only
 * Refresh rebuilds them after SetFilter or SetSort. With neither a filter nor a sort, rows map
 * straight to list indexes and those vectors are not consulted. CellDelegate asks the grid for the
 * cut text, so the painted text and the tooltip agree.
 */
#include "ui/QuestGrid.h"

#include "app/Global.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "app/QuestFilter.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

// Language keys of the column titles, indexed by column; GridHeader paints them and headerData
// builds the tooltips from them.
const char16_t* const kHeaderKeys[QuestGridModel::kColumns] = {u"FormMain.ColN", u"FormMain.ColName",
                                                               u"FormMain.ColFile", u"FormMain.ColConnect",
                                                               u"LiveList.ColNumber"};
const QColor kConnectedRow(206, 255, 206);
const QColor kPlainRow(255, 255, 255);
const QColor kDuplicateName(255, 226, 160);  // a quest whose Id another listed file has too

// Paints data cells: the row colour unless selected, then the left-aligned text.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(const QuestGridModel& model, const TQuestList& quests, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), quests_(quests) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // QuestIndex goes through the filter and the order, so colours and texts come from the
        // quest the row shows, not from the list at that position.
        const int quest = model_.QuestIndex(index.row());
        if (quest < 0) {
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
            // Only the name column takes the duplicate colour; the other cells of that row keep
            // the connected or plain colour.
            const bool duplicate = index.column() == 1 && !model_.DuplicateTip(index.row()).isEmpty();
            painter->fillRect(option.rect, duplicate                   ? kDuplicateName
                                           : quests_[quest]->Connected ? kConnectedRow
                                                                       : kPlainRow);
        }
        // Bold and italic are cleared as in ShownText, so the drawn text fits the width that
        // ShownText cut it to.
        QFont font = option.font;
        font.setBold(false);
        font.setItalic(false);
        painter->setFont(font);
        const auto* grid = dynamic_cast<const QuestGrid*>(option.widget);
        // Outside a QuestGrid there is no column width to cut to, so the full display text is
        // drawn.
        const QString text = grid ? grid->ShownText(index) : index.data(Qt::DisplayRole).toString();
        DrawBoxText(canvas, option.rect, Qt::NoBrush, QColor(0, 0, 0), Qt::NoPen, QColor(0, 0, 0), 0, 1.0, -1,
                    0, false, false, W(text), 0, 0, 0);
        RestoreCanvasState(canvas);
        painter->restore();
        // Drawn after the restore, so the outline lies on top of the filled background and the
        // text.
        PaintCurrentRowFrame(painter, option, index);
    }

    // A cell cut short shows its whole text as a tooltip; a quest whose Id another file has too
    // says which files.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const auto* grid = dynamic_cast<const QuestGrid*>(view);
        if (!grid || !event || event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Trimmed as in ShownText, so a cell that is not cut compares equal and adds no tooltip
        // line.
        const QString whole = index.data(Qt::DisplayRole).toString().trimmed();
        QStringList tip;
        if (grid->ShownText(index) != whole) tip << whole;
        if (const QString duplicate = model_.DuplicateTip(index.row()); !duplicate.isEmpty())
            tip << duplicate;
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip.join(QLatin1Char('\n')), view->viewport(),
                               option.rect);
        } else {
            QToolTip::hideText();
        }
        // Both branches report the event as handled, so the base delegate shows no tooltip of its
        // own.
        return true;
    }

private:
    // While the grid has the focus, its current row is outlined with a dotted line, so that the
    // keyboard user sees which row Enter, Space and Delete act on.
    static void PaintCurrentRowFrame(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // QuestGrid repaints the viewport on focus changes and on currentChanged, so the outline
        // appears, disappears and moves with the current row.
        if (!view || !view->hasFocus() || view->currentIndex().row() != index.row()) return;
        painter->save();
        QPen pen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                       : QColor(Qt::black));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        const QRect r = option.rect;
        painter->drawLine(r.left(), r.top(), r.right(), r.top());
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        // Vertical edges are drawn only at the first and last column, so the cells of a row
        // together form one rectangle.
        if (index.column() == 0) painter->drawLine(r.left(), r.top(), r.left(), r.bottom());
        if (index.column() == index.model()->columnCount() - 1)
            painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter->restore();
    }

    const QuestGridModel& model_;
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
        // Sections outside the key table get an empty label instead of an out-of-range lookup.
        const WStr text = logicalIndex >= 0 && logicalIndex < QuestGridModel::kColumns
                              ? LangText(kHeaderKeys[logicalIndex])
                              : WStr();
        DrawBoxText(canvas, rect, Qt::NoBrush, QColor(0, 0, 0), Qt::NoPen, QColor(0, 0, 0), 0, 1.0, 0, 0,
                    false, false, text, 0, 0, 0);
        RestoreCanvasState(canvas);
        painter->restore();
    }
};

}  // namespace

int QuestGridModel::rowCount(const QModelIndex& parent) const {
    // A table model has no child rows; rows_ is at least 1, so an empty list still shows one blank
    // row.
    return parent.isValid() ? 0 : rows_;
}

namespace {

// A connection number as a number; texts that are none come after every number, by their text.
bool numberLess(const WStr& a, const WStr& b) {
    bool aNumber = false, bNumber = false;
    // toLongLong sets each flag only when the whole text parses. For "12" against "abc", only
    // aNumber is true, so "12" sorts first.
    const qlonglong x = Q(a).toLongLong(&aNumber), y = Q(b).toLongLong(&bNumber);
    if (aNumber != bNumber) return aNumber;
    // Two numbers compare by value (9 before 10), two other texts by text.
    return aNumber ? x < y : a < b;
}

}  // namespace

void QuestGridModel::SetSort(int column, Qt::SortOrder order) {
    // Any column outside 0 ... kColumns - 1 falls back to the list's own order.
    sortColumn_ = column >= 0 && column < kColumns ? column : -1;
    sortOrder_ = order;
}

WStr QuestGridModel::NumberOf(const TQuest& quest) const {
    const auto it = numbers_.find(&quest);
    // Quests missing from numbers_ get an empty text, which Refresh keeps below the numbered
    // quests.
    return it == numbers_.end() ? WStr() : it->second;
}

void QuestGridModel::Refresh() {
    // The stable sort below keeps the order that FilterQuests returns wherever two quests tie.
    shown_ = FilterQuests(quests_, filter_);
    if (sortColumn_ >= 0) {
        const auto quest = [this](int i) -> const TQuest& { return *quests_[static_cast<size_t>(i)]; };
        // a before b in ascending order; ties keep the list's order (a stable sort).
        const auto ascending = [&](int a, int b) {
            const TQuest &x = quest(a), &y = quest(b);
            switch (sortColumn_) {
            case 1:
                return Q(x.Name).compare(Q(y.Name), Qt::CaseInsensitive) < 0;
            case 2:
                return QuestSortKey(FileNameQX(x.PackagePath)) < QuestSortKey(FileNameQX(y.PackagePath));
            case 3:
                // bool orders false before true, so ascending order puts the unconnected quests
                // first.
                return x.Connected < y.Connected;
            case kNumberColumn:
                return numberLess(NumberOf(x), NumberOf(y));
            default:
                // Column 0 shows the list position, so comparing indexes orders by it.
                return a < b;
            }
        };
        const bool down = sortOrder_ == Qt::DescendingOrder;
        std::stable_sort(shown_.begin(), shown_.end(), [&](int a, int b) {
            // Quests without a number stay below the numbered ones either way.
            if (sortColumn_ == kNumberColumn) {
                const bool aNone = NumberOf(quest(a)).empty(), bNone = NumberOf(quest(b)).empty();
                // This is checked before the direction is applied, so numbered quests stay first
                // in descending order too: "3", "", "1" descending give 3, 1, then the empty one.
                if (aNone != bNone) return bNone;
            }
            // Swapping the arguments keeps the comparison a strict ordering, so equal quests still
            // compare equal and keep their order.
            return down ? ascending(b, a) : ascending(a, b);
        });
    }
    // Rebuilt at the list's current size; quests that the filter hides stay -1.
    rowOf_.assign(quests_.size(), -1);
    for (size_t r = 0; r < shown_.size(); ++r)
        rowOf_[static_cast<size_t>(shown_[r])] = static_cast<int>(r);
    // At least one row, so an empty or fully filtered list still shows one blank row, whose
    // QuestIndex is -1.
    const int rows = std::max(1, static_cast<int>(shown_.size()));
    // A new row count needs a model reset for the view; with the same count, marking every cell
    // changed is enough to repaint texts and colours.
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else {
        emit dataChanged(index(0, 0), index(rows_ - 1, kColumns - 1));
    }
}

int QuestGridModel::QuestIndex(int row) const {
    const int count = static_cast<int>(quests_.size());
    if (Direct()) return row >= 0 && row < count ? row : -1;  // the list itself, as it is now
    // Between a change of the list and the next Refresh a row may name a quest that is gone.
    if (row < 0 || row >= static_cast<int>(shown_.size())) return -1;
    const int i = shown_[static_cast<size_t>(row)];
    // An index past the list's current size names a quest removed since the last Refresh.
    return i < count ? i : -1;
}

int QuestGridModel::RowOf(int questIndex) const {
    // Outside Direct mode the answer comes from rowOf_, so it reflects the last Refresh.
    if (Direct()) return questIndex >= 0 && questIndex < static_cast<int>(quests_.size()) ? questIndex : -1;
    return questIndex >= 0 && questIndex < static_cast<int>(rowOf_.size())
               ? rowOf_[static_cast<size_t>(questIndex)]
               : -1;
}

int QuestGridModel::ShownCount() const {
    // Without a filter every quest is shown, so the list size is used.
    return Filtered() ? static_cast<int>(shown_.size()) : static_cast<int>(quests_.size());
}

QString QuestGridModel::CellText(int row, int column) const {
    const int i = QuestIndex(row);
    if (i < 0) return {};
    const TQuest& q = *quests_[static_cast<size_t>(i)];
    switch (column) {
    case 0:
        // The list position counts from 1 whatever the row is; quest index 4 shows 5 even when
        // sorted to row 0.
        return QString::number(i + 1);
    case 1:
        return Q(q.Name);
    case 2:
        return Q(FileNameQX(q.PackagePath));
    case 3:
        return LangQ(q.Connected ? u"Yes" : u"No");
    case kNumberColumn:
        return Q(NumberOf(q));
    default:
        return {};
    }
}

QString QuestGridModel::DuplicateTip(int row) const {
    const int i = QuestIndex(row);
    if (i < 0) return {};
    const auto found = duplicates_.find(quests_[static_cast<size_t>(i)].get());
    return found == duplicates_.end() ? QString() : found->second;
}

QVariant QuestGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return CellText(index.row(), index.column());
}

QVariant QuestGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    if (role == Qt::DisplayRole) return QString();  // painted by the header itself
    // The number column has its own tooltip key; every tooltip ends with the sort hint.
    if (role == Qt::ToolTipRole)
        return (section == kNumberColumn ? LangQ(u"LiveList.ColNumberTip") : LangQ(kHeaderKeys[section])) +
               "\n" + LangQ(u"LiveList.SortTip");
    return {};
}

QuestGrid::QuestGrid(const TQuestList& quests, QWidget* parent) : QTableView(parent), model_(quests) {
    // GridHeader paints the labels, since headerData gives an empty display text.
    setHorizontalHeader(new GridHeader(this));
    setModel(&model_);
    // The delegate keeps references to model_ and quests, which must outlive it; the grid is its
    // parent.
    setItemDelegate(new CellDelegate(model_, quests, this));
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Contiguous selection lets the user select a range of rows, which SelectionRows reports as
    // its top and bottom.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The minimum section size is set as well, so that kRowHeight is an allowed size for the fixed
    // rows.
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    horizontalHeader()->setFixedHeight(kRowHeight + 1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // A click on a header orders the rows (the main window decides how, see TFormMain::SortGrid).
    horizontalHeader()->setSectionsClickable(true);
    // These are starting widths. The name column's 229 equals kMinNameWidth, and FitNameColumn
    // replaces it once the viewport has a size.
    const int widths[QuestGridModel::kColumns] = {23, 229, 149, 87, 60};
    for (int c = 0; c < QuestGridModel::kColumns; ++c)
        setColumnWidth(c, widths[c]);
    // The name column takes whatever width the others leave, also after the user resized them.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        // Column 1 is skipped because FitNameColumn resizes that column itself, which emits this
        // signal again.
        if (section != 1) FitNameColumn();
    });
}

QString QuestGrid::ShownText(const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString().trimmed();
    QFont plain = font();
    plain.setBold(false);
    plain.setItalic(false);
    // The text box leaves a pixel on each side, and the grid line takes one more.
    const int room = columnWidth(index.column()) - 3;
    // A column narrower than 3 pixels gives a negative room, which is clamped to 0 before the text
    // is cut.
    return QFontMetrics(plain).elidedText(text, Qt::ElideRight, std::max(room, 0));
}

void QuestGrid::ShowSort() {
    // The indicator is shown only while the model has a sort column.
    horizontalHeader()->setSortIndicatorShown(model_.SortColumn() >= 0);
    if (model_.SortColumn() >= 0)
        horizontalHeader()->setSortIndicator(model_.SortColumn(), model_.SortOrder());
}

void QuestGrid::FitNameColumn() {
    // fitting_ makes a call nested inside the setColumnWidth below return at once, such as one
    // from a viewport resize that it causes.
    if (fitting_) return;
    fitting_ = true;
    const int others =
        columnWidth(0) + columnWidth(2) + columnWidth(3) + columnWidth(QuestGridModel::kNumberColumn);
    // A 700-pixel viewport with the starting widths 23 + 149 + 87 + 60 = 319 gives 381. Below 548
    // pixels the name column stays at 229 and the grid scrolls.
    setColumnWidth(1, std::max(kMinNameWidth, viewport()->width() - others));
    fitting_ = false;
}

bool QuestGrid::viewportEvent(QEvent* event) {
    // Resizes of the viewport are used rather than of the widget, since the viewport width is what
    // the columns fill.
    if (event->type() == QEvent::Resize) FitNameColumn();
    return QTableView::viewportEvent(event);
}

void QuestGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // The repaint makes the current row's dotted outline appear or vanish with the focus.
    viewport()->update();
}

void QuestGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void QuestGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    viewport()->update();  // the outline of the current row moves with it
}

std::pair<int, int> QuestGrid::SelectionRows() const {
    // Without a current index, row 0 is the fallback.
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) return {current, current};
    // selectedRows is not assumed to be in row order, so the range comes from scanning for the
    // smallest and largest row.
    int top = rows.first().row(), bottom = top;
    for (const QModelIndex& i : rows) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
    }
    return {top, bottom};
}
