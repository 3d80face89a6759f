// The unreadable-packages list shows each reason whole, however narrow the window.
#include "app/LangText.h"
#include "params/QX_BlockPar.h"
#include "ui/FormLost.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QTextLayout>
#include <QtMath>
#include <gtest/gtest.h>

namespace {

class FormLostTest : public ::testing::Test {
protected:
    void SetUp() override { LangTable = LoadLangTable(root); }
    void TearDown() override { LangTable = nullptr; }
    TBlockParQX root{true};
};

// The height the text needs when wrapped in the cell at index, laid out as the item view lays out
// a cell's text: lines of the font's ascent and descent, without its leading (which Windows' fonts
// have and QFontMetrics::boundingRect would add between lines).
int WrappedHeight(QTableWidget& grid, const QModelIndex& index) {
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const QRect cell = grid.visualRect(index);
    QTextLayout layout(index.data().toString(), grid.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(cell.width() - 2 * margin);
        height += line.height();
    }
    layout.endLayout();
    return qCeil(height);
}

}  // namespace

TEST_F(FormLostTest, EveryReasonShowsWholeAtAnyWidth) {
    std::vector<TUnreadablePackage> packages;
    for (QuestLoadError reason : {QuestLoadError::LogicCrc, QuestLoadError::ItemImage, QuestLoadError::TextCrc})
        packages.push_back({u"Long.pkg", false, reason, 0, u"10001"});
    packages.push_back({u"Name.pkg", true, QuestLoadError::None, 0, u""});
    TFormLost lost(TGameFolder(), [&] { return packages; });
    auto* grid = lost.findChild<QTableWidget*>("GridLost");
    ASSERT_NE(grid, nullptr);
    lost.show();
    for (int width : {600, 437, 360}) {
        lost.resize(width, 300);
        QApplication::processEvents();
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QModelIndex reason = grid->model()->index(row, 1);
            EXPECT_GE(grid->visualRect(reason).height(), WrappedHeight(*grid, reason))
                << width << ": " << reason.data().toString().toStdString();
            EXPECT_EQ(grid->item(row, 1)->toolTip(), reason.data().toString()) << "the tooltip is kept";
        }
    }
    EXPECT_GT(grid->rowHeight(0), grid->fontMetrics().height() * 3 / 2) << "wrapped at the narrowest";
}
