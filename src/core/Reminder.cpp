#include "Reminder.h"

#include <algorithm>
#include <utility>

#include "TextRules.h"

namespace {

// The same reading of the clock in the form the reminder keeps: no time zone, so that comparing
// it with the server's dates needs no look-up per date.
QDateTime Wall(const QDateTime& AMoment) {
    return AMoment.timeSpec() == Qt::UTC ? AMoment
                                         : QDateTime(AMoment.date(), AMoment.time(), Qt::UTC);
}

std::int64_t Seconds(const QDateTime& AWall) {
    return AWall.toSecsSinceEpoch();
}

QDateTime FromSeconds(std::int64_t ASeconds) {
    return QDateTime::fromSecsSinceEpoch(ASeconds, Qt::UTC);
}

}  // namespace

TListedWaits TListedWaits::Of(const TCertRequestList& AList) {
    TListedWaits waits;
    for (const TCertRequestItem& request : AList) {
        if (request.Status != u"pending") {
            waits.Others.push_back(request.ID);
            continue;
        }
        waits.Pending.emplace_back(request.ID,
                                   WallClockSeconds(request.RequestDate).value_or(NoDate));
    }
    std::sort(waits.Pending.begin(), waits.Pending.end());
    std::sort(waits.Others.begin(), waits.Others.end());
    return waits;
}

void TReminder::SetInterval(int AMinutes) {
    FMinutes = std::max(0, AMinutes);
}

void TReminder::PendingCounted(int ACount, const QDateTime& ANow) {
    FPending = std::max(0, ACount);
    if (FPending == 0) {
        FWaiting.clear();
        FPendingSince = {};
    } else if (!FPendingSince.isValid()) {
        FPendingSince = Wall(ANow);
    }
}

// One pass over both lists, sorted by id: a request already waiting keeps its moment, a new one
// waits from its date or from now; one the list shows not pending stops waiting, and where the
// list is complete, so does one it does not show.
void TReminder::Listed(const TListedWaits& AList, bool AComplete, const QDateTime& ANow) {
    if (!IsOn()) return;
    const std::int64_t now = Seconds(Wall(ANow));
    const auto shownOther = [&AList](std::int32_t AID) {
        return std::binary_search(AList.Others.begin(), AList.Others.end(), AID);
    };
    TWaiting next;
    next.reserve(AList.Pending.size() + (AComplete ? 0 : FWaiting.size()));
    auto old = FWaiting.cbegin();
    // The requests that wait and that the list does not show pending, up to AID (all of them
    // without one).
    const auto passOld = [&](std::optional<std::int32_t> AID) {
        for (; old != FWaiting.cend() && (!AID || old->first < *AID); ++old)
            if (!AComplete && !shownOther(old->first)) next.push_back(*old);
    };
    for (const auto& [id, date] : AList.Pending) {
        passOld(id);
        const bool known = old != FWaiting.cend() && old->first == id;
        next.emplace_back(id, known ? (old++)->second : date != TListedWaits::NoDate ? date : now);
    }
    passOld(std::nullopt);
    FWaiting = std::move(next);
}

void TReminder::Reached(bool AReached, const QDateTime& ANow) {
    if (!AReached) {
        if (!FDownSince.isValid()) FDownSince = Wall(ANow);
        return;
    }
    FBackToAnnounce = FBackToAnnounce || FDownAnnounced;
    FDownSince = {};
    FDownAnnounced = false;
}

void TReminder::Looked(const QDateTime& ANow) {
    FLastLooked = Wall(ANow);
}

bool TReminder::IntervalPassedSince(const QDateTime& AMoment, const QDateTime& ANow) const {
    return !AMoment.isValid() || AMoment.secsTo(ANow) >= std::int64_t(FMinutes) * 60;
}

std::optional<TReminderNotice> TReminder::Due(const QDateTime& ANow, bool AWindowActive) {
    if (!IsOn()) return std::nullopt;
    const QDateTime now = Wall(ANow);
    if (AWindowActive) Looked(now);
    if (FDownSince.isValid() && !FDownAnnounced && IntervalPassedSince(FDownSince, now)) {
        FDownAnnounced = true;
        return TReminderNotice{TReminderNotice::TKind::Unreachable,
                               QStringLiteral("لا اتصال بالسيرفر منذ ") + When(FDownSince, now)};
    }
    if (std::exchange(FBackToAnnounce, false))
        return TReminderNotice{TReminderNotice::TKind::Back,
                               QStringLiteral("عاد الاتصال بالسيرفر.")};
    const std::optional<QDateTime> oldest = Oldest();
    if (AWindowActive || FPending == 0 || !oldest || !IntervalPassedSince(*oldest, now) ||
        !IntervalPassedSince(FLastLooked, now) || !IntervalPassedSince(FLastReminded, now))
        return std::nullopt;
    FLastReminded = now;
    return TReminderNotice{TReminderNotice::TKind::Waiting, WaitingText(FPending, *oldest, now)};
}

// The request known to have waited longest; the end where none is known.
TReminder::TWaiting::const_iterator TReminder::Longest() const {
    return std::min_element(FWaiting.begin(), FWaiting.end(),
                            [](const auto& A, const auto& B) { return A.second < B.second; });
}

std::optional<QDateTime> TReminder::Oldest() const {
    if (FWaiting.empty())
        return FPendingSince.isValid() ? std::optional(FPendingSince) : std::nullopt;
    return FromSeconds(Longest()->second);
}

std::int32_t TReminder::OldestPending() const {
    return FWaiting.empty() ? 0 : Longest()->first;
}

QString TReminder::When(const QDateTime& AMoment, const QDateTime& ANow) {
    const QString format = AMoment.date() == ANow.date() ? QStringLiteral("HH:mm")
                                                         : QStringLiteral("yyyy-MM-dd HH:mm");
    return Isolated(AMoment.toString(format));
}

// Arabic counts agree with their number: one and two have words of their own, 3 to 10 take the
// plural, 11 to 99 the singular accusative, and a round hundred the singular.
QString TReminder::WaitingText(int ACount, const QDateTime& AOldest, const QDateTime& ANow) {
    const QString since = When(AOldest, ANow);
    if (ACount == 1) return QStringLiteral("ما زال طلب واحد في الانتظار منذ %1").arg(since);
    if (ACount == 2) return QStringLiteral("ما زال طلبان في الانتظار، أقدمهما منذ %1").arg(since);
    const int lastTwo = ACount % 100;
    const QString format = lastTwo >= 3 && lastTwo <= 10 ? QStringLiteral("ما زالت %1 طلبات")
                           : lastTwo >= 11 ? QStringLiteral("ما زال %1 طلباً")
                                           : QStringLiteral("ما زال %1 طلب");
    return format.arg(ACount) + QStringLiteral(" في الانتظار، أقدمها منذ %1").arg(since);
}
