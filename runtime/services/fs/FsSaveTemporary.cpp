// Naming, creating and sweeping the save archive's temporaries (FsSaveTemporary.h).

#include "runtime/services/fs/FsSaveTemporary.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "platform/ProcessLiveness.h"

namespace WexorNativeGame {
namespace {

// Names the temporaries so that a later run can judge them by name alone. CreateSaveTemporary
// writes its process id into the name and ParseName reads it back, so the two must keep to one
// pattern. IsStaleSaveTemporaryName asks whether that process still runs, and
// RemoveStaleSaveTemporaries walks the folder tree and deletes what it calls stale.
constexpr std::string_view kPrefix = ".wexor-save-";

// What mkostemp puts in place of "XXXXXX".
bool IsUniqueSuffix(std::string_view text) {
    return text.size() == 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

struct ParsedName {
    bool ours = false;
    std::optional<pid_t> pid;  // absent in the older pattern
};

// ".wexor-save-" and then "<process id>-XXXXXX", or only "XXXXXX" as runs before the process id wrote.
ParsedName ParseName(std::string_view name) {
    if (!name.starts_with(kPrefix)) {
        return {};
    }
    const std::string_view rest = name.substr(kPrefix.size());
    if (IsUniqueSuffix(rest)) {
        return {true, std::nullopt};
    }
    // A suffix holds no dash, so the first dash can only end a process id: "4711-aB3x9Z" gives
    // 4711 and the suffix "aB3x9Z".
    const std::size_t dash = rest.find('-');
    long long pid = 0;
    if (dash == std::string_view::npos || !IsUniqueSuffix(rest.substr(dash + 1))) {
        return {};
    }
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    // The digits must run right up to the dash, so "47x1-aB3x9Z" is not ours, nor is a number that
    // is zero or too large for pid_t.
    if (error != std::errc() || end != rest.data() + dash || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return {};
    }
    return {true, static_cast<pid_t>(pid)};
}

}  // namespace

int CreateSaveTemporary(const std::filesystem::path& folder, std::filesystem::path* created) {
    // mkostemp writes the chosen characters over the Xs in this string, which therefore holds the
    // real path afterwards.
    std::string pattern = (folder / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
        *created = pattern;
    }
    return fd;
}

bool IsSaveTemporaryName(std::string_view name) {
    return ParseName(name).ours;
}

bool IsStaleSaveTemporaryName(std::string_view name) {
    const ParsedName parsed = ParseName(name);
    if (!parsed.ours) {
        return false;
    }
    // Names of the older pattern carry no process id; nothing can still be working on them.
    if (!parsed.pid) {
        return true;
    }
    if (*parsed.pid == ::getpid()) {
        return false;
    }
    return !wexor::platform::ProcessIsRunning(*parsed.pid);
}

std::size_t RemoveStaleSaveTemporaries(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // A separate error code, so that one file that cannot be examined or removed does not end
        // the walk, as an error in `ec` does.
        std::error_code status_error;
        if (!entry.is_symlink(status_error) && entry.is_regular_file(status_error) &&
            IsStaleSaveTemporaryName(entry.path().filename().string())) {
            removed += fs::remove(entry.path(), status_error) ? 1 : 0;
        }
    }
    return removed;
}

}  // namespace WexorNativeGame
