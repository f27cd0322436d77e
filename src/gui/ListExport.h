#pragma once

#include <array>
#include <vector>

#include <QDateTime>
#include <QString>

#include "RequestListModel.h"

// The request list as the window shows it (filter, search, order), taken to a spreadsheet or to
// paper, with what made it.
struct TListPrintout {
    using TRow = std::array<QString, TRequestListModel::ColumnCount>;

    QString Filter;  // the counter box's word: "في الانتظار", "منجزة" or "الإجمالي"
    QString Search;
    int Pending = 0, Completed = 0, Total = 0;
    QDateTime Made;
    std::vector<TRow> Rows;  // each cell's text as the list shows it

    // The rows of AModel as they stand.
    static std::vector<TRow> RowsOf(const TRequestListModel& AModel);

    // Each returns what went wrong, empty when the file is written. Nothing is written over
    // until the whole file is ready, so a failure leaves a file of that name as it was.
    //
    // A spreadsheet in Excel's XML form (SpreadsheetML), which Excel and LibreOffice open with
    // every column in a column of its own whatever the list separator of the machine's region,
    // and the Arabic intact; the sheet reads right to left, the id is a number.
    QString WriteSpreadsheet(const QString& APath) const;
    // A4 across, right to left: the title, when it was made, the filter and search, the
    // counters, then the rows under the column headers, repeated on every page.
    QString WritePdf(const QString& APath) const;
};
