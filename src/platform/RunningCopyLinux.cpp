/*
 * Takes the single-copy lock as an exclusive, non-blocking flock on a file, kept through its
 * descriptor until the object closes it or the process ends. Another copy's lock is detected by
 * trying a shared one. A process's end is found by polling kill with signal 0, then the state
 * letter in /proc/<pid>/stat.
 */
#include "RunningCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// An advisory lock on the file: the system lets go of it when the process ends.
int TakeLock(const std::string& AName) {
    // Mode 0600 for a created file; O_CLOEXEC keeps the descriptor, and with it the lock, out of
    // programs this one starts.
    const int fd = ::open(AName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

// A process that has ended stays a zombie until its parent collects it.
bool HasEnded(std::int64_t APid) {
    if (::kill(pid_t(APid), 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(APid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The command name may hold parentheses, so the last one counts: "12 (a) b) Z ..." gives 'Z'.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

TRunningCopy::TRunningCopy(const std::string& AName) : FHandle(TakeLock(AName)) {
    FHeld = FHandle >= 0;
}

TRunningCopy::~TRunningCopy() {
    if (FHeld) ::close(int(FHandle));
}

bool TRunningCopy::HeldElsewhere(const std::string& AName) {
    const int fd = ::open(AName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Only a refusal with EWOULDBLOCK counts as held; any other failure reads as free.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::int64_t TRunningCopy::ThisProcess() {
    return ::getpid();
}

bool TRunningCopy::WaitForEnd(std::int64_t APid, int AMilliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (!HasEnded(APid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Polled every 10 ms until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
