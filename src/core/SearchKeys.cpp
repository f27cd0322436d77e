#include "SearchKeys.h"

#include "TextRules.h"

TSearchKeys TSearchKeys::Of(const TCertRequestList& ARecords) {
    TSearchKeys keys;
    keys.Ends.reserve(ARecords.size());
    for (const TCertRequestItem& r : ARecords) {
        for (const QString* text : {&r.StudentName, &r.ClassName, &r.Requester}) {
            keys.Text += *text;
            keys.Text += Separator;
        }
        keys.Text += QString::number(r.ID);
        keys.Text += Separator;
        keys.Ends.push_back(keys.Text.size());
    }
    keys.Text = LowerLatin(std::move(keys.Text));
    return keys;
}

QString TSearchKeys::Typed(const QString& ASearch) {
    return TrimBlanks(LowerLatin(ASearch));
}

QStringView TSearchKeys::Of(std::size_t ARecord) const {
    const qsizetype start = ARecord == 0 ? 0 : Ends[ARecord - 1];
    return QStringView(Text).sliced(start, Ends[ARecord] - start);
}
