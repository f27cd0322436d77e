#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

// Reads a whole text as a signed 32-bit integer the way the configuration file and the settings
// dialog have always read numbers: leading spaces, one optional "+" or "-", then decimal digits,
// or hexadecimal digits after "$", "0x", "0X", "x" or "X". Anything else, including a trailing
// blank or a value outside the signed 32-bit range in either form, gives nothing.
std::optional<std::int32_t> TryStrToInt(QStringView AText);
std::optional<std::int32_t> TryStrToInt(std::string_view AText);

// The same, with ADefault for a text that is no integer.
std::int32_t StrToIntDef(QStringView AText, std::int32_t ADefault);

// AText (a path, an address, a date and time) kept left to right as a whole inside right-to-left
// text, between left-to-right marks: otherwise "/tmp/x/a.pem" shows as "tmp/x/a.pem/" in an
// Arabic sentence, and "2026-12-09 16:30" as "16:30 2026-12-09".
QString Isolated(const QString& AText);

// AText without the characters of code 32 or less (blanks and control characters) at both ends.
QString TrimBlanks(const QString& AText);
std::string_view TrimBlanks(std::string_view AText);

// AText with only the letters A to Z made small; every other character, Arabic and accented Latin
// letters included, stays as it is.
QString LowerLatin(QString AText);
std::string LowerLatin(std::string AText);

// The seconds on the wall clock that a date and time as the server writes it names
// ("2026-12-09 16:30:00", with a T, without seconds, or a date alone), counted like a time since
// the epoch but with no time zone (the server's texts carry none, so none is looked up); none
// where the text does not read so.
std::optional<std::int64_t> WallClockSeconds(QStringView AText);
