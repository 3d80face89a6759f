#pragma once
// The read-only tables of the small list windows: whole rows, one selected at a time, no editing,
// no row numbers, one line a cell; the window sets the column widths.
#include <QStringList>

class QTableWidget;
class QWidget;

QTableWidget* NewRowTable(const char* objectName, const QStringList& headers, QWidget* parent);
