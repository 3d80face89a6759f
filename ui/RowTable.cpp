/*
 * Creates a table widget set up like the list windows' grid: one column per header, no rows,
 * whole-row single selection, no editing and no row header. parent owns it.
 */
#include "ui/RowTable.h"

#include <QHeaderView>
#include <QTableWidget>

QTableWidget* NewRowTable(const char* objectName, const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(objectName);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);  // Tab moves on to the buttons
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    return table;
}
