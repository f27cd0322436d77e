#pragma once

#include <vector>

#include <QString>
#include <QStringView>

#include "uZelvanApi.h"

// The texts the search looks in, for a whole list, made once per list (on the poll's worker,
// beside the list): the name, the class, the requester and the decimal id of every record,
// lower-cased by the search rule, each followed by a separator that no typed search holds, so a
// hit never spans two texts. One buffer for the whole list, so that a search is a single pass
// over it.
struct TSearchKeys {
    // A noncharacter: no text a person types holds it.
    static constexpr QChar Separator{0xFFFF};

    QString Text;
    std::vector<qsizetype> Ends;  // by record: where its texts end in Text

    static TSearchKeys Of(const TCertRequestList& ARecords);
    // What a typed search becomes before it is looked for.
    static QString Typed(const QString& ASearch);

    QStringView Of(std::size_t ARecord) const;
    std::size_t Count() const { return Ends.size(); }
};
