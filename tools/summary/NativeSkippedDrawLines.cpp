/*
 * Prints the tallies of skipped draws as plain text lines, one per reason that occurred, so a run
 * that skipped nothing prints nothing. The queue's reasons come from a fixed table of names and
 * counters, the plan's from a map whose keys are the messages themselves. Both end in the same
 * printing helper, which fixes the line format.
 */
#include "tools/summary/NativeSkippedDrawLines.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "runtime/pica/plan/WexorPicaDrawPlanRefusals.h"
#include "runtime/pica/submission/WexorPicaDrawSkipCounts.h"
#include "runtime/services/kernel/NativeA32DmrText.h"

namespace WexorA32Window {

namespace {

// The reason comes last because it may contain spaces: a reader takes everything after "reason="
// to the end of the line. The cast is needed because std::uint64_t is unsigned long on some
// platforms, while %llu expects unsigned long long.
void PrintLine(std::FILE* out, const char* source, std::uint64_t count, const std::string& reason) {
    std::fprintf(out, "KESTROWE_SKIPPED_DRAWS source=%s count=%llu reason=%s\n", source,
                 static_cast<unsigned long long>(count), reason.c_str());
}

}  // namespace

void WriteNativeSkippedDrawLines(std::FILE* out, const WexorNativeGame::WexorPicaDrawSkipCounts* queue,
                                 const WexorNativeGame::WexorPicaDrawPlanRefusals* plan) {
    using Counts = WexorNativeGame::WexorPicaDrawSkipCounts;
    static constexpr std::array<std::pair<const char*, std::uint64_t Counts::*>, 7> kQueueReasons = {{
        {"undecodable_states", &Counts::undecodable_states},
        {"unmapped_index_buffers", &Counts::unmapped_index_buffers},
        {"unmapped_vertex_loaders", &Counts::unmapped_vertex_loaders},
        {"vertex_range_overflows", &Counts::vertex_range_overflows},
        {"loader_range_overflows", &Counts::loader_range_overflows},
        {"invalid_textures", &Counts::invalid_textures},
        {"unmapped_textures", &Counts::unmapped_textures},
    }};
    if (queue != nullptr) {
        for (const auto& [reason, counter] : kQueueReasons) {
            // Three invalid textures and nothing else give the single line "KESTROWE_SKIPPED_DRAWS
            // source=queue count=3 reason=invalid_textures".
            if (queue->*counter != 0) {
                // These names are literals from the table above, so they need no escaping, unlike
                // the plan's messages.
                PrintLine(out, "queue", queue->*counter, reason);
            }
        }
    }
    if (plan != nullptr) {
        for (const auto& [message, count] : plan->byMessage) {
            // A message may quote guest state: escaped, it stays on its one line.
            if (count != 0) {
                PrintLine(out, "plan", count, WexorNativeGame::EscapeNativeA32GuestBytes(message));
            }
        }
    }
}

}  // namespace WexorA32Window
