#include "RunningCopy.h"

#include <windows.h>

#include "WindowsPaths.h"

namespace {

// "Local\": the mutex is seen in this session only; the name carries the user and session too.
std::wstring MutexName(const std::string& AName) {
    return L"Local\\" + WindowsPaths::Wide(AName);
}

}  // namespace

// A mutex that already exists belongs to another copy: the system destroys it when the last
// process that holds a handle to it ends.
TRunningCopy::TRunningCopy(const std::string& AName) {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(AName).c_str());
    if (!mutex) return;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return;
    }
    FHandle = reinterpret_cast<std::intptr_t>(mutex);
    FHeld = true;
}

TRunningCopy::~TRunningCopy() {
    if (FHeld) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

bool TRunningCopy::HeldElsewhere(const std::string& AName) {
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, MutexName(AName).c_str());
    if (!mutex) return false;
    CloseHandle(mutex);
    return true;
}

std::int64_t TRunningCopy::ThisProcess() {
    return GetCurrentProcessId();
}

bool TRunningCopy::WaitForEnd(std::int64_t APid, int AMilliseconds) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(APid));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    const bool ended = WaitForSingleObject(process, DWORD(AMilliseconds)) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}
