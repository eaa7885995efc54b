// Telling and sweeping the per-process temporaries of dead writers (ProcessTemporaries.h).

#include "vuri/utils/filesystemtools/ProcessTemporaries.h"

#include <charconv>
#include <string>
#include <system_error>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "platform/ProcessLiveness.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

namespace {

constexpr std::string_view kInfix = ".tmp.";

// The whole text has to be one non-negative number: "12a" leaves characters over, and an empty
// text or an overflow is refused too.
std::optional<long long> Decimal(std::string_view text) {
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 0) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

// Splits from the right: "save.json.tmp.412.7" gives the trailing number 7, then the writer 412
// and the target "save.json". The target is a view into the name, so the name must outlive it. It
// is set only on success.
std::optional<long long> ProcessTemporaryWriter(std::string_view name, std::string_view* target) {
    const std::size_t last = name.rfind('.');
    if (last == std::string_view::npos || !Decimal(name.substr(last + 1))) {
        return std::nullopt;
    }
    const std::string_view front = name.substr(0, last);
    const std::size_t infix = front.rfind(kInfix);
    // An infix at the very start would leave an empty target name.
    if (infix == std::string_view::npos || infix == 0) {
        return std::nullopt;
    }
    const std::optional<long long> pid = Decimal(front.substr(infix + kInfix.size()));
    if (pid && target != nullptr) {
        *target = front.substr(0, infix);
    }
    return pid;
}

// Removes a file only if its name parses, its writer is another process that no longer runs, and
// the callback claims the target. Returns how many were removed. A folder that cannot be opened
// ends the loop before it starts, giving 0.
std::size_t RemoveStaleProcessTemporaries(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view target)>& ours) {
    std::size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? std::filesystem::path(".") : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // Kept as a local string because the target view points into it.
        const std::string name = entries->path().filename().string();
        std::string_view target;
        const std::optional<long long> writer = ProcessTemporaryWriter(name, &target);
        // A temporary of this process may be in flight on another thread.
        if (!writer || *writer == ::getpid() || wexor::platform::ProcessIsRunning(*writer) || !ours(target)) {
            continue;
        }
        std::error_code kind;
        // The link test comes first, as is_regular_file follows links and would accept a link to a
        // regular file.
        if (entries->is_symlink(kind) || !entries->is_regular_file(kind)) {
            continue;
        }
        std::error_code removal;
        // False without an error means the file was already gone, for instance swept by another
        // process; that is neither counted nor warned about.
        if (std::filesystem::remove(entries->path(), removal)) {
            ++removed;
            spdlog::info("Removed the stale temporary {}", StringHelper::EscapedForLog(entries->path().string()));
        } else if (removal) {
            spdlog::warn("Unable to remove the stale temporary {}: {}",
                         StringHelper::EscapedForLog(entries->path().string()), removal.message());
        }
    }
    return removed;
}

}  // namespace Vuri
