// The player's action timers: the fishing item's recovery, the melee action timer with its combo, the
// weapon-tip combo with the guest's own float arithmetic, the underwater timer and the random turn timer
// with its refill from the game's random-number routine.

#include <array>

#include "game/gameplay/PlayerTimers.h"
#include "game/hooks/typed/TypedTimerBlockStep.h"
#include "game/hooks/typed/TypedTimerBlocks.h"
#include "runtime/guest/cpu/VfpBinary32.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace wexor::gameplay;
using namespace typed;
using Stats = WexorTypedGameplayStats;
using O = TimerOutcome;

namespace {

// The refresh block at the end of the file leaves through this guest address, so the draw runs as
// guest code and not here.
constexpr std::uint32_t kRandomRoutine = 0x3702C8;
// An unsigned halfword counted from R4, which is the same place as R7 + 0x24 once the guard has
// tied R7 to R4 + 0x2200.
constexpr std::uint32_t kUnderwaterTimer = 0x2224;
// Counted from the object in R4 of the two turn-timer blocks, a signed halfword two bytes in.
constexpr std::uint32_t kRandomTurnTimer = 0x2;
// Trap enables (bits 8..12, 15) and vector length and stride (16..18, 20..21): the block's scalar
// arithmetic is only the guest's own with all of them clear.
constexpr std::uint32_t kFpscrTrapsAndVector = 0x00001F00u | 0x00008000u | 0x00070000u | 0x00300000u;

// R4 the player with its underwater timer in range, R7 = R4 + 0x2200.
bool UnderwaterGuard(const GuestState& regs) {
    // Zero is rejected first, then the halfword must fit the address range, and R7 must agree with
    // R4. A register that does not hold the expected base declines the block instead of working on
    // a different address.
    return regs.r[4] != 0 && AddressFits(regs.r[4], kUnderwaterTimer, 2) && IsBasePlus(regs.r[4], 0x2200, regs.r[7]);
}

// R4 the player with the halfword at `lastOffset` in range, R6 = R4 + 0x2000, R7 = R4 + 0x2200.
bool PlayerActionGuard(const GuestState& regs, std::uint32_t lastOffset) {
    // The width of 2 matters to the melee caller: it passes 0x2228, so the check covers the timer
    // byte there and the combo byte at 0x2229.
    return regs.r[4] != 0 && AddressFits(regs.r[4], lastOffset, 2) && IsBasePlus(regs.r[4], 0x2000, regs.r[6]) &&
           IsBasePlus(regs.r[4], 0x2200, regs.r[7]);
}

// The low word of a VFP helper's result, its exception flags ORed into the guest FPSCR.
std::uint32_t Vfp(GuestState& regs, std::uint64_t outcome) {
    // ORing keeps flags raised by earlier operations. For example, an outcome of
    // 0x00000010'3F800000 raises bit 4 of FPSCR and returns 0x3F800000, the bits of 1.0.
    regs.fpscr |= static_cast<std::uint32_t>(outcome >> 32);
    return static_cast<std::uint32_t>(outcome);
}

// Body shared by the reset and increment entries, which differ in `underwater`. That flag selects
// the register checks, the direction given to the gameplay function and whether a change is
// counted; both paths leave at the same guest address.
O UnderwaterTimer(TimerBlockStep& step, NativeA32Memory& memory, const WexorTypedGameplayContext& context,
                  bool underwater) {
    GuestState& regs = step.regs;
    if (context.time == nullptr || !UnderwaterGuard(regs)) {
        return O::Decline;
    }
    std::uint16_t timer = 0;
    if (!ReadField(memory, regs.r[4], kUnderwaterTimer, &timer)) {
        return O::ReadFailure;
    }
    // The increment entry expects the timer already loaded in R0 and the limit in R1, so a
    // mismatch with memory declines before anything changes. A timer of 449 is accepted and 450 is
    // declined. The reset entry makes no demand on R0 or R1.
    if (underwater && (timer != regs.r[0] || timer >= 450 || regs.r[1] != 450)) {
        return O::Decline;
    }
    // The gameplay function edits `next` in place, and `timer` keeps the value read so that the
    // two can be compared below.
    std::uint16_t next = timer;
    PlayerUpdateUnderwaterTimer(next, underwater, *context.time);
    // A held timer causes no store at all, and a failed store returns before R0 is touched.
    if (next != timer && !WriteField(memory, regs.r[4], kUnderwaterTimer, next)) {
        return O::WriteFailure;
    }
    // The value is unsigned, so R0 receives it zero-extended.
    regs.r[0] = next;
    if (underwater) {
        step.CountChange(next != timer, &Stats::underwater_timer_logical_advances,
                         &Stats::underwater_timer_intermediate_holds);
    }
    step.exit = 0x252064;
    return O::Done;
}

}  // namespace

// Covers guest code from 0x251374 to the exit at 0x251384. It moves the signed halfword at 0x2248
// through the gameplay function and hands the guest the new value in R0, with a comparison made on
// the old one.
bool ExecutePlayerFishingStateRecoveryBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                            const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x251374, &Stats::player_calls, &Stats::fishing_state_block_calls, guest, result, blocks,
                         [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             // R0 must already hold 2, because the same constant is passed to the
                             // gameplay function below; another value would make the native step
                             // differ from what the registers ask for.
                             if (context.time == nullptr || regs.r[0] != 2 || !PlayerActionGuard(regs, 0x2248)) {
                                 return O::Decline;
                             }
                             std::int16_t state = 0;
                             if (!ReadField(memory, regs.r[4], 0x2248, &state)) {
                                 return O::ReadFailure;
                             }
                             std::int16_t next = state;
                             PlayerAdvanceFishingItemStateTowardReady(next, 2, *context.time);
                             if (next != state && !WriteField(memory, regs.r[4], 0x2248, next)) {
                                 return O::WriteFailure;
                             }
                             // R0 carries the new value while the compare takes the old one, so
                             // the two must not be merged. If -3 steps to -2, R0 becomes
                             // 0xFFFFFFFE and the compare works on 0xFFFFFFFD and 0.
                             regs.r[0] = SignExtend16(static_cast<std::uint16_t>(next));
                             step.SetCompare(SignExtend16(static_cast<std::uint16_t>(state)), 0);
                             // Only a state that was negative on entry counts as an advance or a
                             // hold; zero and positive states leave both counters alone.
                             if (state < 0) {
                                 step.CountChange(next != state, &Stats::fishing_state_logical_advances,
                                                  &Stats::fishing_state_intermediate_holds);
                             }
                             step.exit = 0x251384;
                             return O::Done;
                         });
}

// Works on two neighbouring bytes as one state, since the update takes the timer and the combo
// together and may change either. It enters at 0x2518B4 and leaves at 0x2518D4.
bool ExecutePlayerMeleeActionTimerBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                        const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x2518B4, &Stats::player_calls, &Stats::melee_action_timer_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            if (context.time == nullptr || !PlayerActionGuard(regs, 0x2228)) {
                return O::Decline;
            }
            const std::uint32_t player = regs.r[4];
            std::int8_t timer = 0;
            std::uint8_t combo = 0;
            // The timer is read as signed and the combo as unsigned. Both reads finish before any
            // store, so a read failure leaves the guest as it was.
            if (!ReadSignedByteField(memory, player, 0x2228, &timer) || !ReadField(memory, player, 0x2229, &combo)) {
                return O::ReadFailure;
            }
            PlayerMeleeActionTimingState state{timer, combo};
            PlayerUpdateMeleeActionTiming(state, *context.time);
            // Byte by byte, as the guest stores them.
            if ((state.timer != timer && !WriteField(memory, player, 0x2228, static_cast<std::uint8_t>(state.timer))) ||
                (state.combo != combo && !WriteField(memory, player, 0x2229, state.combo))) {
                return O::WriteFailure;
            }
            // As in the fishing block, R0 gets the updated timer and the compare gets the one
            // read. An old timer byte of 0xFF is compared as 0xFFFFFFFF, that is -1.
            regs.r[0] = SignExtend8(static_cast<std::uint8_t>(state.timer));
            step.SetCompare(SignExtend8(static_cast<std::uint8_t>(timer)), 0);
            // The counter is chosen from the values on entry: a running timer counts an advance or
            // a hold, a stopped timer with a combo left counts a clear, and two zeros count
            // nothing.
            if (timer != 0) {
                step.CountChange(state.timer != timer, &Stats::melee_action_timer_logical_advances,
                                 &Stats::melee_action_timer_intermediate_holds);
            } else if (combo != 0) {
                step.Count(&Stats::melee_action_combo_clears);
            }
            step.exit = 0x2518D4;
            return O::Done;
        });
}

// Advances the combo byte, then works out a float from it, scales S0 with that and stores the
// product at the address in R2. R0, R1 and S0 to S3 are all left with new values for the guest
// code at 0x313C74.
bool ExecutePlayerMeleeWeaponTipComboAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                                  const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x313C48, &Stats::player_calls, &Stats::melee_weapon_tip_combo_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            // The combo is at 0x229 from this base, while the melee timer block finds its combo at
            // 0x2229 from R4. The two agree when R0 is that pointer plus 0x2000, and the test
            // below turns away anything smaller than 0x2000.
            const std::uint32_t player = regs.r[0];
            const std::uint32_t target = regs.r[2];
            if (context.time == nullptr || player <= 0x1FFF || regs.r[1] < 3 || regs.r[1] > 255 ||
                (regs.fpscr & kFpscrTrapsAndVector) != 0 || !AddressFits(player, 0x229, 1) ||
                !AddressFits(target, 0, 4)) {
                return O::Decline;
            }
            std::uint8_t combo = 0;
            if (!ReadField(memory, player, 0x229, &combo)) {
                return O::ReadFailure;
            }
            // R1 must be the combo byte as memory holds it now. With the range test above, this
            // means that only combos from 3 to 255 go further.
            if (combo != regs.r[1]) {
                return O::Decline;
            }
            std::uint8_t next = combo;
            PlayerAdvanceMeleeWeaponTipComboState(next, *context.time);
            // The two constants come from guest memory as raw words and stay raw, so no host float
            // conversion can alter their bits.
            std::uint32_t k1 = 0;
            std::uint32_t k2 = 0;
            if (!ReadGuest(memory, 0x313CC0, &k1) || !ReadGuest(memory, 0x313CC4, &k2)) {
                return O::ReadFailure;
            }
            // Both destinations are probed before FPSCR or the VFP registers change, so a failure
            // here leaves the guest state untouched. The combo byte needs probing only when it
            // will be stored.
            if ((next != combo && !FieldWritable(memory, player, 0x229, 1)) || !GuestWritable(memory, target, 4)) {
                return O::WriteFailure;
            }
            // One copy of FPSCR serves all three operations, because Vfp changes the live register
            // between them.
            const std::uint32_t fpscr = regs.fpscr;
            // Signed on purpose, as the byte can exceed 9: a combo of 3 gives 6, and 12 gives -3,
            // which reaches R0 as 0xFFFFFFFD.
            const std::int32_t remaining = 9 - static_cast<std::int32_t>(next);
            regs.vfp[2] = Vfp(regs, wexor::recomp::a32::VfpBinary32FromSigned(remaining, fpscr));
            regs.vfp[3] = k1;
            // The order is fixed: this step reads the S2 set just above, and the next one
            // multiplies the incoming S0 by the S1 made here.
            regs.vfp[1] = Vfp(regs, wexor::recomp::a32::VfpBinary32MultiplyAccumulate(k2, regs.vfp[2], k1, fpscr));
            regs.vfp[0] = Vfp(regs, wexor::recomp::a32::VfpBinary32Multiply(regs.vfp[0], regs.vfp[1], fpscr));
            if ((next != combo && !WriteField(memory, player, 0x229, next)) ||
                !WriteField(memory, target, 0, regs.vfp[0])) {
                return O::WriteFailure;
            }
            regs.r[0] = static_cast<std::uint32_t>(remaining);
            regs.r[1] = next;
            step.CountChange(next != combo, &Stats::melee_weapon_tip_combo_logical_advances,
                             &Stats::melee_weapon_tip_combo_intermediate_holds);
            step.exit = 0x313C74;
            return O::Done;
        });
}

// Passes false to the shared body, so no register but R4 and R7 is checked and no advance or hold
// is counted.
bool ExecutePlayerUnderwaterTimerResetBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                            const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x252038, &Stats::player_calls, &Stats::underwater_timer_reset_block_calls, guest, result,
                         blocks, [&](TimerBlockStep& step) { return UnderwaterTimer(step, memory, context, false); });
}

// Passes true to the shared body, which then insists on the timer in R0 and 450 in R1.
bool ExecutePlayerUnderwaterTimerIncrementBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                                const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x25205C, &Stats::player_calls, &Stats::underwater_timer_increment_block_calls, guest, result,
                         blocks, [&](TimerBlockStep& step) { return UnderwaterTimer(step, memory, context, true); });
}

// Steps the signed timer of the object in R4 and picks one of two exits. The exit taken on
// reaching zero, 0x253460, is the entry of the refresh block below.
bool ExecutePlayerRandomTurnTimerDecrementBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                                const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x25344C, &Stats::player_calls, &Stats::random_turn_timer_decrement_block_calls, guest, result,
                         blocks, [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             const std::uint32_t object = regs.r[4];
                             if (context.time == nullptr || object == 0 || !AddressFits(object, kRandomTurnTimer, 2)) {
                                 return O::Decline;
                             }
                             std::int16_t timer = 0;
                             if (!ReadField(memory, object, kRandomTurnTimer, &timer)) {
                                 return O::ReadFailure;
                             }
                             // A zero timer is declined, being the refresh block's case. R3 must
                             // match the sign-extended halfword, so a stored 0xFFFF needs
                             // 0xFFFFFFFF in R3.
                             if (timer == 0 || SignExtend16(static_cast<std::uint16_t>(timer)) != regs.r[3]) {
                                 return O::Decline;
                             }
                             std::int16_t next = timer;
                             const bool reachedZero = PlayerAdvanceRandomTurnTimer(next, *context.time);
                             if (next != timer && !WriteField(memory, object, kRandomTurnTimer, next)) {
                                 return O::WriteFailure;
                             }
                             // Here the compare takes the new value, unlike the fishing and melee
                             // blocks, which compare the old one.
                             regs.r[3] = SignExtend16(static_cast<std::uint16_t>(next));
                             step.SetCompare(regs.r[3], 0);
                             step.CountChange(next != timer, &Stats::random_turn_timer_logical_advances,
                                              &Stats::random_turn_timer_intermediate_holds);
                             step.exit = reachedZero ? 0x253460 : 0x25346C;
                             return O::Done;
                         });
}

// Decides whether a finished timer may draw a new delay on this call. The timer itself is never
// written here; it stays zero until guest code fills it.
bool ExecutePlayerRandomTurnTimerRefreshBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                              const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x253460, &Stats::player_calls, &Stats::random_turn_timer_refresh_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            const std::uint32_t object = regs.r[4];
            if (context.time == nullptr || object == 0 || !AddressFits(object, kRandomTurnTimer, 2) || regs.r[3] != 0) {
                return O::Decline;
            }
            std::int16_t timer = 0;
            if (!ReadField(memory, object, kRandomTurnTimer, &timer)) {
                return O::ReadFailure;
            }
            // R3 was checked against zero above, and memory has to agree; a timer that is running
            // again must not be refilled.
            if (timer != 0) {
                return O::Decline;
            }
            // The tick gates the draw, so calls in between do not use up random numbers. Such a
            // call leaves through 0x2534A0 with the timer still at zero and is counted as a
            // suppression.
            if (Tick(*context.time)) {
                // The random-number routine draws the next turn's delay into the timer.
                EnterCallee(regs, 0x253468);
                step.exit = kRandomRoutine;
                step.Count(&Stats::random_turn_timer_rng_dispatches);
            } else {
                step.exit = 0x2534A0;
                step.Count(&Stats::random_turn_timer_rng_intermediate_suppressions);
            }
            return O::Done;
        });
}

}  // namespace WexorNativeGame
