/*
 * Drives TReminder through short scripts and checks what notice it gives, and when. The tests also
 * cover the wording of the waiting count, which date texts WallClockSeconds accepts, and how
 * successive request lists decide the oldest pending request. Play builds one reminder per script
 * and feeds it each step at Start plus that step's minute. It gathers every mismatched answer into
 * one string, so a script passes exactly when that string comes back empty.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Reminder.h"
#include "TextRules.h"

namespace {

// Every step's moment is this plus its minute, so a list dated "2026-12-10 09:00:00" describes a
// request seen at minute 0 of the script.
const QDateTime Start(QDate(2026, 12, 10), QTime(9, 0));

// One step of a script: at AMinute after Start, something happens, or the reminder is asked
// (with the window active or not) and should say Expected (empty: nothing).
struct TStep {
    // Count reports a pending number, List hands over a list of one request, and Down and Up
    // report whether the server was reached. Ask and AskActive ask Due with the window inactive or
    // active.
    enum TWhat { Count, List, Down, Up, Ask, AskActive };
    TStep(int AMinute, TWhat AWhat, int ANumber = 0, const char* ADate = "",
          std::string AExpected = {})
        : Minute(AMinute),
          What(AWhat),
          Number(ANumber),
          Date(ADate),
          Expected(std::move(AExpected)) {}
    int Minute;
    TWhat What;
    int Number;        // the pending count
    const char* Date;  // of the one pending request the list holds
    std::string Expected;
};

// A fresh reminder per call keeps scripts from sharing interval, counts or outage state. An
// interval of zero or less is passed straight through, since the off cases rely on SetInterval
// itself.
std::string Play(int AInterval, const std::vector<TStep>& ASteps) {
    TReminder reminder;
    reminder.SetInterval(AInterval);
    std::string failures;
    for (const TStep& step : ASteps) {
        const QDateTime now = Start.addSecs(step.Minute * 60);
        switch (step.What) {
            case TStep::Count:
                reminder.PendingCounted(step.Number, now);
                break;
            case TStep::List: {
                // Every List step uses ID 7, so later lists name the same request and show whether
                // its first known moment is kept.
                TCertRequestItem request;
                request.ID = 7;
                request.RequestDate = step.Date;
                request.Status = QStringLiteral("pending");
                // The true marks the list as complete.
                reminder.Listed(TListedWaits::Of({request}), true, now);
                break;
            }
            case TStep::Down:
            case TStep::Up:
                // Down and Up share one call; only Up passes true.
                reminder.Reached(step.What == TStep::Up, now);
                break;
            case TStep::Ask:
            case TStep::AskActive: {
                const auto notice = reminder.Due(now, step.What == TStep::AskActive);
                const std::string said = notice ? notice->Text.toStdString() : "";
                // An answer fails if it lacks the expected fragment, or if exactly one of answer
                // and expectation is empty. An empty Expected therefore demands no notice at all:
                // find("") is 0 for any text, and only the emptiness check catches an unwanted
                // notice.
                if (said.find(step.Expected) == std::string::npos ||
                    said.empty() != step.Expected.empty())
                    failures += "at " + std::to_string(step.Minute) + ": \"" + said + "\"; ";
            }
        }
    }
    return failures;
}

// A fragment that every waiting reminder in these scripts contains, used where the exact time does
// not matter.
const char* Waiting = "في الانتظار";

TEST(Reminder, RemindsOfWaitingRequestsTheWindowHasNotShown) {
    // Common opening for most scripts: one request counted as pending and listed with a date equal
    // to Start, so it has waited since 09:00.
    const std::vector<TStep> oneWaitingSinceNine = {{0, TStep::Count, 1},
                                                    {0, TStep::List, 0, "2026-12-10 09:00:00"}};
    // Takes its steps by value and puts the common opening in front of them.
    const auto with = [&](std::vector<TStep> ASteps) {
        ASteps.insert(ASteps.begin(), oneWaitingSinceNine.begin(), oneWaitingSinceNine.end());
        return ASteps;
    };
    // In the unreadable-date script, the request is first listed at minute 3. With interval 5,
    // nothing is due at 7, and at 8 the reminder names 09:03. In the outage script, one Down gives
    // one notice at 5; the second Down at 6 adds nothing by 10. The Up at 11 is announced even
    // with the window active, and the brief outage from 13 to 14 says nothing by 20.
    const struct {
        const char* What;
        int Interval;
        std::vector<TStep> Steps;
    } cases[] = {
        {"every interval, not before", 5,
         with({{4, TStep::Ask},
               {5, TStep::Ask, 0, "", "منذ \u200E09:00\u200E"},
               {9, TStep::Ask},
               {10, TStep::Ask, 0, "", Waiting}})},
        {"off", 0, with({{5, TStep::Ask}, {60, TStep::Ask}})},
        {"negative is off", -5, with({{60, TStep::Ask}})},
        {"not while the window is active; looking starts the count again", 5,
         with({{5, TStep::AskActive}, {9, TStep::Ask}, {10, TStep::Ask, 0, "", Waiting}})},
        {"nothing pending", 5, with({{1, TStep::Count, 0}, {10, TStep::Ask}})},
        {"a date that does not read waits from when it was seen",
         5,
         {{0, TStep::Count, 1},
          {3, TStep::List, 0, "yesterday"},
          {6, TStep::List, 0, "yesterday"},
          {7, TStep::Ask},
          {8, TStep::Ask, 0, "", "منذ \u200E09:03\u200E"}}},
        {"yesterday's request names its date",
         15,
         {{0, TStep::Count, 3},
          {0, TStep::List, 0, "2026-12-09 16:30:00"},
          {0, TStep::Ask, 0, "",
           "ما زالت 3 طلبات في الانتظار، أقدمها منذ \u200E2026-12-09 16:30"}}},
        {"an outage once, its end once",
         5,
         {{0, TStep::Down},
          {4, TStep::Ask},
          {5, TStep::Ask, 0, "", "لا اتصال بالسيرفر منذ"},
          {6, TStep::Down},
          {10, TStep::Ask},
          {11, TStep::Up},
          {11, TStep::AskActive, 0, "", "عاد الاتصال"},
          {12, TStep::Ask},
          {13, TStep::Down},
          {14, TStep::Up},
          {20, TStep::Ask}}},
    };
    // Each case reports its own label when its failure string is not empty.
    for (const auto& c : cases) EXPECT_EQ(Play(c.Interval, c.Steps), "") << c.What;
}

// The counted noun changes form with the number: own wording for one and for two, one form for 3
// to 10, another for 11 to 99, and another for 100. 103 takes the 3-to-10 form again.
TEST(Reminder, CountsAgreeWithTheirNumber) {
    const struct {
        int Count;
        const char* Starts;
    } cases[] = {{1, "ما زال طلب واحد"},   {2, "ما زال طلبان"},       {3, "ما زالت 3 طلبات"},
                 {10, "ما زالت 10 طلبات"}, {11, "ما زال 11 طلباً"},    {99, "ما زال 99 طلباً"},
                 {100, "ما زال 100 طلب "}, {103, "ما زالت 103 طلبات"}};
    // Since and now are both Start, so only the opening of the text is compared.
    for (const auto& c : cases)
        EXPECT_TRUE(
            TReminder::WaitingText(c.Count, Start, Start).startsWith(QString::fromUtf8(c.Starts)))
            << c.Count;
}

// The server's dates as the reminder reads them: on the wall clock, to the second, in the forms
// the server writes; anything else is no date.
TEST(Reminder, ReadsTheServersDatesAndNothingElse) {
    // Builds expected values in UTC, so each expected number is the text's wall-clock fields
    // counted as if they were UTC, whatever the machine's time zone.
    const auto at = [](int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond) {
        return QDateTime(QDate(AYear, AMonth, ADay), QTime(AHour, AMinute, ASecond), Qt::UTC)
            .toSecsSinceEpoch();
    };
    // Accepted forms are a space or T between date and time with seconds, a space and minutes
    // without seconds, and a date alone, read as midnight; surrounding spaces are trimmed.
    // Rejected are impossible days or months, hour 24, minute 60, T without seconds, fractions,
    // slashes, non-ASCII digits and empty text. The 1969 row shows that moments before the epoch
    // come back negative rather than as no date.
    const struct {
        const char* Text;
        std::optional<std::int64_t> Seconds;
    } cases[] = {
        {"2026-12-09 16:30:05", at(2026, 12, 9, 16, 30, 5)},
        {"2026-12-09T16:30:05", at(2026, 12, 9, 16, 30, 5)},
        {"  2026-12-09 16:30 ", at(2026, 12, 9, 16, 30, 0)},
        {"2024-02-29", at(2024, 2, 29, 0, 0, 0)},
        {"1969-12-31 23:59:59", -1},
        {"2025-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-09 24:00:00", std::nullopt},
        {"2026-12-09 16:60", std::nullopt},
        {"2026-12-09T16:30", std::nullopt},
        {"2026-12-09 16:30:05.5", std::nullopt},
        {"2026/12/09", std::nullopt},
        {"٢٠٢٦-١٢-٠٩", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WallClockSeconds(QString::fromUtf8(c.Text)), c.Seconds) << c.Text;
}

// Lists in turn: a request keeps the moment it was first known to wait from, whatever the lists
// after; a list of one filter drops only what it shows not pending, a complete list also what
// it does not show.
TEST(Reminder, EachRequestWaitsFromTheFirstMomentKnown) {
    struct TRow {
        int ID;
        const char* Status;
        const char* Date;
    };
    // Trace of the steps. List 0: 3 dated 08:00 is older than undated 5, seen at 09:00, so the
    // oldest is 3. List 1: 3's later date is ignored, still 3. List 2, partial, shows 3 completed,
    // so 5. List 3 adds 4 at 07:00, so 4. List 4 drops 4, and unknown 9 changes nothing, so 5.
    // List 5 is complete with only 6, so 6. An empty partial list keeps 6; an empty complete list
    // leaves 0.
    const struct {
        std::vector<TRow> List;
        bool Complete;
        std::int32_t Oldest;  // after the list
    } steps[] = {
        {{{3, "pending", "2026-12-10 08:00:00"}, {5, "pending", ""}}, true, 3},
        {{{3, "pending", "2026-12-10 10:00:00"}, {5, "pending", ""}}, true, 3},
        {{{3, "completed", ""}}, false, 5},
        {{{4, "pending", "2026-12-10 07:00:00"}}, false, 4},
        {{{4, "completed", ""}, {9, "completed", ""}}, false, 5},
        {{{6, "pending", "2026-12-10 08:59:00"}}, true, 6},
        {{}, false, 6},
        {{}, true, 0},
    };
    TReminder reminder;
    reminder.SetInterval(5);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        TCertRequestList list;
        for (const TRow& row : steps[i].List) {
            TCertRequestItem request;
            request.ID = row.ID;
            request.Status = QString::fromUtf8(row.Status);
            request.RequestDate = QString::fromUtf8(row.Date);
            list.push_back(request);
        }
        // List i arrives i minutes after Start, so an undated request is first known at the minute
        // of the first list that shows it.
        reminder.Listed(TListedWaits::Of(list), steps[i].Complete, Start.addSecs(60 * int(i)));
        EXPECT_EQ(reminder.OldestPending(), steps[i].Oldest) << "after list " << i;
    }
}

}  // namespace
