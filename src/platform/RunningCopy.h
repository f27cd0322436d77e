#pragma once

#include <cstdint>
#include <string>

// What the system itself knows of a running copy of the program: a lock that its process holds
// from its first moment until it ends, however it ends (the system lets go of it), and whether a
// process has ended.
class TRunningCopy {
public:
    // Tries to take the lock named AName: on Linux a file of that path (in the user's own
    // runtime folder), on Windows a mutex of this session. Held until this object is gone.
    explicit TRunningCopy(const std::string& AName);
    ~TRunningCopy();
    TRunningCopy(const TRunningCopy&) = delete;
    TRunningCopy& operator=(const TRunningCopy&) = delete;

    // Whether this object holds the lock; when not, another process (or another object of this
    // one) does.
    bool Held() const { return FHeld; }

    // Whether some process holds the lock named AName; takes nothing.
    static bool HeldElsewhere(const std::string& AName);

    static std::int64_t ThisProcess();
    // Waits at most AMilliseconds for process APid to end; true once it has (a process that has
    // ended but not yet been collected by its parent counts as ended).
    static bool WaitForEnd(std::int64_t APid, int AMilliseconds);

private:
    bool FHeld = false;
    std::intptr_t FHandle = -1;  // the lock file's descriptor, or the mutex's handle
};
