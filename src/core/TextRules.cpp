#include "TextRules.h"

#include <QDate>
#include <QTime>

namespace {

int HexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

char32_t CodeAt(QStringView AText, std::size_t AIndex) {
    return AText[static_cast<qsizetype>(AIndex)].unicode();
}
char32_t CodeAt(std::string_view AText, std::size_t AIndex) {
    return static_cast<unsigned char>(AText[AIndex]);
}

template <typename Text>
std::optional<std::int32_t> Parse(const Text& AText) {
    std::size_t i = 0;
    const std::size_t n = static_cast<std::size_t>(AText.size());
    auto at = [&](std::size_t k) -> char32_t { return k < n ? CodeAt(AText, k) : 0; };

    while (at(i) == ' ') ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';

    int base = 10;
    if (at(i) == '$' || at(i) == 'x' || at(i) == 'X') {
        base = 16;
        ++i;
    } else if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n) return std::nullopt;

    // The same bounds for every form: a value outside the signed 32-bit range is no integer,
    // rather than another number by wrapping ($FFFFFFFF would otherwise read as -1).
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const int digit = HexDigit(at(i));
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit) return std::nullopt;
    }
    // Unsigned arithmetic, then one conversion, so that -2147483648 needs no special case.
    const std::uint32_t bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<std::int32_t>(bits);
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(QStringView AText) {
    return Parse(AText);
}

std::optional<std::int32_t> TryStrToInt(std::string_view AText) {
    return Parse(AText);
}

std::int32_t StrToIntDef(QStringView AText, std::int32_t ADefault) {
    return TryStrToInt(AText).value_or(ADefault);
}

QString TrimBlanks(const QString& AText) {
    qsizetype first = 0;
    qsizetype last = AText.size();
    while (first < last && AText[first].unicode() <= 32) ++first;
    while (last > first && AText[last - 1].unicode() <= 32) --last;
    return AText.mid(first, last - first);
}

std::string_view TrimBlanks(std::string_view AText) {
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 32)
        AText.remove_prefix(1);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 32) AText.remove_suffix(1);
    return AText;
}

QString LowerLatin(QString AText) {
    for (QChar& c : AText)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return AText;
}

std::string LowerLatin(std::string AText) {
    for (char& c : AText)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    return AText;
}

// Left-to-right marks rather than isolates: they do the same for a path, an address or a time,
// and the Arabic fonts have them, where a character missing from the font sends the toolkit to
// the system's fallback fonts, a lookup that crashed the program under wine.
QString Isolated(const QString& AText) {
    const QChar mark(0x200E);  // LEFT-TO-RIGHT MARK
    return mark + AText + mark;
}

namespace {

// The number of ADigits digits at AAt, or -1.
int Number(QStringView AText, qsizetype AAt, int ADigits) {
    int value = 0;
    for (qsizetype i = AAt; i < AAt + ADigits; ++i) {
        const char16_t c = AText[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> WallClockSeconds(QStringView AText) {
    const QStringView text = AText.trimmed();
    const qsizetype n = text.size();
    if (n != 10 && n != 16 && n != 19) return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-') return std::nullopt;
    const int year = Number(text, 0, 4), month = Number(text, 5, 2), day = Number(text, 8, 2);
    int hour = 0, minute = 0, second = 0;
    if (n > 10) {
        const bool spaced = text[10] == u' ' || (n == 19 && text[10] == u'T');
        if (!spaced || text[13] != u':' || (n == 19 && text[16] != u':')) return std::nullopt;
        hour = Number(text, 11, 2);
        minute = Number(text, 14, 2);
        second = n == 19 ? Number(text, 17, 2) : 0;
    }
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    const std::int64_t days =
        QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return days * 86400 + hour * 3600 + minute * 60 + second;
}
