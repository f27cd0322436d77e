#include "SearchKeys.h"

#include "TextRules.h"

namespace {

// What a character becomes: itself, another, or nothing (0).
char16_t Folded(char16_t C) {
    if (C >= u'A' && C <= u'Z') return char16_t(C + (u'a' - u'A'));
    if (C < 0x0622) return C;
    if (C >= 0x0660 && C <= 0x0669) return char16_t(u'0' + (C - 0x0660));
    if (C >= 0x06F0 && C <= 0x06F9) return char16_t(u'0' + (C - 0x06F0));
    if ((C >= 0x064B && C <= 0x0652) || C == 0x0670 || C == 0x0640) return 0;
    switch (C) {
        case 0x0622:  // آ
        case 0x0623:  // أ
        case 0x0625:  // إ
        case 0x0671:  // ٱ
            return 0x0627;
        case 0x0629:  // ة
            return 0x0647;
        case 0x0649:  // ى
        case 0x0626:  // ئ
            return 0x064A;
        case 0x0624:  // ؤ
            return 0x0648;
        default:
            return C;
    }
}

// Folds AText from AFrom to its end, in place.
void FoldTail(QString& AText, qsizetype AFrom) {
    QChar* data = AText.data();
    qsizetype kept = AFrom;
    for (qsizetype i = AFrom; i < AText.size(); ++i)
        if (const char16_t folded = Folded(data[i].unicode())) data[kept++] = QChar(folded);
    AText.truncate(kept);
}

}  // namespace

TSearchKeys TSearchKeys::Of(const TCertRequestList& ARecords) {
    TSearchKeys keys;
    keys.Ends.reserve(ARecords.size());
    for (const TCertRequestItem& r : ARecords) {
        const qsizetype start = keys.Text.size();
        for (const QString* text : {&r.StudentName, &r.ClassName, &r.Requester}) {
            keys.Text += *text;
            keys.Text += Separator;
        }
        keys.Text += QString::number(r.ID);
        keys.Text += Separator;
        FoldTail(keys.Text, start);
        keys.Ends.push_back(keys.Text.size());
    }
    return keys;
}

QString TSearchKeys::Typed(const QString& ASearch) {
    return Fold(TrimBlanks(ASearch));
}

QString TSearchKeys::Fold(QString AText) {
    FoldTail(AText, 0);
    return AText;
}

QStringView TSearchKeys::Of(std::size_t ARecord) const {
    const qsizetype start = ARecord == 0 ? 0 : Ends[ARecord - 1];
    return QStringView(Text).sliced(start, Ends[ARecord] - start);
}
