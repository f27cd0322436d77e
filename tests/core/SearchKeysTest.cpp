/*
 * Checks that TSearchKeys folds Arabic spelling variants, diacritics, tatweel, superscript alef
 * and Eastern digits on both the record side and the typed side. Latin text only changes case, and
 * only for ASCII letters. It also checks that each record's key is its name, class, requester and
 * ID, each followed by Separator.
 */
#include <gtest/gtest.h>

#include "SearchKeys.h"

namespace {

// The requester is always the same text, so every key carries it as its third part.
TCertRequestItem Record(const char* AName, const char* AClass = "", std::int32_t AID = 1) {
    TCertRequestItem record;
    record.ID = AID;
    record.StudentName = QString::fromUtf8(AName);
    record.ClassName = QString::fromUtf8(AClass);
    record.Requester = QStringLiteral("الولي");
    return record;
}

}  // namespace

// The search finds a pupil however the name was typed, both ways round, and never less than a
// plain substring search of the lower-cased text would.
TEST(SearchKeys, ArabicIsFoldedOnBothSidesAndLatinAsBefore) {
    // The É rows show that case folding reaches only ASCII: É finds only É, and é finds neither. A
    // space typed between letters must meet a space. The ID is matched as text, so 42 is found in
    // 142 but 43 is not.
    const struct {
        const char* Typed;
        TCertRequestItem In;
        bool Found;
    } cases[] = {
        {"ابراهيم", Record("إبراهيم بوشامة"), true},
        {"إبراهيم", Record("ابراهيم"), true},
        {"أحمد", Record("آحمد"), true},
        {"ٱلله", Record("الله"), true},
        {"بوشامه", Record("سارة بوشامة"), true},
        {"بوشامة", Record("بوشامه"), true},
        {"مصطفي", Record("مصطفى"), true},
        {"مسوول", Record("مسؤول"), true},
        {"هاني", Record("هانئ"), true},
        {"محمد", Record("مُحَمَّد"), true},
        {"مُحَمَّد", Record("محمد"), true},
        {"سعيد", Record("سَعِيدٌ"), true},
        {"عبد الرحمن", Record("عبـــد الرحمن"), true},
        {"رحمن", Record("رحمٰن"), true},
        {"متوسط 4", Record("x", "4 متوسط 4"), true},
        {"٤٢", Record("x", "", 42), true},
        {"۴۲", Record("x", "", 42), true},
        {"  سارة\t", Record("سارة"), true},
        {"ALI", Record("Ali Ben"), true},
        {"ali", Record("ALI BEN"), true},
        {"É", Record("émile"), false},
        {"É", Record("Émile"), true},
        {"é", Record("Émile"), false},
        {"ت", Record("مدرسة"), false},
        {"ء", Record("ابراهيم"), false},
        {"س ا", Record("سارة"), false},
        {"Ben1", Record("Ali Ben", "1AM"), false},  // never across two texts
        {"42", Record("x", "", 142), true},
        {"43", Record("x", "", 142), false},
    };
    for (const auto& c : cases) {
        const TSearchKeys keys = TSearchKeys::Of({c.In});
        // Of(0) is the key of the one record built, and the match is a plain substring test on it.
        EXPECT_EQ(keys.Of(0).contains(TSearchKeys::Typed(QString::fromUtf8(c.Typed))), c.Found)
            << c.Typed << " in " << c.In.StudentName.toStdString();
    }
}

// Each record's texts end where the next begin, also where folding left characters out.
TEST(SearchKeys, EachRecordKeepsItsOwnTexts) {
    const TSearchKeys keys =
        TSearchKeys::Of({Record("مُحَمَّد", "", 1), Record("Ali", "", 2), Record("سَعِيد", "", 3)});
    ASSERT_EQ(keys.Count(), 3u);
    const QChar s = TSearchKeys::Separator;
    // The class is empty, hence two separators in a row. Because each text ends in Separator, a
    // typed text can never run from one field into the next, as the Ben1 row requires.
    EXPECT_EQ(keys.Of(0).toString(), QStringLiteral("محمد") + s + s + "الولي" + s + "1" + s);
    EXPECT_EQ(keys.Of(1).toString(), QStringLiteral("ali") + s + s + "الولي" + s + "2" + s);
    EXPECT_EQ(keys.Of(2).toString(), QStringLiteral("سعيد") + s + s + "الولي" + s + "3" + s);
}
