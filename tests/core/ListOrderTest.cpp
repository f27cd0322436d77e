/*
 * Checks TListOrder, which gives the indices of a request list in the order of one column, going
 * up or down, and turns a header click into the next order. Records fills one text field per
 * record and numbers the ids from 101, and Shown turns the indices that Of returns back into those
 * numbers. The first test lists texts and both expected orders for each column, and the second
 * walks the clicks through their three states.
 */
#include <gtest/gtest.h>

#include <string>

#include "ListOrder.h"

namespace {

// Records whose texts stand in the column under test, in the server's order; the ids name them.
TCertRequestList Records(int AColumn, const std::vector<const char*>& ATexts) {
    TCertRequestList records;
    // Pre-incremented, so the ids are 101, 102, 103..., and Shown's subtraction of 100 gives each
    // record's place in the input, starting at 1.
    std::int32_t id = 100;
    for (const char* text : ATexts) {
        TCertRequestItem record;
        record.ID = ++id;
        const QString value = QString::fromUtf8(text);
        // Any other column sets no text at all, so the records then differ only by id.
        switch (AColumn) {
            case 1:
                record.StudentName = value;
                break;
            case 2:
                record.ClassName = value;
                break;
            case 4:
                record.RequestDate = value;
                break;
            case 6:
                record.Status = value;
                break;
            default:
                break;
        }
        records.push_back(record);
    }
    return records;
}

std::string Shown(const TCertRequestList& ARecords, const std::vector<int>& AOrder) {
    std::string shown;
    // Of yields positions in ARecords rather than ids, and each number is followed by a space, so
    // every expected string ends in one.
    for (const int index : AOrder)
        shown += std::to_string(ARecords[std::size_t(index)].ID - 100) + ' ';
    return shown;
}

}  // namespace

// Each column in its own order, both ways; the records numbered 1, 2, 3... in the server's
// order.
TEST(ListOrder, EachColumnSortsByWhatItHolds) {
    const struct {
        const char* What;
        int Column;
        std::vector<const char*> Texts;
        const char* Ascending;
        const char* Descending;
    } cases[] = {
        {"Arabic letters in their order",
         1,
         {"ياسين", "بلال", "أحمد", "تامر"},
         "3 2 4 1 ",
         "1 4 2 3 "},
        {"the forms of a letter together",
         1,
         {"إيمان", "اسماء", "آمنة", "أنس"},
         "2 3 4 1 ",
         "1 4 3 2 "},
        {"ة with ه, ى with ي", 1, {"فاطمة بن", "فاطمه ب", "منى", "مني ا"}, "2 1 3 4 ", "4 3 1 2 "},
        {"numbers by their value",
         2,
         {"2 متوسط 10", "2 متوسط 9", "10 متوسط 1", "2 متوسط 09"},
         "2 4 1 3 ",
         "3 1 2 4 "},
        {"Latin in either case, before Arabic",
         1,
         {"ben", "Ali", "علي", "ALI B"},
         "2 4 1 3 ",
         "3 1 4 2 "},
        {"dates as dates, other texts after, empty last",
         4,
         {"2026-12-09 10:00:00", "", "2026-12-09 09:59", "أمس", "2025-01-01"},
         "5 3 1 4 2 ",
         "1 3 5 4 2 "},
        {"pending before completed",
         6,
         {"completed", "pending", "", "completed"},
         "2 3 1 4 ",
         "1 4 2 3 "},
        {"alike keep the server's order", 1, {"سارة", "ساره", "سارة"}, "1 2 3 ", "1 2 3 "},
    };
    // Both directions are checked against the same freshly built records, so a case's descending
    // order is not just its ascending order reversed where texts tie or are empty.
    for (const auto& c : cases) {
        const TCertRequestList records = Records(c.Column, c.Texts);
        EXPECT_EQ(Shown(records, TListOrder{c.Column, false}.Of(records)), c.Ascending) << c.What;
        EXPECT_EQ(Shown(records, TListOrder{c.Column, true}.Of(records)), c.Descending) << c.What;
    }
    // Ids 10, 9 and 100 come out as -90, -91 and 0; ordered as numbers they run 9, 10, 100,
    // whereas as text "10" and "100" would sort before "9".
    TCertRequestList ids = Records(1, {"a", "b", "c"});
    ids[0].ID = 10;
    ids[1].ID = 9;
    ids[2].ID = 100;
    EXPECT_EQ(Shown(ids, TListOrder{0, false}.Of(ids)), "-91 -90 0 ") << "the id as a number";
    // A default TListOrder gives no indices at all, which stands for the server's order.
    EXPECT_TRUE(TListOrder{}.Of(ids).empty()) << "the server's order";
}

// A header's clicks: first to last, the other way, the server's order; another column starts
// again from first to last.
TEST(ListOrder, ClicksGoAroundThreeStates) {
    const struct {
        TListOrder Before;
        int Clicked;
        TListOrder After;
    } cases[] = {
        {{}, 1, {1, false}},        {{1, false}, 1, {1, true}},  {{1, true}, 1, {}},
        {{1, true}, 2, {2, false}}, {{1, false}, 0, {0, false}},
    };
    // A third click on the same column returns the default order, while a click on any other
    // column starts at ascending whatever the direction was.
    for (const auto& c : cases)
        EXPECT_EQ(c.Before.Clicked(c.Clicked), c.After)
            << c.Before.Column << (c.Before.Descending ? " down" : " up") << " then " << c.Clicked;
}
