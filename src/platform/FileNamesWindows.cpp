/*
 * On Windows, paths pass through the wide-character API, and the program's name comes from its
 * module.
 */
#include "FileNames.h"

#include <windows.h>

#include "WindowsPaths.h"

std::string TFileNames::LongForm(const std::string& APath) {
    return WindowsPaths::Utf8(WindowsPaths::LongForm(WindowsPaths::Wide(APath)));
}

std::string TFileNames::ThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        // A length equal to the buffer means the name was cut short, so the buffer doubles and the
        // call repeats; zero gives an empty name.
        if (length < path.size()) return WindowsPaths::Utf8(path.substr(0, length));
        path.resize(path.size() * 2);
    }
}
