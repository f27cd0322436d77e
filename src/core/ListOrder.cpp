/*
 * Orders the request list's rows for display. KeyOf turns a record's cell in the chosen column
 * into a TKey, and Of stable-sorts row indices by those keys. TextOf supplies a column's text, and
 * TextKey builds the text key in which runs of digits compare by value. Clicked moves through the
 * orders a header click offers.
 */
#include "ListOrder.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>

#include "SearchKeys.h"
#include "TextRules.h"

namespace {

// Where a cell stands: what kind of value it holds, then the value.
struct TKey {
    // Kind is compared before anything else and is never reversed, so empty cells stay last in
    // either direction.
    int Kind = 0;  // 0 a number or a date, 1 a text, 2 empty
    std::int64_t Number = 0;
    QString Text;
};

TKey KeyOf(const TCertRequestItem& ARecord, int AColumn) {
    if (AColumn == ColId) return {0, ARecord.ID, {}};
    if (AColumn == ColStatus) return {0, ARecord.Status == u"completed" ? 1 : 0, {}};
    // Id and status returned above; TextOf gives no text for them.
    const QString& text = *TListOrder::TextOf(ARecord, AColumn);
    if (text.trimmed().isEmpty()) return {2, 0, {}};
    const bool date =
        AColumn == ColBirthDate || AColumn == ColRequestDate || AColumn == ColCompletedDate;
    // A date WallClockSeconds cannot read falls through to kind 1 and sorts among the texts, after
    // every date that did read.
    if (date)
        if (const std::optional<std::int64_t> seconds = WallClockSeconds(text))
            return {0, *seconds, {}};
    return {1, 0, TListOrder::TextKey(text)};
}

}  // namespace

const QString* TListOrder::TextOf(const TCertRequestItem& ARecord, int AColumn) {
    switch (AColumn) {
        case ColStudentName:
            return &ARecord.StudentName;
        case ColClassName:
            return &ARecord.ClassName;
        case ColBirthDate:
            return &ARecord.BirthDate;
        case ColRequestDate:
            return &ARecord.RequestDate;
        case ColRequester:
            return &ARecord.Requester;
        case ColCompletedDate:
            return &ARecord.CompletedDate;
        case ColNotes:
            return &ARecord.Notes;
        default:
            return nullptr;
    }
}

TListOrder TListOrder::Clicked(int AColumn) const {
    if (AColumn != Column) return {AColumn, false};
    if (!Descending) return {AColumn, true};
    // A third click on the same column returns the default, ServersOrder.
    return {};
}

// Digits are written as their count, then themselves without leading zeros: a shorter number
// is a smaller one, and the count's character stands below every letter.
QString TListOrder::TextKey(const QString& AText) {
    const QString folded = TSearchKeys::Fold(AText.trimmed());
    QString key;
    key.reserve(folded.size() + 4);
    for (qsizetype i = 0; i < folded.size();) {
        if (folded[i] < u'0' || folded[i] > u'9') {
            key += folded[i++];
            continue;
        }
        qsizetype end = i;
        while (end < folded.size() && folded[end] >= u'0' && folded[end] <= u'9') ++end;
        qsizetype first = i;
        while (first + 1 < end && folded[first] == u'0') ++first;
        // "007" becomes the character 2 then "7", and "10" becomes 3 then "10": the count is
        // compared first, so 7 sorts before 10.
        key += QChar(char16_t(1 + (end - first)));
        key += QStringView(folded).sliced(first, end - first);
        i = end;
    }
    return key;
}

std::vector<int> TListOrder::Of(const TCertRequestList& ARecords) const {
    // An empty vector tells the caller to keep the server's order.
    if (Column == ServersOrder) return {};
    std::vector<TKey> keys;
    keys.reserve(ARecords.size());
    for (const TCertRequestItem& record : ARecords) keys.push_back(KeyOf(record, Column));
    std::vector<int> order(ARecords.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int A, int B) {
        const TKey& a = keys[std::size_t(A)];
        const TKey& b = keys[std::size_t(B)];
        if (a.Kind != b.Kind) return a.Kind < b.Kind;
        // Descending flips only the number and text comparisons; ties fall back on stable_sort's
        // original order.
        if (a.Number != b.Number) return Descending ? b.Number < a.Number : a.Number < b.Number;
        const int text = a.Text.compare(b.Text);
        return Descending ? text > 0 : text < 0;
    });
    return order;
}
