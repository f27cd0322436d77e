/*
 * Keeps a pointer to a record list plus, for each row, the index of the record it shows; the
 * records themselves are never copied. A TRebuild sets the records, search texts and order between
 * beginResetModel and endResetModel, and ApplySearch then fills FRows. It either narrows the last
 * result, scans all texts with FindAll and re-sorts through PutInOrder, or takes every record.
 * data and Request read records through FRows.
 */
#include "RequestListModel.h"

#include <algorithm>
#include <array>
#include <numeric>

#include <QColor>
#include <QStringMatcher>

#include "ListOrder.h"
#include "WindowColours.h"

namespace {

struct TColumnInfo {
    const char* Header;
    int Width;
};

// Indexed by column number; Header and Width use at(), so a column outside 0 to ColumnCount-1
// throws std::out_of_range rather than reading past the table.
const std::array<TColumnInfo, TRequestListModel::ColumnCount> Columns = {{
    {"#", 55},
    {"اسم ولقب التلميذ", 190},
    {"القسم", 90},
    {"تاريخ الميلاد", 100},
    {"تاريخ الطلب", 135},
    {"صاحب الطلب", 100},
    {"الحالة", 90},
    {"تاريخ الإنجاز", 125},
    {"ملاحظات", 95},
}};

}  // namespace

QString TRequestListModel::Header(int AColumn) {
    return QString::fromUtf8(Columns.at(std::size_t(AColumn)).Header);
}

int TRequestListModel::Width(int AColumn) {
    return Columns.at(std::size_t(AColumn)).Width;
}

QString TRequestListModel::StatusWord(const QString& AStatus) {
    return AStatus == u"completed" ? QStringLiteral("منجزة") : PendingWord();
}

QString TRequestListModel::PendingWord() {
    return QStringLiteral("في الانتظار");
}

TRequestListModel::TRebuild::TRebuild(TRequestListModel& AModel) : FModel(AModel) {
    FModel.beginResetModel();
}

TRequestListModel::TRebuild::~TRebuild() {
    FModel.endResetModel();
}

// Leaves no rows at all: the view shows nothing until ApplySearch runs inside the same bracket.
void TRequestListModel::TRebuild::SetRequests(const TCertRequestList& ARecords, TSearchKeys AKeys) {
    FModel.FRequests = &ARecords;
    FModel.FKeys = std::move(AKeys);
    FModel.FOrder.clear();
    FModel.FRows.clear();
    FModel.FSearchValid = false;
}

void TRequestListModel::TRebuild::SetOrder(std::vector<int> AOrder) {
    FModel.FOrder = std::move(AOrder);
    FModel.FSearchValid = false;
}

void TRequestListModel::TRebuild::SetRequests(const TCertRequestList& ARecords) {
    SetRequests(ARecords, TSearchKeys::Of(ARecords));
}

void TRequestListModel::TRebuild::ApplySearch(const QString& ASearch) {
    TRequestListModel& m = FModel;
    // A search that holds the last one can only keep rows it kept: typing one more letter looks
    // at those alone, while they are few.
    const bool narrowing =
        m.FSearchValid && ASearch.contains(m.FSearch) && m.FRows.size() * 8 < m.FKeys.Count();
    m.FSearch = ASearch;
    // A search holding the separator gets no rows, and marking it invalid keeps the next search
    // from narrowing from this empty result.
    m.FSearchValid = !ASearch.contains(TSearchKeys::Separator);
    if (!m.FSearchValid) {
        m.FRows.clear();
    } else if (ASearch.isEmpty() && !m.FOrder.empty()) {
        m.FRows = m.FOrder;
    } else if (ASearch.isEmpty()) {
        // No order given: every record, in the list's own order, e.g. 0, 1, 2 for three records.
        m.FRows.resize(m.FKeys.Count());
        std::iota(m.FRows.begin(), m.FRows.end(), 0);
    } else if (narrowing) {
        // Erasing keeps the remaining rows in the order they already had, so no PutInOrder is
        // needed here.
        std::erase_if(m.FRows, [&](int ARecord) {
            return !m.FKeys.Of(std::size_t(ARecord)).contains(ASearch);
        });
    } else {
        m.FindAll(ASearch);
        m.PutInOrder();
    }
}

// The rows found, in the order shown: one pass over that order.
void TRequestListModel::PutInOrder() {
    // FindAll yields records in ascending index order, which is already the listed order when no
    // order is set.
    if (FOrder.empty()) return;
    // One flag per record; e.g. rows {4, 1} with order {1, 3, 4} leave rows {1, 4}.
    std::vector<char> found(FKeys.Count(), 0);
    for (const int record : FRows) found[std::size_t(record)] = 1;
    FRows.clear();
    for (const int record : FOrder)
        if (found[std::size_t(record)]) FRows.push_back(record);
}

// One pass over all the texts, led by the first character of the search (a vectorised scan);
// after a hit the pass goes on at the next record.
void TRequestListModel::FindAll(QStringView ASearch) {
    // Needs a non-empty search, as front() has no character to take otherwise.
    FRows.clear();
    const QStringView keys(FKeys.Text);
    const QChar first = ASearch.front();
    const QStringView rest = ASearch.sliced(1);
    std::size_t record = 0;
    qsizetype at = 0;
    while ((at = keys.indexOf(first, at)) >= 0) {
        if (!keys.sliced(at + 1).startsWith(rest)) {
            ++at;
            continue;
        }
        while (FKeys.Ends[record] <= at) ++record;
        FRows.push_back(int(record));
        // Skips the rest of that record's text, so each record is listed once however often it
        // matches.
        at = FKeys.Ends[record];
    }
}

const TCertRequestItem& TRequestListModel::Request(int ARow) const {
    // Throws std::out_of_range for a row past FRows; FRequests must have been set by SetRequests.
    return (*FRequests)[std::size_t(FRows.at(std::size_t(ARow)))];
}

// A linear scan over the shown rows, so a request hidden by the search gives -1.
int TRequestListModel::RowOfRequest(std::int32_t AID) const {
    for (std::size_t row = 0; row < FRows.size(); ++row)
        if ((*FRequests)[std::size_t(FRows[row])].ID == AID) return int(row);
    return -1;
}

int TRequestListModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TRequestListModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : ColumnCount;
}

QVariant TRequestListModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= rowCount()) return {};
    const TCertRequestItem& r = Request(AIndex.row());
    switch (ARole) {
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // Selected rows take the highlight-text colour from the view instead.
            return r.Status != u"completed" ? QVariant(TWindowColours::Current().PendingRow)
                                            : QVariant();
        case Qt::DisplayRole:
            break;
        default:
            return {};
    }
    switch (AIndex.column()) {
        case ColId:
            return QString::number(r.ID);
        case ColStatus:
            return StatusWord(r.Status);
        default:
            // The remaining columns take their text from the ordering code's own accessor; a null
            // text shows as an empty cell.
            const QString* text = TListOrder::TextOf(r, AIndex.column());
            return text ? QVariant(*text) : QVariant();
    }
}

QVariant TRequestListModel::headerData(int ASection, Qt::Orientation AOrientation,
                                       int ARole) const {
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= ColumnCount) return {};
    if (ARole == Qt::DisplayRole) return Header(ASection);
    return {};
}
