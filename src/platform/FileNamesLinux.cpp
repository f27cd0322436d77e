/*
 * Linux paths have one spelling, returned as given; the program's own file is the target of
 * /proc/self/exe, or empty when that link cannot be read.
 */
#include "FileNames.h"

#include <filesystem>
#include <system_error>

std::string TFileNames::LongForm(const std::string& APath) {
    return APath;
}

std::string TFileNames::ThisProgram() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}
