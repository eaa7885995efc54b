// The player's damage and state timers: the respawn damage state, the common countdowns, the invincibility
// timer with the actions that hold it, the damage run before its guest call, the damage flicker and the
// attention persistence counter.

#include <algorithm>
#include <array>

#include "game/gameplay/PlayerTimers.h"
#include "game/hooks/typed/TypedTimerBlockStep.h"
#include "game/hooks/typed/TypedTimerBlocks.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kCpsrC;
using wexor::recomp::a32::kCpsrN;
using wexor::recomp::a32::kCpsrZ;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;
using namespace wexor::gameplay;
using namespace typed;
using Stats = WexorTypedGameplayStats;
using O = TimerOutcome;

namespace {

// R4 the player with its fields up to `lastOffset` + 1 in range, R6 = R4 + 0x2000.
bool PlayerGuard(const GuestState& regs, std::uint32_t lastOffset) {
    // The width of one byte makes lastOffset the highest byte a block may touch through R4, so a
    // caller passes the largest field offset it uses.
    return regs.r[4] != 0 && AddressFits(regs.r[4], lastOffset, 1) && IsBasePlus(regs.r[4], 0x2000, regs.r[6]);
}

// The countdown blocks also keep R4 + 0x2400 in the word at SP + 64.
O StackPlayerGuard(const GuestState& regs, const NativeA32Memory& memory) {
    // Done here means only that the guard passed. Callers go on with the block on Done and return
    // every other outcome unchanged.
    const std::uint32_t sp = regs.r[kRegSp];
    if (!AddressFits(sp, 64, 4)) {
        return O::Decline;
    }
    std::uint32_t saved = 0;
    // An unreadable stack word is reported as a read failure, while a readable word with the wrong
    // value is a plain decline.
    if (!ReadGuest(memory, sp + 64, &saved)) {
        return O::ReadFailure;
    }
    return IsBasePlus(regs.r[4], 0x2400, saved) ? O::Done : O::Decline;
}

}  // namespace

// Advances the signed state byte at 0x249E, and only while it is negative. The new state goes to
// memory if it changed, and to R0 and the flags in either case; reaching zero selects a different
// exit.
bool ExecutePlayerRespawnDamageAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                            const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x250B08, &Stats::player_calls, &Stats::respawn_damage_block_calls, guest, result, blocks,
                         [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             if (context.time == nullptr || !PlayerGuard(regs, 0x249E)) {
                                 return O::Decline;
                             }
                             std::int8_t state = 0;
                             if (!ReadSignedByteField(memory, regs.r[4], 0x249E, &state)) {
                                 return O::ReadFailure;
                             }
                             // R0 must already hold this same byte, sign-extended: for a byte of
                             // 0xFF (-1) R0 has to be 0xFFFFFFFF. A state of zero or more is
                             // declined before anything is written.
                             if (state >= 0 || SignExtend8(static_cast<std::uint8_t>(state)) != regs.r[0]) {
                                 return O::Decline;
                             }
                             std::int8_t next = state;
                             // The update works on a copy, so comparing it with the state read
                             // above tells whether a store is needed.
                             const bool reachedZero = PlayerAdvanceRespawnDamageState(next, *context.time);
                             const bool changed = next != state;
                             if (changed && !WriteField(memory, regs.r[4], 0x249E, static_cast<std::uint8_t>(next))) {
                                 return O::WriteFailure;
                             }
                             regs.r[0] = SignExtend8(static_cast<std::uint8_t>(next));
                             // R0 and the flags describe the state after the update, even when it
                             // held its value.
                             step.SetCompare(regs.r[0], 0);
                             step.CountChange(changed, &Stats::respawn_damage_logical_advances,
                                              &Stats::respawn_damage_intermediate_holds);
                             step.exit = 0x250B44;
                             // Only the update that brings the state to zero leaves through
                             // 0x250B1C; a hold or an advance that stays below zero goes to
                             // 0x250B44.
                             if (reachedZero) {
                                 step.exit = 0x250B1C;
                                 step.Count(&Stats::respawn_damage_audio_dispatches);
                             }
                             return O::Done;
                         });
}

// Loads four byte counters, updates them together in one call and writes back those that changed.
// It then prepares the registers, the stack word and the flags that the following block expects,
// choosing that block by two bits of the word at 0x1710.
bool ExecutePlayerCommonCountdownBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                       const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x250B50, &Stats::player_calls, &Stats::common_countdown_block_calls, guest, result, blocks,
                         [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             // 0x249F is the highest of the offsets used below, so this one check
                             // covers the other fields too.
                             if (context.time == nullptr || !PlayerGuard(regs, 0x249F)) {
                                 return O::Decline;
                             }
                             if (const O stack = StackPlayerGuard(regs, memory); stack != O::Done) {
                                 return stack;
                             }
                             const std::uint32_t player = regs.r[4];
                             // The order matters: entry i is loaded into and stored from c0 to c3
                             // in turn, and it is also the order of the stores. Entry 2 (0x249F)
                             // has a statistic of its own at the end.
                             constexpr std::array<std::uint32_t, 4> kOffsets = {0x247E, 0x227A, 0x249F, 0x2482};
                             std::array<std::uint8_t, 4> old{};
                             std::uint32_t stateFlags = 0;
                             for (std::size_t i = 0; i < old.size(); ++i) {
                                 if (!ReadField(memory, player, kOffsets[i], &old[i])) {
                                     return O::ReadFailure;
                                 }
                             }
                             // This is the last read of the block. All reads come before the first
                             // store, so a read failure leaves guest memory as it was.
                             if (!ReadField(memory, player, 0x1710, &stateFlags)) {
                                 return O::ReadFailure;
                             }
                             PlayerCommonCountdownState state{old[0], old[1], old[2], old[3]};
                             PlayerUpdateCommonCountdowns(state, *context.time);
                             const std::array<std::uint8_t, 4> next = {state.c0, state.c1, state.c2, state.c3};
                             // Byte by byte, as the guest stores them: a failing store leaves the earlier ones written.
                             for (std::size_t i = 0; i < next.size(); ++i) {
                                 // Unchanged counters are not stored, so their old bytes are
                                 // neither rewritten nor able to cause a write failure.
                                 if (next[i] != old[i] && !WriteField(memory, player, kOffsets[i], next[i])) {
                                     return O::WriteFailure;
                                 }
                             }
                             const std::uint32_t frame = regs.r[10] + 0x208C;
                             // The stack guard has shown that SP + 64 to SP + 67 fit in the
                             // address space, so the word at SP + 60 fits as well.
                             if (!WriteField(memory, regs.r[kRegSp], 60, frame)) {
                                 return O::WriteFailure;
                             }
                             regs.r[0] = stateFlags;
                             regs.r[1] = frame;
                             // The invincibility block declines unless R5 holds exactly this sum,
                             // so it must be set before leaving.
                             regs.r[5] = player + 0x1000;
                             // Both bits have to be set, not just one: 0x22000001 leaves through
                             // 0x250BB4 with the flags clear, while 0x20000000 sets Z and goes on
                             // to 0x250BE4.
                             if ((stateFlags & 0x22000000u) == 0x22000000u) {
                                 step.SetFlags(0);
                                 step.exit = 0x250BB4;
                             } else {
                                 step.SetFlags(kCpsrZ);
                                 step.exit = 0x250BE4;  // the invincibility block
                             }
                             // Index 2 is left out because it is counted separately below. A
                             // counter that changed counts as an advance; one that stayed the same
                             // counts as a hold only if it is nonzero and this update is not a
                             // tick, so idle counters at zero add nothing.
                             for (std::size_t i : {0u, 1u, 3u}) {
                                 if (next[i] != old[i]) {
                                     step.Count(&Stats::common_countdown_logical_field_advances);
                                 } else if (old[i] != 0 && !Tick(*context.time)) {
                                     step.Count(&Stats::common_countdown_logical_field_intermediate_holds);
                                 }
                             }
                             step.Count(&Stats::fairy_revive_grace_timer_advances, next[2] != old[2] ? 1 : 0);
                             return O::Done;
                         });
}

// Reads the signed timer at 0x2488 and sets R0, R2 and the flags by its sign before the update
// runs. These registers follow from the old value, so they come out the same whether or not the
// update moves the timer this time. Only a positive timer can be held by the current action.
bool ExecutePlayerInvincibilityTimerBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                          const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x250BE4, &Stats::player_calls, &Stats::invincibility_timer_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            // R5 must be the player plus 0x1000, as the common countdown block leaves it.
            if (context.time == nullptr || !PlayerGuard(regs, 0x2488) || !IsBasePlus(regs.r[4], 0x1000, regs.r[5])) {
                return O::Decline;
            }
            if (const O stack = StackPlayerGuard(regs, memory); stack != O::Done) {
                return stack;
            }
            const std::uint32_t player = regs.r[4];
            std::int8_t timer = 0;
            if (!ReadSignedByteField(memory, player, 0x2488, &timer)) {
                return O::ReadFailure;
            }
            bool hold = false;
            if (timer < 0) {
                // A timer of -3 gives R0 = 0xFFFFFFFE. The flags are those of an A32 compare of a
                // negative number with 0: N for the sign, and C because subtracting 0 never
                // borrows.
                regs.r[0] = static_cast<std::uint32_t>(timer + 1);
                step.SetFlags(kCpsrN | kCpsrC);
            } else if (timer == 0) {
                // With the timer at zero, R0 takes the saved word at SP + 64, which the stack
                // guard has already matched against R4 + 0x2400.
                if (!ReadGuest(memory, regs.r[kRegSp] + 64, &regs.r[0])) {
                    return O::ReadFailure;
                }
                step.SetFlags(kCpsrZ | kCpsrC);
            } else {
                // The actions during which a positive timer holds.
                std::uint32_t routine = 0;
                std::array<std::uint32_t, 4> actions{};
                // The action list is read from guest memory, and only for a positive timer, so an
                // unreadable list cannot stop the zero and negative cases.
                if (!ReadField(memory, player, 0x1708, &routine) || !ReadGuestWords(memory, 0x251314, &actions)) {
                    return O::ReadFailure;
                }
                // The search stops at the first match, and R2 then receives that entry. Without a
                // match R2 receives the last entry, the one the flags are compared with, as if the
                // list had been checked one entry after another.
                const auto held = std::find(actions.begin(), actions.end(), routine);
                hold = held != actions.end();
                if (hold) {
                    regs.r[0] = routine;
                    regs.r[2] = *held;
                    step.SetFlags(kCpsrZ | kCpsrC);
                } else {
                    // For a timer of 5 that is not held, R0 becomes 4 even if the update below
                    // leaves the timer at 5.
                    regs.r[0] = static_cast<std::uint32_t>(timer - 1);
                    regs.r[2] = actions.back();
                    step.SetCompare(routine, actions.back());
                }
            }
            std::int8_t next = timer;
            // The hold decision has to be made before this call, which takes it as an argument and
            // changes the copy in place.
            PlayerUpdateInvincibilityTimer(next, hold, *context.time);
            const bool changed = next != timer;
            if (changed && !WriteField(memory, player, 0x2488, static_cast<std::uint8_t>(next))) {
                return O::WriteFailure;
            }
            // R1 carries the timer as it was read, not the value just stored.
            regs.r[1] = SignExtend8(static_cast<std::uint8_t>(timer));
            if (changed) {
                step.Count(&Stats::invincibility_timer_logical_advances);
            } else if (timer != 0) {
                // A positive timer that an action holds unchanged is counted here and again in the
                // action hold counter below. A timer at zero is not counted as a hold.
                step.Count(&Stats::invincibility_timer_intermediate_holds);
            }
            step.Count(&Stats::invincibility_timer_positive_action_holds, hold ? 1 : 0);
            step.exit = 0x250C30;  // the damage-run block
            return O::Done;
        });
}

// Updates the byte timer at 0x227C and then always leaves into the guest call, whether the timer
// is zero, held or changed. The store comes first, so the callee sees the updated timer in memory.
bool ExecutePlayerDamageRunTimerBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                      const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x250C30, &Stats::player_calls, &Stats::damage_run_timer_block_calls, guest, result, blocks,
                         [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             if (context.time == nullptr || !PlayerGuard(regs, 0x227C)) {
                                 return O::Decline;
                             }
                             const std::uint32_t player = regs.r[4];
                             std::uint8_t timer = 0;
                             if (!ReadField(memory, player, 0x227C, &timer)) {
                                 return O::ReadFailure;
                             }
                             std::uint8_t next = timer;
                             PlayerUpdateDamageRunTimer(next, *context.time);
                             if (next != timer && !WriteField(memory, player, 0x227C, next)) {
                                 return O::WriteFailure;
                             }
                             // The flags come from the timer before the update: a timer of 1
                             // compares as nonzero even if the update has just brought it to 0.
                             step.SetCompare(timer, 0);
                             // The block ends in the guest call that runs the damage action.
                             regs.r[0] = regs.r[10];
                             regs.r[1] = player;
                             // The callee returns to 0x250C4C through R14, while the exit below is
                             // the callee's own entry. Both are needed for the call to come back
                             // into the player code.
                             EnterCallee(regs, 0x250C4C);
                             step.exit = 0x3C45F4;
                             // A timer that was already zero counts neither as an advance nor as a
                             // hold.
                             if (timer != 0) {
                                 step.CountChange(next != timer, &Stats::damage_run_timer_logical_advances,
                                                  &Stats::damage_run_timer_intermediate_holds);
                             }
                             return O::Done;
                         });
}

// Limits the step requested in R11, advances the byte counter at 0x227B by means of it, and leaves
// the limited step in R11 for the code that follows.
bool ExecutePlayerDamageFlickerCounterBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                            const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x4BF6D8, &Stats::player_calls, &Stats::damage_flicker_counter_block_calls, guest, result,
                         blocks, [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             const std::uint32_t player = regs.r[4];
                             // PlayerGuard does not fit here because this block keeps the player
                             // plus 0x2000 in R5 rather than R6, so the same checks are written
                             // out.
                             if (context.time == nullptr || player == 0 || !AddressFits(player, 0x227B, 1) ||
                                 !IsBasePlus(player, 0x2000, regs.r[5])) {
                                 return O::Decline;
                             }
                             std::uint8_t counter = 0;
                             if (!ReadField(memory, player, 0x227B, &counter)) {
                                 return O::ReadFailure;
                             }
                             // The request is read as signed, so 0xFFFFFFFF is -1 and is raised to
                             // 8 rather than cut to 40.
                             const auto requested = static_cast<std::int32_t>(regs.r[11]);
                             // Requests of 3, 20 and 100 become 8, 20 and 40. The result always
                             // fits in a byte, so the narrowing in the next call loses nothing.
                             const std::int32_t stepSize = std::clamp(requested, 8, 40);
                             std::uint8_t next = counter;
                             PlayerAdvanceDamageFlickerAnimationCounter(next, static_cast<std::uint8_t>(stepSize),
                                                                        *context.time);
                             const bool changed = next != counter;
                             if (changed && !WriteField(memory, player, 0x227B, next)) {
                                 return O::WriteFailure;
                             }
                             // This needs the unlimited request, so it must run before R11 is
                             // replaced. A request of 3 is compared with 8, and 20 or 100 with 40.
                             step.SetCompare(regs.r[11], requested < 8 ? 8 : 40);
                             regs.r[11] = static_cast<std::uint32_t>(stepSize);
                             // The sum uses the old counter and is not cut to a byte: a step of 40
                             // and a counter of 250 give 290. It is set even when the update holds
                             // the counter.
                             regs.r[0] = static_cast<std::uint32_t>(stepSize) + counter;
                             step.CountChange(changed, &Stats::damage_flicker_counter_logical_advances,
                                              &Stats::damage_flicker_counter_intermediate_holds);
                             step.exit = 0x4BF6F8;
                             return O::Done;
                         });
}

// Advances the byte counter at 0x174F. R0 receives the counter after the update, while the flags
// come from the value a plain increment would have given, so the two can differ once the counter
// stops rising.
bool ExecutePlayerAttentionPersistenceAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                                   const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x25101C, &Stats::player_calls, &Stats::attention_persistence_block_calls, guest, result,
                         blocks, [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             const std::uint32_t player = regs.r[4];
                             // Here R5 has to be the player plus 0x1000, unlike in the flicker
                             // block, where it is the player plus 0x2000.
                             if (context.time == nullptr || player == 0 || !AddressFits(player, 0x174F, 1) ||
                                 !IsBasePlus(player, 0x1000, regs.r[5])) {
                                 return O::Decline;
                             }
                             std::uint8_t counter = 0;
                             if (!ReadField(memory, player, 0x174F, &counter)) {
                                 return O::ReadFailure;
                             }
                             std::uint8_t next = counter;
                             PlayerAdvanceAttentionPersistenceCounter(next, *context.time);
                             const bool changed = next != counter;
                             if (changed && !WriteField(memory, player, 0x174F, next)) {
                                 return O::WriteFailure;
                             }
                             const bool tick = Tick(*context.time);
                             regs.r[0] = next;
                             // The increment is applied only on a tick and cut to a byte before
                             // the compare: 253 gives 254 on a tick and stays 253 otherwise, and
                             // 255 wraps to 0 on a tick.
                             step.SetCompare(static_cast<std::uint8_t>(counter + (tick ? 1u : 0u)), 254);
                             // A tick that did not move the counter means that it is at its limit.
                             // Without a tick, an unchanged counter is an ordinary hold between
                             // ticks.
                             if (tick && !changed) {
                                 step.Count(&Stats::attention_persistence_saturation_holds);
                             } else {
                                 step.CountChange(changed, &Stats::attention_persistence_logical_advances,
                                                  &Stats::attention_persistence_intermediate_holds);
                             }
                             step.exit = 0x251044;
                             return O::Done;
                         });
}

}  // namespace WexorNativeGame
