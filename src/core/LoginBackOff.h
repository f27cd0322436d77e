#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include <QString>

// Keeps a password the server refused from being offered again at every request. After a
// refusal (a wrong password, or a server that asks for fewer tries) the same password is not
// sent to the same server until a wait has run out: the base wait first, twice as long after
// each further refusal, never more than five minutes. Until then the refusal is given again
// without asking the server. A login that succeeds, or another server or password, starts
// afresh. Safe to use from several threads.
class TLoginBackOff {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds MaxWait{300};

    void SetBase(std::chrono::seconds ABase);

    // The refusal to give again instead of asking the server, while the wait for this server
    // and password runs.
    std::optional<QString> Refusal(const QString& AKey, TClock::time_point ANow) const;
    // The server refused AKey: the next try waits, and AError (told how long) is the refusal
    // given meanwhile. Returns that refusal.
    QString Refused(const QString& AKey, const std::function<QString(std::chrono::seconds)>& AError,
                    TClock::time_point ANow);
    void Clear();

private:
    mutable std::mutex FMutex;
    std::chrono::seconds FBase{10};
    QString FKey;
    QString FError;
    int FRefusals = 0;
    TClock::time_point FUntil{};
};
