// The typed gameplay tier: selects the replacement by guest PC and turns the grouped replacements' result
// codes into counters. Rows whose replacements are not part of this build decline without counting, so
// the title module runs its own code there.

#include <cmath>
#include <cstdint>
#include <optional>

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/TypedActorLifecycle.h"
#include "game/hooks/typed/TypedActorMotion.h"
#include "game/hooks/typed/TypedAnimation.h"
#include "game/hooks/typed/TypedCamera.h"
#include "game/hooks/typed/TypedGameplayDispatch.h"
#include "game/hooks/typed/TypedPlayerQueries.h"
#include "game/hooks/typed/TypedStepReplacements.h"
#include "game/hooks/typed/TypedTimerBlocks.h"
#include "game/hooks/typed/TypedCallSequences.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "game/hooks/typed/WexorTypedGameplayTransientState.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using Stats = WexorTypedGameplayStats;
using Counter = std::uint64_t Stats::*;

// How one grouped replacement's codes are counted: ok code i + 1 counts ok[i] (and, for code 1,
// okAlso), the category and `calls`; the failure codes count a decline and their failure counter.
struct GroupedCodeTable {
    // Slots past the last ok code stay null, and CountWexorTypedGameplayCode tests for null before
    // it counts. With two ok codes, code 3 finds ok[2] null and falls through to the failure
    // codes.
    std::array<Counter, 6> ok{};
    // Set in kGameState alone, where code 1 raises both game_state_update_dispatches and
    // game_state_main_dispatches.
    Counter okAlso = nullptr;
    // May be null, as in kGameState; then an ok code raises `calls` and its own counter but no
    // category.
    Counter category = nullptr;
    int decline = 0;  // 0: the replacement has no decline code
    int readFailure = 0;
    int writeFailure = 0;
};

// Six ok codes fill the whole array, so a seventh needs a larger array as well as new failure
// codes. In each table the failure codes start right after the last ok code, and the numbers must
// match what the replacement returns.
const GroupedCodeTable kActorLifecycle{
    {&Stats::actor_init_callback_dispatches, &Stats::actor_init_callback_returns,
     &Stats::actor_update_callback_dispatches, &Stats::actor_destroy_callback_dispatches,
     &Stats::actor_resource_cleanup_dispatches, &Stats::actor_destroy_returns},
    nullptr,
    &Stats::actor_calls,
    7,
    8,
    9};
const GroupedCodeTable kAudioRequestCallback{
    {&Stats::audio_request_reference_acquire_dispatches, &Stats::audio_request_status_query_dispatches,
     &Stats::audio_request_reference_cleanup_dispatches, &Stats::audio_request_callback_returns},
    nullptr,
    nullptr,
    5,
    6,
    7};
// These numbers mirror the Code enum of the pause UI alpha replacement: 1 to 4 are ok, 5 is a
// decline, 6 a failed read and 7 a failed write. Changing either side alone miscounts.
const GroupedCodeTable kPauseUiAlpha{
    {&Stats::pause_ui_alpha_pause_state_dispatches, &Stats::pause_ui_alpha_first_step_dispatches,
     &Stats::pause_ui_alpha_tail_step_dispatches, &Stats::pause_ui_alpha_returns},
    nullptr,
    &Stats::actor_calls,
    5,
    6,
    7};
const GroupedCodeTable kDynaInteractionReset{
    {&Stats::dyna_interaction_reset_matches, &Stats::dyna_interaction_reset_misses},
    nullptr,
    &Stats::actor_calls,
    0,
    3,
    4};
const GroupedCodeTable kActorUpdateRecord{
    {&Stats::actor_update_record_initialize_calls, &Stats::actor_update_record_clear_calls},
    nullptr,
    &Stats::actor_calls,
    0,
    3,
    4};
// No decline code here, so the numbering runs 1 and 2 for ok, 3 for a failed read and 4 for a
// failed write.
const GroupedCodeTable kGameState{{&Stats::game_state_update_dispatches, &Stats::game_state_update_returns},
                                  &Stats::game_state_main_dispatches,
                                  nullptr,
                                  0,
                                  3,
                                  4};
const GroupedCodeTable kRecordInitializer{
    {&Stats::record_initializer_memzero_dispatches, &Stats::record_initializer_returns}, nullptr, nullptr, 3, 4, 5};
const GroupedCodeTable kPlayerLockOn{{&Stats::player_release_lock_on_calls}, nullptr, &Stats::player_calls, 0, 2, 3};

using Group = WexorTypedGroupedReplacement;

const GroupedCodeTable& TableOf(Group group) {
    switch (group) {
        case Group::ActorLifecycle:
            return kActorLifecycle;
        case Group::AudioRequestCallback:
            return kAudioRequestCallback;
        case Group::PauseUiAlpha:
            return kPauseUiAlpha;
        case Group::DynaInteractionReset:
            return kDynaInteractionReset;
        case Group::ActorUpdateRecord:
            return kActorUpdateRecord;
        case Group::GameState:
            return kGameState;
        case Group::RecordInitializer:
            return kRecordInitializer;
        // Leaves the switch for the shared return below, so a value outside the enum also gets a
        // valid table reference instead of running off the end of the function.
        case Group::PlayerLockOn:
            break;
    }
    return kPlayerLockOn;
}

// Which grouped replacement built here a PC belongs to; none for every other PC.
std::optional<Group> GroupOf(std::uint32_t pc) {
    // The list must agree with the PCs the replacement itself accepts. The four PauseUiAlpha
    // addresses, for example, are the entry and the three resume points its own switch handles; a
    // PC listed here but unknown there yields code 0 and is declined uncounted.
    switch (pc) {
        case 0x2D644C:
        case 0x2D646C:
        case 0x2D649C:
        case 0x2D64BC:
        case 0x2D64E0:
        case 0x4615D8:
        case 0x4615E8:
        case 0x4617A4:
            return Group::ActorLifecycle;
        case 0x465304:
        case 0x465318:
        case 0x465348:
        case 0x465364:
            return Group::AudioRequestCallback;
        case 0x47955C:
        case 0x47956C:
        case 0x4795EC:
        case 0x479660:
            return Group::PauseUiAlpha;
        case 0x47AF24:
            return Group::DynaInteractionReset;
        case 0x47C938:
        case 0x47CCDC:
            return Group::ActorUpdateRecord;
        case 0x417014:
        case 0x417024:
            return Group::GameState;
        case 0x2FFA20:
        case 0x2FFA40:
            return Group::RecordInitializer;
        case 0x334354:
            return Group::PlayerLockOn;
        default:
            return std::nullopt;
    }
}

int RunGrouped(Group group, std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
               std::uint32_t* blocks) {
    // The two groups with a single PC, DynaInteractionReset and PlayerLockOn, are called without
    // it; the others need it to tell their entry from their resume points.
    switch (group) {
        case Group::ActorLifecycle:
            return ExecuteWexorTypedActorLifecycle(pc, guest, memory, result, blocks);
        case Group::AudioRequestCallback:
            return ExecuteWexorTypedAudioRequestCallback(pc, guest, memory, result, blocks);
        case Group::DynaInteractionReset:
            return ExecuteWexorTypedDynaInteractionReset(guest, memory, result, blocks);
        case Group::ActorUpdateRecord:
            return ExecuteWexorTypedActorUpdateRecord(pc, guest, memory, result, blocks);
        case Group::GameState:
            return ExecuteWexorTypedGameState(pc, guest, memory, result, blocks);
        case Group::RecordInitializer:
            return ExecuteWexorTypedRecordInitializer(pc, guest, memory, result, blocks);
        case Group::PlayerLockOn:
            return ExecuteWexorTypedPlayerLockOn(guest, memory, result, blocks);
        case Group::PauseUiAlpha:
            return ExecuteWexorTypedPauseUiAlpha(pc, guest, memory, result, blocks);
    }
    // 0 belongs to no table, so it counts nothing and reports the PC as not handled.
    return 0;
}

}  // namespace

// Worked example for PauseUiAlpha: code 3 raises calls, actor_calls and
// pause_ui_alpha_tail_step_dispatches and returns true; code 6 raises retained_aot_fallbacks and
// read_failures and returns false.
bool CountWexorTypedGameplayCode(WexorTypedGroupedReplacement replacement, int code) {
    const GroupedCodeTable& table = TableOf(replacement);
    Stats& stats = MutableWexorTypedGameplayStats();
    // The range test comes first because code - 1 indexes the array: code 0 would give index -1,
    // and code 7 of ActorLifecycle would give index 6, one past the end.
    if (code >= 1 && code <= static_cast<int>(table.ok.size()) && table.ok[code - 1] != nullptr) {
        ++stats.calls;
        if (table.category != nullptr) {
            ++(stats.*table.category);
        }
        ++(stats.*table.ok[code - 1]);
        if (code == 1 && table.okAlso != nullptr) {
            ++(stats.*table.okAlso);
        }
        return true;
    }
    // Code 0 has to be excluded first, since tables without a decline code hold 0 in that field
    // and would otherwise count it as a decline.
    if (code != 0 && (code == table.decline || code == table.readFailure || code == table.writeFailure)) {
        ++stats.retained_aot_fallbacks;
        // A plain decline raises retained_aot_fallbacks alone; a failed read or write raises its
        // own counter on top of that.
        if (code == table.readFailure) {
            ++stats.read_failures;
        } else if (code == table.writeFailure) {
            ++stats.write_failures;
        }
    }
    return false;
}

bool ExecuteWexorTypedGameplay(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                               const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    // Positive subnormal rates pass; zero, negative, infinite and NaN rates run nothing.
    if (result == nullptr || !(context.update_rate > 0.0f) || !std::isfinite(context.update_rate)) {
        return false;
    }
    // Two answers are kept apart: an entry function's return value says whether it claims this PC,
    // and `handled` says whether the replacement ran. A claimed PC ends the search even when
    // handled is false, so no later function gets a second try at it.
    bool handled = false;
    if (ExecuteWexorTypedPlayerQueryEntry(pc, guest, memory, result, blocks, &handled)) {
        return handled;
    }
    if (ExecuteWexorTypedStepEntry(pc, guest, memory, result, context, blocks, &handled)) {
        return handled;
    }
    if (ExecuteWexorTypedActorMotionEntry(pc, guest, memory, result, context, blocks, &handled)) {
        return handled;
    }
    if (ExecuteWexorTypedTimerEntry(pc, guest, memory, result, context, blocks, &handled)) {
        return handled;
    }
    if (ExecuteWexorTypedAnimationEntry(pc, guest, memory, result, context, blocks, &handled)) {
        return handled;
    }
    if (ExecuteWexorTypedCameraEntry(pc, guest, memory, result, context, blocks, &handled)) {
        return handled;
    }
    // Reached only by PCs that none of the entry functions above claimed. A PC without a group
    // returns false and leaves the counters here alone.
    const std::optional<Group> group = GroupOf(pc);
    if (!group) {
        return false;
    }
    // RunGrouped finishes before the counting starts, so a replacement that throws has raised no
    // ok counter here and adds just the one fallback. The entry functions called earlier lie
    // outside this handler.
    try {
        return CountWexorTypedGameplayCode(*group, RunGrouped(*group, pc, guest, memory, result, blocks));
    } catch (...) {
        // A replacement that cannot decide lets the guest code run, as any decline does.
        ++MutableWexorTypedGameplayStats().retained_aot_fallbacks;
        return false;
    }
}

// Assigning a fresh object puts each member back to its default, so a member added to the type is
// reset without a change here.
void ResetWexorTypedGameplayTransientState() {
    MutableWexorTypedGameplayTransientState() = WexorTypedGameplayTransientState{};
}

// Clearing the statistics also drops the transient state, but clearing the transient state leaves
// the statistics as they are.
void ResetWexorTypedGameplayStats() {
    MutableWexorTypedGameplayStats() = WexorTypedGameplayStats{};
    ResetWexorTypedGameplayTransientState();
}

}  // namespace WexorNativeGame
