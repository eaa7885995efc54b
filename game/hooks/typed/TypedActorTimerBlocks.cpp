// The actors' frame-counted timers outside the sign actor: the EnQo blink sequence with the return from its
// random pause, and the three timer blocks of the actor update loop (the context's freeze, an actor's
// freeze that skips its update, and its two effect timers before the update callback).

#include "game/gameplay/ActorTimers.h"
#include "game/hooks/typed/TypedTimerBlockStep.h"
#include "game/hooks/typed/TypedTimerBlocks.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kCpsrC;
using wexor::recomp::a32::kCpsrV;
using wexor::recomp::a32::kCpsrZ;
using wexor::recomp::a32::kRegLr;
using namespace wexor::gameplay;
using namespace typed;
using Stats = WexorTypedGameplayStats;
using O = TimerOutcome;

namespace {

// Signed halfword. The index sits in the next halfword (0x2B8 + 2 = 0x2BA), which lets the advance
// block check both fields with one four-byte range.
constexpr std::uint32_t kBlinkCountdown = 0x2B8;
constexpr std::uint32_t kBlinkIndex = 0x2BA;
// Both blink blocks continue here, except when the sequence wraps and a new pause has to be drawn
// first.
constexpr std::uint32_t kBlinkExit = 0x1B6130;
constexpr std::uint32_t kRandomRoutine = 0x3702C8;

// R4 the EnQo actor with both blink fields in range, R11 = R4 + 0x200.
bool BlinkGuard(const GuestState& regs) {
    // The index is the higher of the two fields, so a range check that reaches its last byte
    // covers the countdown as well. The R11 test confirms that the registers hold what the guest
    // code has set up by this point.
    return regs.r[4] != 0 && AddressFits(regs.r[4], kBlinkIndex, 2) && IsBasePlus(regs.r[4], 0x200, regs.r[11]);
}

// R4 an actor of the update loop with its timers in range, R0 = R4 + 0x100.
bool UpdateLoopActorGuard(const GuestState& regs, std::uint32_t lastOffset) {
    // The caller passes the highest offset it touches: 0x118 for the freeze timer, and 0x19C for
    // the effect timers, which covers the other one at 0x11A too.
    return regs.r[4] != 0 && AddressFits(regs.r[4], lastOffset, 2) && IsBasePlus(regs.r[4], 0x100, regs.r[0]);
}

}  // namespace

// Reads both blink fields, lets AdvanceActorBlinkState work out the next pair for this update,
// writes back only what changed and then picks the exit. A wrapped sequence leaves through the
// random routine, whose return lands in ExecuteEnQoBlinkRngReturnBlock. The other outcomes go
// straight to the common exit.
bool ExecuteEnQoBlinkAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                  const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x1B6028, &Stats::actor_calls, &Stats::enqo_blink_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            if (context.time == nullptr || !BlinkGuard(regs)) {
                return O::Decline;
            }
            const std::uint32_t actor = regs.r[4];
            std::int16_t countdown = 0;
            std::uint16_t index = 0;
            if (!ReadField(memory, actor, kBlinkCountdown, &countdown) ||
                !ReadField(memory, actor, kBlinkIndex, &index)) {
                return O::ReadFailure;
            }
            // The 4 is the same limit that the flags further down compare a changed index with, so
            // the two have to stay equal.
            const ActorBlinkStep next = AdvanceActorBlinkState(countdown, index, 4, *context.time);
            const bool countdownChanged = next.countdown != countdown;
            const bool indexChanged = next.frame_index != index;
            if (countdownChanged || indexChanged) {
                // Four bytes from the countdown span both halfwords. Checking them before the
                // first write keeps a refused index from leaving a new countdown behind on its
                // own.
                if (!FieldWritable(memory, actor, kBlinkCountdown, 4) ||
                    (countdownChanged && !WriteField(memory, actor, kBlinkCountdown, next.countdown)) ||
                    (indexChanged && !WriteField(memory, actor, kBlinkIndex, next.frame_index))) {
                    return O::WriteFailure;
                }
            }
            step.exit = kBlinkExit;
            if (next.outcome == ActorBlinkOutcome::Wrapped) {
                // The game draws the next pause's length: the random routine returns to the
                // block that stores it.
                step.SetFlags(kCpsrZ | kCpsrC);
                // The two arguments of the random routine. LR is the entry PC of the block that
                // stores the pause, so the routine's result in R0 arrives there like that of an
                // ordinary guest call.
                regs.r[0] = 30;
                regs.r[1] = 30;
                regs.r[kRegLr] = 0x1B6074;
                step.exit = kRandomRoutine;
                step.Count(&Stats::enqo_blink_rng_dispatches);
            } else if (next.outcome == ActorBlinkOutcome::Advanced) {
                // R0 and the flags describe the field that moved last. An index going from 1 to 2
                // leaves R0 = 2 compared with 4, while a countdown going from 5 to 4 with the
                // index unchanged leaves R0 = 4 compared with 0. A hold touches neither R0 nor the
                // flags.
                regs.r[0] = indexChanged ? next.frame_index : SignExtend16(static_cast<std::uint16_t>(next.countdown));
                step.SetCompare(regs.r[0], indexChanged ? 4 : 0);
            }
            // A wrap counts as a logical advance too, because only Hold is told apart here.
            step.Count(next.outcome == ActorBlinkOutcome::Hold ? &Stats::enqo_blink_intermediate_holds
                                                               : &Stats::enqo_blink_logical_advances);
            step.Count(&Stats::enqo_blink_timer_advances, countdownChanged ? 1 : 0);
            step.Count(&Stats::enqo_blink_sequence_advances, indexChanged ? 1 : 0);
            return O::Done;
        });
}

// Second half of a wrap: takes the random routine's result from R0 and stores it as the new
// countdown. No time step is involved, which is why the context parameter has no name.
bool ExecuteEnQoBlinkRngReturnBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                    const WexorTypedGameplayContext&, std::uint32_t* blocks) {
    return RunTimerBlock(0x1B6074, &Stats::actor_calls, &Stats::enqo_blink_rng_returns, guest, result, blocks,
                         [&](TimerBlockStep& step) {
                             if (!BlinkGuard(step.regs)) {
                                 return O::Decline;
                             }
                             const std::uint32_t actor = step.regs.r[4];
                             std::uint16_t index = 0;
                             if (!ReadField(memory, actor, kBlinkIndex, &index)) {
                                 return O::ReadFailure;
                             }
                             // A pause is stored only while the sequence stands at its first
                             // index. Any other index declines before memory is written.
                             if (index != 0) {
                                 return O::Decline;
                             }
                             // Only the low halfword of R0 is kept: 0x1003C would be stored as
                             // 0x3C.
                             const auto pause = static_cast<std::uint16_t>(step.regs.r[0]);
                             if (!WriteField(memory, actor, kBlinkCountdown, pause)) {
                                 return O::WriteFailure;
                             }
                             step.exit = kBlinkExit;
                             return O::Done;
                         });
}

// Steps the freeze byte at offset 2 of the structure in R0, then leaves R0, R1 and the flags for
// the code at 0x461474. The byte is written only when the step decremented it, so an update that
// holds the timer causes no guest write.
bool ExecuteActorUpdateAllContextFreezeBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                             const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x461460, &Stats::actor_calls, &Stats::actor_update_all_context_freeze_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            const std::uint32_t updateContext = regs.r[0];
            if (context.time == nullptr || updateContext == 0 || !AddressFits(updateContext, 0x2, 1)) {
                return O::Decline;
            }
            std::uint8_t freeze = 0;
            if (!ReadField(memory, updateContext, 0x2, &freeze)) {
                return O::ReadFailure;
            }
            const ActorContextFreezeTimerStep next = AdvanceActorContextFreezeTimer(freeze, *context.time);
            if (next.decremented && !WriteField(memory, updateContext, 0x2, next.timer)) {
                return O::WriteFailure;
            }
            // R0 takes the timer after the step, but the flags below come from the byte as it was
            // read. A freeze of 1 that drops to 0 therefore leaves R0 = 0 with Z clear, and Z is
            // set only when the timer was already 0 on entry.
            regs.r[0] = next.timer;
            if (freeze != 0) {
                // R1 receives the structure's address only on this path. With a timer already at 0
                // it keeps its old value.
                regs.r[1] = updateContext;
                step.SetFlags(kCpsrC);
            } else {
                step.SetFlags(kCpsrZ | kCpsrC);
            }
            step.CountChange(next.decremented, &Stats::actor_update_all_context_freeze_logical_advances,
                             &Stats::actor_update_all_context_freeze_intermediate_holds);
            step.exit = 0x461474;
            return O::Done;
        });
}

// Steps the actor's freeze halfword at 0x118 and uses the result as a gate: one exit carries on
// with the actor, the other passes over its update. The new timer is left in R1.
bool ExecuteActorUpdateAllInstanceFreezeBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                              const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x461730, &Stats::actor_calls, &Stats::actor_update_all_instance_freeze_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            if (context.time == nullptr || !UpdateLoopActorGuard(regs, 0x118)) {
                return O::Decline;
            }
            const std::uint32_t actor = regs.r[4];
            std::uint16_t freeze = 0;
            if (!ReadField(memory, actor, 0x118, &freeze)) {
                return O::ReadFailure;
            }
            const ActorInstanceFreezeTimerStep next = AdvanceActorInstanceFreezeTimer(freeze, *context.time);
            if (next.decremented && !WriteField(memory, actor, 0x118, next.timer)) {
                return O::WriteFailure;
            }
            regs.r[1] = next.timer;
            if (freeze != 0) {
                // SUBS of the timer: N and C from the subtraction of a positive halfword, V as it was.
                step.SetFlags((regs.cpsr & kCpsrV) | (next.timer == 0 ? kCpsrZ : 0));
            } else {
                step.SetFlags(kCpsrZ | kCpsrC);
            }
            step.CountChange(next.decremented, &Stats::actor_update_all_instance_freeze_logical_advances,
                             &Stats::actor_update_all_instance_freeze_intermediate_holds);
            // The gate follows the step's result and not the halfword read above, so a step that
            // reports zero lets the actor through in the same pass even if the timer was not zero
            // on entry.
            if (next.is_zero) {
                step.exit = 0x461750;
                step.Count(&Stats::actor_update_all_instance_freeze_gate_passes);
            } else {
                // The actor is not updated on this step.
                step.exit = 0x4617C4;
                step.Count(&Stats::actor_update_all_instance_freeze_gate_skips);
            }
            return O::Done;
        });
}

// Steps two independent halfwords, an unsigned one at 0x11A and a signed one at 0x19C, in one call
// and then continues at a single exit. Neither timer decides whether the callback is reached.
bool ExecuteActorUpdateAllEffectTimersBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                            const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x461784, &Stats::actor_calls, &Stats::actor_update_all_effect_timer_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            if (context.time == nullptr || !UpdateLoopActorGuard(regs, 0x19C)) {
                return O::Decline;
            }
            const std::uint32_t actor = regs.r[4];
            std::uint16_t first = 0;
            std::int16_t second = 0;
            if (!ReadField(memory, actor, 0x11A, &first) || !ReadField(memory, actor, 0x19C, &second)) {
                return O::ReadFailure;
            }
            const ActorEffectTimersStep next = AdvanceActorEffectTimers(first, second, *context.time);
            // The order matters: both fields are checked before either is written, so a second
            // field that cannot be written leaves the first one as it was. Fields that were not
            // decremented are neither checked nor written.
            if ((next.first_decremented && !FieldWritable(memory, actor, 0x11A, 2)) ||
                (next.second_decremented && !FieldWritable(memory, actor, 0x19C, 2)) ||
                (next.first_decremented && !WriteField(memory, actor, 0x11A, next.first)) ||
                (next.second_decremented && !WriteField(memory, actor, 0x19C, next.second))) {
                return O::WriteFailure;
            }
            // Only the second timer shows in the registers. R1 is its new value with the sign
            // extended, while the flags compare its old value with 0, so a timer going from 1 to 0
            // gives R1 = 0 and flags for 1 against 0.
            regs.r[1] = SignExtend16(static_cast<std::uint16_t>(next.second));
            step.SetCompare(SignExtend16(static_cast<std::uint16_t>(second)), 0);
            step.Count(&Stats::actor_update_all_effect_timer_logical_field_advances,
                       (next.first_decremented ? 1u : 0u) + (next.second_decremented ? 1u : 0u));
            // When Tick reports no tick, each timer still running counts as one held field. The
            // signed timer runs only above 0: first = 3 and second = -1 count one hold, first = 3
            // and second = 2 count two.
            if (!Tick(*context.time)) {
                step.Count(&Stats::actor_update_all_effect_timer_intermediate_field_holds,
                           (second > 0 ? 1u : 0u) + (first != 0 ? 1u : 0u));
            }
            // The update callback's entry, itself a replaced block.
            step.exit = 0x4617A4;
            return O::Done;
        });
}

}  // namespace WexorNativeGame
