#include "SearchKeys.h"

#include <array>
#include <charconv>
#include <utility>

#include "TextRules.h"

namespace {

// What a character of the Arabic block becomes: itself, another, or nothing (0).
constexpr char16_t FoldedArabic(char16_t C) {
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

// The block looked up rather than decided, letter by letter, over lists of 100,000 names.
constexpr auto ArabicBlock = [] {
    std::array<char16_t, 256> block{};
    for (int i = 0; i < 256; ++i) block[std::size_t(i)] = FoldedArabic(char16_t(0x0600 + i));
    return block;
}();

char16_t Folded(char16_t C) {
    if (C < 0x0600) return C >= u'A' && C <= u'Z' ? char16_t(C + (u'a' - u'A')) : C;
    return C < 0x0700 ? ArabicBlock[C - 0x0600] : C;
}

}  // namespace

// Written folded straight into a buffer sized once for the whole list: a list of 100,000
// requests is made in one pass, without growing the buffer or a string per number.
TSearchKeys TSearchKeys::Of(const TCertRequestList& ARecords) {
    constexpr qsizetype NumberRoom = 12;  // a 32-bit id's digits and sign
    qsizetype room = 0;
    for (const TCertRequestItem& r : ARecords)
        room += r.StudentName.size() + r.ClassName.size() + r.Requester.size() + NumberRoom + 4;
    TSearchKeys keys;
    keys.Text.resize(room);
    keys.Ends.reserve(ARecords.size());
    QChar* out = keys.Text.data();
    const auto put = [&out](QStringView AText) {
        for (const QChar c : AText)
            if (const char16_t folded = Folded(c.unicode())) *out++ = QChar(folded);
        *out++ = Separator;
    };
    for (const TCertRequestItem& r : ARecords) {
        put(r.StudentName);
        put(r.ClassName);
        put(r.Requester);
        char digits[NumberRoom];
        const auto [end, error] = std::to_chars(digits, digits + NumberRoom, r.ID);
        for (const char* d = digits; d != end; ++d) *out++ = QLatin1Char(*d);
        *out++ = Separator;
        keys.Ends.push_back(out - keys.Text.constData());
    }
    keys.Text.truncate(out - keys.Text.constData());
    return keys;
}

QString TSearchKeys::Typed(const QString& ASearch) {
    return Fold(TrimBlanks(ASearch));
}

QString TSearchKeys::Fold(QString AText) {
    QChar* out = AText.data();
    for (const QChar c : std::as_const(AText))
        if (const char16_t folded = Folded(c.unicode())) *out++ = QChar(folded);
    AText.truncate(out - AText.constData());
    return AText;
}

QStringView TSearchKeys::Of(std::size_t ARecord) const {
    const qsizetype start = ARecord == 0 ? 0 : Ends[ARecord - 1];
    return QStringView(Text).sliced(start, Ends[ARecord] - start);
}
