/*
 * Holds the single counter record and a constant table of names and fields built from the same
 * list, and hands the record out by copy or by reference.
 */
#include "game/hooks/typed/WexorTypedGameplayStats.h"

#include <array>

namespace WexorNativeGame {
namespace {

constexpr std::array kCounters = {
#define WEXOR_TYPED_GAMEPLAY_ENTRY(name) WexorTypedGameplayCounter{#name, &WexorTypedGameplayStats::name},
    WEXOR_TYPED_GAMEPLAY_COUNTERS(WEXOR_TYPED_GAMEPLAY_ENTRY)
#undef WEXOR_TYPED_GAMEPLAY_ENTRY
};
static_assert(kCounters.size() == kWexorTypedGameplayCounterCount);

WexorTypedGameplayStats gStats;

}  // namespace

// The span views static storage, so it never dangles.
std::span<const WexorTypedGameplayCounter> WexorTypedGameplayCounters() {
    return kCounters;
}

bool WexorTypedGameplayCounterInRunSummary(std::string_view name) {
    // Matches exact names, so an unknown name also gives true.
    return name != "game_state_update_dispatches" && name != "game_state_main_dispatches" &&
           name != "game_state_update_returns";
}

WexorTypedGameplayStats GetWexorTypedGameplayStats() {
    return gStats;
}

WexorTypedGameplayStats& MutableWexorTypedGameplayStats() {
    return gStats;
}

}  // namespace WexorNativeGame
