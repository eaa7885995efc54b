/*
 * Names write temporaries as name.tmp-pid-sequence and parses the process id back out, so a sweep
 * can tell a dead writer's leftovers from files still being written.
 */
#include "vuri/resource/archive/ArchiveTemporaries.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/ProcessLiveness.h"

namespace Vuri {

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";

// Eighteen digits stay below 10^18, so std::stoll on accepted text cannot overflow; a sign or
// empty text fails.
bool IsDecimal(std::string_view text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string NextArchiveTemporaryName(std::string_view name) {
    static std::atomic<std::uint64_t> sequence{0};
    return std::string(name) + std::string(kTemporaryInfix) + std::to_string(::getpid()) + "-" +
           std::to_string(sequence.fetch_add(1));
}

std::optional<long long> ArchiveTemporaryWriter(std::string_view fileName) {
    // The last infix counts, since the base name may contain one too: "a.tmp-1-0.tmp-7-3" yields
    // writer 7.
    const std::size_t infix = fileName.rfind(kTemporaryInfix);
    if (infix == std::string_view::npos || infix == 0) {
        return std::nullopt;
    }
    const std::string_view suffix = fileName.substr(infix + kTemporaryInfix.size());
    const std::size_t dash = suffix.find('-');
    if (dash == std::string_view::npos || !IsDecimal(suffix.substr(0, dash)) || !IsDecimal(suffix.substr(dash + 1))) {
        return std::nullopt;
    }
    return std::stoll(std::string(suffix.substr(0, dash)));
}

bool ArchiveTemporaryWriterGone(long long writer) {
    // A name carrying the current process id is never reported as gone, even if an earlier process
    // with that id left it.
    return writer != ::getpid() && !wexor::platform::ProcessIsRunning(writer);
}

}  // namespace Vuri
