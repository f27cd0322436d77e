#pragma once

#include <vector>

#include <QString>

#include "uZelvanApi.h"

// The request list's columns, in the order the list shows them.
enum TListColumn {
    ColId,
    ColStudentName,
    ColClassName,
    ColBirthDate,
    ColRequestDate,
    ColRequester,
    ColStatus,
    ColCompletedDate,
    ColNotes,
    ColumnCount
};

// The order the request list is shown in: the server's, or by one of its columns (TListColumn),
// from first to last or the other way.
//
// Texts go in Arabic alphabetical order, the forms of a letter together (the search's folding),
// Latin letters in either case alike, and the numbers within them by their value ("2 متوسط 9"
// before "2 متوسط 10"); dates by time where they read as dates; the id as a number; pending
// before completed. Empty cells come last either way, and requests that compare alike keep the
// server's order.
struct TListOrder {
    static constexpr int ServersOrder = -1;
    int Column = ServersOrder;
    bool Descending = false;

    bool operator==(const TListOrder&) const = default;

    // A click on AColumn's header: first to last, then the other way, then the server's order.
    TListOrder Clicked(int AColumn) const;

    // The records' indices in this order; empty for the server's order.
    std::vector<int> Of(const TCertRequestList& ARecords) const;

    // The text a record holds in AColumn, as the server sent it; none for the id and the status,
    // which are shown in words of the list's own.
    static const QString* TextOf(const TCertRequestItem& ARecord, int AColumn);

    // The key that orders texts: folded, each run of digits by its value.
    static QString TextKey(const QString& AText);
};
