/*
 * Each operation takes the one mutex, so the key, count, deadline and stored refusal always change
 * together.
 */
#include "LoginBackOff.h"

#include <algorithm>

void TLoginBackOff::SetBase(std::chrono::seconds ABase) {
    const std::lock_guard lock(FMutex);
    FBase = std::clamp(ABase, std::chrono::seconds(1), MaxWait);
}

std::optional<QString> TLoginBackOff::Refusal(const QString& AKey, TClock::time_point ANow) const {
    const std::lock_guard lock(FMutex);
    // A count of 0 means cleared, because Clear leaves FUntil and FError as they were.
    if (FRefusals == 0 || AKey != FKey || ANow >= FUntil) return std::nullopt;
    return FError;
}

QString TLoginBackOff::Refused(const QString& AKey,
                               const std::function<QString(std::chrono::seconds)>& AError,
                               TClock::time_point ANow) {
    const std::lock_guard lock(FMutex);
    if (AKey != FKey) FRefusals = 0;
    FKey = AKey;
    // Doubling stops well before the shift could overflow.
    const int doublings = std::min(FRefusals, 16);
    ++FRefusals;
    // With a base of 10 s, the first refusal waits 10 s, the third 40 s, and the sixth 320 s,
    // which is cut to 300.
    const auto wait = std::min<std::chrono::seconds>(FBase * (1 << doublings), MaxWait);
    FUntil = ANow + wait;
    FError = AError(wait);
    return FError;
}

void TLoginBackOff::Clear() {
    const std::lock_guard lock(FMutex);
    FRefusals = 0;
    FKey.clear();
}
