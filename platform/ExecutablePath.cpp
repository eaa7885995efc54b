// This program's path from /proc/self/exe, and the bundle folders derived from it.

#include "platform/ExecutablePath.h"

#include <filesystem>
#include <system_error>

namespace wexor::platform {

std::string ExecutablePath() {
    std::error_code error;
    // The error_code overload reports an unreadable link as an empty result instead of throwing.
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string MainBundleResourcePath() {
    const std::filesystem::path executable = ExecutablePath();
    if (executable.empty()) {
        return {};
    }
    const std::filesystem::path folder = executable.parent_path();
    // Both folder names must match: /a/Contents/MacOS/x gives /a/Contents/Resources, while
    // /a/MacOS/x gives /a/MacOS. Whether Resources exists is not checked.
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
        return (folder.parent_path() / "Resources").string();
    }
    return folder.string();
}

}  // namespace wexor::platform
