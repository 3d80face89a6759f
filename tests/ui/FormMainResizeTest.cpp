// The main window at other sizes: the grid and its name column take the room, the window is never
// smaller than its layout, long texts are cut with "…" and shown whole as tooltips.
#include "MainWindowFixture.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

namespace {

using MainResize = MainWindowTest;

// True when the widget lies wholly inside the window's client area.
bool inside(const QWidget* window, const QWidget* w) {
    // Maps the widget's origin into window coordinates and tests its whole rectangle, so a button
    // pushed partly past the right or bottom edge fails.
    return window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
}

}  // namespace

TEST_F(MainResize, TheNameColumnTakesTheRoomAndTheWindowKeepsItsLayoutsSize) {
    SaveQuest(game, u"a.pkg", u"A");
    TFormMain& f = Open(true);
    QuestGrid* grid = f.DGQuest;
    // Sums every column but the name column, which is what the name column must leave room for.
    auto others = [&] {
        return grid->columnWidth(0) + grid->columnWidth(2) + grid->columnWidth(3) + grid->columnWidth(4);
    };
    struct Case {
        QSize asked;
    } cases[] = {{{1200, 800}}, {{619, 459}}, {{420, 260}}, {{250, 150}}};
    for (const Case& c : cases) {
        f.resize(c.asked);
        // Processing events lets the layout and the columns settle before anything is measured.
        QCoreApplication::processEvents();
        // Even when asked for 250 by 150, the window stays at least as large as its layout's
        // minimum.
        EXPECT_GE(f.width(), f.minimumSizeHint().width());
        EXPECT_GE(f.height(), f.minimumSizeHint().height());
        // The name column fills what the others leave, but not below 229: a 1000-wide viewport
        // with 400 taken gives 600, while 500 with 400 taken gives 229.
        EXPECT_EQ(grid->columnWidth(1), std::max(229, grid->viewport()->width() - others()))
            << c.asked.width();
        for (QWidget* w : std::initializer_list<QWidget*>{f.ButtonConnect, f.ButtonDisconnect, f.ButtonNew,
                                                          f.ButtonDelete, f.ButtonEdit, f.EditFilter})
            EXPECT_TRUE(inside(&f, w)) << w->objectName().toStdString() << " at " << c.asked.width();
        EXPECT_GE(grid->viewport()->height(), 2 * QuestGrid::kRowHeight) << "two rows at least";
    }
    f.resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_GT(grid->columnWidth(1), 800);
    grid->horizontalHeader()->resizeSection(2, 300);  // the user widens the file column
    EXPECT_EQ(grid->columnWidth(2), 300);
    // The remainder rule still holds after the user resizes another column.
    EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - others()) << "the name column gives way";
}

TEST_F(MainResize, LongTextsAreCutAndShownWholeAsTooltips) {
    const WStr name =
        u"Очень длинное название квеста, которое никак не помещается в колонку названия целиком";
    SaveQuest(game, u"long.pkg", name);
    SaveQuest(game, u"s.pkg", u"Коротко");
    TFormMain& f = Open(true);
    QuestGrid* grid = f.DGQuest;
    const QModelIndex longCell = grid->Model().index(0, 1), shortCell = grid->Model().index(1, 1);
    const QString shown = grid->ShownText(longCell);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), static_cast<qsizetype>(name.size()));
    // The shortened text must fit in the column's width as the grid's font measures it.
    EXPECT_LE(grid->fontMetrics().horizontalAdvance(shown), grid->columnWidth(1));
    EXPECT_EQ(grid->ShownText(shortCell), "Коротко");

    auto tooltipAt = [&](const QModelIndex& index) {
        QToolTip::hideText();
        const QPoint at = grid->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString("<none>");
    };
    EXPECT_EQ(tooltipAt(shortCell), "<none>");
    EXPECT_EQ(tooltipAt(longCell), QString::fromStdU16String(name));

    f.resize(2400, 600);  // wide enough: the whole name, no tooltip
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->ShownText(longCell), QString::fromStdU16String(name));
}
