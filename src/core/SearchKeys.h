#pragma once

#include <vector>

#include <QString>
#include <QStringView>

#include "uZelvanApi.h"

// The texts the search looks in, for a whole list, made once per list (on the poll's worker,
// beside the list): the name, the class, the requester and the decimal id of every record,
// folded by the search rule, each followed by a separator that no typed search holds, so a hit
// never spans two texts. One buffer for the whole list, so that a search is a single pass over
// it.
//
// The rule finds what a person means however the name was typed: Latin A to Z in either case
// (other Latin letters only as they are), the forms of alif one letter (أ إ آ ٱ → ا), ة as ه, ى
// and ئ as ي, ؤ as و, the short vowels, shadda, sukun, the dagger alif and the tatweel left out,
// and the Arabic-Indic digits (٠ to ٩, ۰ to ۹) as 0 to 9. Both sides are folded alike, so
// whatever a plain substring search finds is still found.
struct TSearchKeys {
    // A noncharacter: no text a person types holds it.
    static constexpr QChar Separator{0xFFFF};

    QString Text;
    std::vector<qsizetype> Ends;  // by record: where its texts end in Text

    static TSearchKeys Of(const TCertRequestList& ARecords);
    // What a typed search becomes before it is looked for: trimmed of blanks, then folded.
    static QString Typed(const QString& ASearch);
    // AText by the rule above.
    static QString Fold(QString AText);

    QStringView Of(std::size_t ARecord) const;
    std::size_t Count() const { return Ends.size(); }
};
