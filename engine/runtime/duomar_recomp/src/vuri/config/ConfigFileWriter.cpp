// Atomic whole-file writes of the configuration: a unique temporary beside the target, synced, then renamed
// over it.

#include "vuri/config/ConfigFileWriter.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "platform/ProcessLiveness.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"
#include "vuri/utils/filesystemtools/FileHelper.h"

namespace Vuri {

namespace {

// Saves the configuration through a temporary file and clears up temporaries left by processes
// that have ended. WriteConfigFileAtomically names each temporary "<target>.tmp.<n>.<pid>" and
// turns the writer's outcome into a success flag and message. RemoveStaleConfigTemporaries looks
// for the same pattern beside the target, so the naming and IsStaleSuffix must change together.
constexpr std::string_view kTemporaryInfix = ".tmp.";

// Atomic, so concurrent saves in one process get different numbers; the pid in the name separates
// processes, which all count from 0.
std::atomic<std::uint64_t> sTemporaryCounter{0};

// Accepts only a whole, non-negative decimal: "12" gives 12, while "", "12x", "-3" and overflowing
// numbers give nothing.
std::optional<long long> DecimalNumber(std::string_view text) {
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 0) {
        return std::nullopt;
    }
    return number;
}

// The suffix after "<target>.tmp.": "<n>" from older builds, or "<n>.<pid>". A temporary of this
// process may be in flight on another thread, so it is never stale here.
bool IsStaleSuffix(std::string_view suffix) {
    const std::size_t dot = suffix.find('.');
    // With no dot, substr takes the whole suffix. "7.4242" splits into 7 and pid 4242;
    // "7.4242.bak" fails on the second part and is kept.
    if (!DecimalNumber(suffix.substr(0, dot))) {
        return false;
    }
    if (dot == std::string_view::npos) {
        return true;
    }
    const std::optional<long long> pid = DecimalNumber(suffix.substr(dot + 1));
    return pid && *pid != getpid() && !wexor::platform::ProcessIsRunning(*pid);
}

}  // namespace

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    if (path.empty()) {
        return {false, "empty config path"};
    }
    const auto nameTemporary = [](const std::filesystem::path& target) {
        return target.string() + std::string(kTemporaryInfix) + std::to_string(sTemporaryCounter.fetch_add(1)) + "." +
               std::to_string(getpid());
    };
    const AtomicWriteOutcome outcome = WriteFileAtomically(path, contents, nameTemporary);
    switch (outcome.stage) {
        case AtomicWriteStage::Done:
            return {true, {}};
        case AtomicWriteStage::Open:
            return {false, "unable to open temporary " + outcome.temporary.string()};
        case AtomicWriteStage::Write:
        case AtomicWriteStage::Sync:
            return {false, "unable to write temporary " + outcome.temporary.string()};
        case AtomicWriteStage::Resolve:
        case AtomicWriteStage::Replace:
            break;
    }
    // Reached by the resolve and replace stages, whose message carries the system error.
    return {false, "unable to replace " + path.string() + ": " + outcome.error.message()};
}

void RemoveStaleConfigTemporaries(const std::filesystem::path& path) {
    std::error_code error;
    // Links are followed first, so the search runs in the folder of the real file and uses its
    // name.
    const std::filesystem::path target = FileHelper::ResolveLinks(path, error);
    if (error || target.filename().empty()) {
        return;
    }
    const std::string prefix = target.filename().string() + std::string(kTemporaryInfix);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // The prefix test must come first: substr throws when the name is shorter than the prefix.
        // The symlink test is separate because is_regular_file follows links.
        if (!name.starts_with(prefix) || !IsStaleSuffix(std::string_view(name).substr(prefix.size())) ||
            !it->is_regular_file(typeError) || it->is_symlink(typeError)) {
            continue;
        }
        std::error_code removeError;
        // remove returns false without an error when the file is already gone, which needs no log
        // line.
        if (std::filesystem::remove(it->path(), removeError)) {
            spdlog::info("Removed the stale temporary {}", it->path().string());
        } else if (removeError) {
            spdlog::warn("Unable to remove the stale temporary {}: {}", it->path().string(), removeError.message());
        }
    }
}

}  // namespace Vuri
