// The camera's frame-counted timers: the twelve camera-mode countdowns, the fifth special camera's timer,
// the water distortion timer, and the two globals of the camera's interface (floor misses and the
// interface delay).

#include "game/gameplay/CameraTimers.h"
#include "game/hooks/typed/TypedTimerBlockStep.h"
#include "game/hooks/typed/TypedTimerBlocks.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace wexor::gameplay;
using namespace typed;
using Stats = WexorTypedGameplayStats;
using O = TimerOutcome;

namespace {

constexpr std::uint32_t kCameraGlobals = 0x516E9C;  // R7 of both global blocks
// Lies 0x9C past the base in R7. The blocks address it absolutely, which holds because the guard
// has pinned R7 to that base.
constexpr std::uint32_t kFloorMissCounter = 0x516F38;
// Lies 0x28 past the same base.
constexpr std::uint32_t kInterfaceDelay = 0x516EC4;

// The two blocks on the camera's globals: R4 the camera, R5 = R4 + 0x100, R7 the globals' base.
bool CameraGlobalsGuard(const GuestState& regs) {
    return regs.r[4] != 0 && IsBasePlus(regs.r[4], 0x100, regs.r[5]) && regs.r[7] == kCameraGlobals;
}

}  // namespace

// One body serves every countdown site. The site record supplies the entry and resume addresses,
// the register holding the base, the field's offset and signedness, and a second register that
// must equal the base plus a known offset. That second register confirms that the guest is in the
// expected state before its memory is touched.
bool ExecuteCameraModeFrameCountdownSite(const CameraModeCountdownSite& site, GuestState& guest,
                                         NativeA32Memory& memory, ExecutionResult* result,
                                         const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(site.entry, &Stats::camera_calls, &Stats::camera_mode_frame_countdown_block_calls, guest,
                         result, blocks, [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             // Masking with 15 keeps the register number from the site record
                             // within r0 to r15.
                             const std::uint32_t base = regs.r[site.base_register & 15];
                             if (context.time == nullptr || base == 0 ||
                                 !IsBasePlus(base, site.check_offset, regs.r[site.check_register & 15])) {
                                 return O::Decline;
                             }
                             std::uint16_t raw = 0;
                             if (!ReadField(memory, base, site.field_offset, &raw)) {
                                 return O::ReadFailure;
                             }
                             // The guest has already loaded the field into r0, so the value is
                             // widened the way that load would do it. A raw 0xFFFF is compared as
                             // 0xFFFFFFFF at a signed site and as 0x0000FFFF at an unsigned one.
                             const std::uint32_t value = site.signed_field != 0 ? SignExtend16(raw) : raw;
                             const bool zeroFlag = (regs.cpsr & wexor::recomp::a32::kCpsrZ) != 0;
                             // A mismatch with r0 means the register and the field no longer
                             // describe the same value, so the block declines. Sites that need a
                             // running countdown also decline on zero, or when the guest's Z flag
                             // says that its own test found zero.
                             if (value != regs.r[0] || (site.requires_non_zero != 0 && (value == 0 || zeroFlag))) {
                                 return O::Decline;
                             }
                             const CameraTimerStep next =
                                 AdvanceCameraModeFrameCountdown(static_cast<std::int16_t>(raw), *context.time);
                             // The change is judged by the value and not by the time context, so a
                             // tick that leaves the field alone is counted as a hold too.
                             const bool changed = next.value != raw;
                             if (changed) {
                                 if (!WriteField(memory, base, site.field_offset, next.value)) {
                                     return O::WriteFailure;
                                 }
                                 // r0 follows the field only after the store has succeeded. A
                                 // loaded 5 becomes 4 here, while on a held step r0 keeps 5, the
                                 // value still in memory. The step of one is written out here, so
                                 // it has to stay in line with what the countdown function stores.
                                 regs.r[0] -= 1;
                             }
                             step.CountChange(changed, &Stats::camera_mode_frame_countdown_logical_advances,
                                              &Stats::camera_mode_frame_countdown_intermediate_holds);
                             step.exit = site.resume;
                             return O::Done;
                         });
}

// Unlike the other blocks here, this one has two exits, chosen by the outcome of the timer step.
// Just one of the four outcomes writes the field.
bool ExecuteCameraSpecial5TimerBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                     const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x25B6C8, &Stats::camera_calls, &Stats::camera_special5_timer_block_calls, guest, result,
                         blocks, [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             const std::uint32_t camera = regs.r[4];
                             // The entry state expected is r4 with the camera, r7 with the timer's
                             // address at camera + 0x1C, and r2 zero.
                             if (context.time == nullptr || camera == 0 || !IsBasePlus(camera, 0x1C, regs.r[7]) ||
                                 regs.r[2] != 0 || !AddressFits(camera, 0x1C, 2)) {
                                 return O::Decline;
                             }
                             std::uint16_t raw = 0;
                             if (!ReadField(memory, camera, 0x1C, &raw)) {
                                 return O::ReadFailure;
                             }
                             // The guest has loaded the timer and compared it with zero before
                             // this block, so both r0 and the condition flags must agree with the
                             // value in memory.
                             if (SignExtend16(raw) != regs.r[0] || !step.FlagsAreCompare(SignExtend16(raw), 0)) {
                                 return O::Decline;
                             }
                             const CameraSpecial5TimerStep next =
                                 AdvanceCameraSpecial5Timer(static_cast<std::int16_t>(raw), *context.time);
                             // Shared by three of the outcomes; expiry replaces it below.
                             step.exit = 0x25B80C;
                             switch (next.outcome) {
                                 case CameraSpecial5Outcome::CountingDown:
                                     // The store comes before the change to r0, so a failed write
                                     // is reported with the register still holding the loaded
                                     // value.
                                     if (!WriteField(memory, camera, 0x1C, next.value)) {
                                         return O::WriteFailure;
                                     }
                                     regs.r[0] -= 1;
                                     step.Count(&Stats::camera_special5_timer_logical_decrements);
                                     break;
                                 // Expiry writes nothing to the timer; it differs from the other
                                 // outcomes in the address where the guest resumes.
                                 case CameraSpecial5Outcome::Expired:
                                     step.exit = 0x25B6DC;
                                     step.Count(&Stats::camera_special5_timer_zero_transitions);
                                     break;
                                 case CameraSpecial5Outcome::Hold:
                                     step.Count(&Stats::camera_special5_timer_intermediate_holds);
                                     break;
                                 case CameraSpecial5Outcome::NotCounting:
                                     step.Count(&Stats::camera_special5_timer_terminal_continues);
                                     break;
                             }
                             return O::Done;
                         });
}

// Here r5 is the camera and r4 the camera + 0x100, the reverse of the roles those registers have
// in the distortion sample blocks. The timer at +0x198 is the one those blocks read.
bool ExecuteCameraWaterDistortionTimerAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                                   const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x2D0A80, &Stats::camera_calls, &Stats::camera_water_distortion_timer_block_calls, guest,
                         result, blocks, [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             const std::uint32_t camera = regs.r[5];
                             if (context.time == nullptr || camera == 0 || !IsBasePlus(camera, 0x100, regs.r[4]) ||
                                 !IsBasePlus(camera, 0x168, regs.r[6]) || !AddressFits(camera, 0x198, 2)) {
                                 return O::Decline;
                             }
                             std::int16_t timer = 0;
                             if (!ReadField(memory, camera, 0x198, &timer)) {
                                 return O::ReadFailure;
                             }
                             // A timer that is zero or negative is not running, so the block
                             // declines and the advance function sees positive values alone.
                             if (timer <= 0) {
                                 return O::Decline;
                             }
                             const CameraTimerStep next = AdvanceCameraWaterDistortionTimer(timer, *context.time);
                             // The next value is compared as an unsigned halfword. The timer is
                             // positive at this point, so the cast does not alter it.
                             const bool changed = next.value != static_cast<std::uint16_t>(timer);
                             if (changed && !WriteField(memory, camera, 0x198, next.value)) {
                                 return O::WriteFailure;
                             }
                             // r0 is set on ticks and held steps alike, so the code at the exit
                             // finds the current timer in it even when nothing was stored.
                             regs.r[0] = SignExtend16(next.value);
                             step.CountChange(changed, &Stats::camera_water_distortion_timer_logical_advances,
                                              &Stats::camera_water_distortion_timer_intermediate_holds);
                             step.exit = 0x2D0A94;
                             return O::Done;
                         });
}

// The counter is a full word, and zero is accepted as a starting value. It is not checked against
// a register, so the guard on r4, r5 and r7 is what ties the block to its expected state.
bool ExecuteCameraFloorMissCounterAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                               const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x2D86F0, &Stats::camera_calls, &Stats::camera_floor_miss_counter_block_calls, guest, result,
                         blocks, [&](TimerBlockStep& step) {
                             if (context.time == nullptr || !CameraGlobalsGuard(step.regs)) {
                                 return O::Decline;
                             }
                             std::uint32_t counter = 0;
                             if (!ReadField(memory, kFloorMissCounter, 0, &counter)) {
                                 return O::ReadFailure;
                             }
                             const CameraCounterStep next = AdvanceCameraFloorMissCounter(counter, *context.time);
                             const bool changed = next.value != counter;
                             // A held step skips the store, so the word in guest memory changes
                             // just when the counter does.
                             if (changed && !WriteField(memory, kFloorMissCounter, 0, next.value)) {
                                 return O::WriteFailure;
                             }
                             // The result goes to r0 even without a store, since the code after
                             // the block continues from the register.
                             step.regs.r[0] = next.value;
                             step.CountChange(changed, &Stats::camera_floor_miss_counter_logical_advances,
                                              &Stats::camera_floor_miss_counter_intermediate_holds);
                             step.exit = 0x2D86FC;
                             return O::Done;
                         });
}

// Stricter than the floor-miss block: besides the shared guard, it wants r8 to hold 0x3200 and r1
// to hold the delay as the guest loaded it.
bool ExecuteCameraInterfaceDelayAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                             const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x2D89D0, &Stats::camera_calls, &Stats::camera_interface_delay_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            if (context.time == nullptr || !CameraGlobalsGuard(step.regs) || step.regs.r[8] != 0x3200) {
                return O::Decline;
            }
            std::uint32_t delay = 0;
            if (!ReadField(memory, kInterfaceDelay, 0, &delay)) {
                return O::ReadFailure;
            }
            // A delay of zero has run out and is left to the guest, as is one where r1 disagrees
            // with memory.
            if (delay == 0 || delay != step.regs.r[1]) {
                return O::Decline;
            }
            const CameraCounterStep next = AdvanceCameraInterfaceDelay(delay, *context.time);
            const bool changed = next.value != delay;
            if (changed && !WriteField(memory, kInterfaceDelay, 0, next.value)) {
                return O::WriteFailure;
            }
            // The new delay goes to r0 while r1 keeps the loaded one. On a held step the two are
            // equal.
            step.regs.r[0] = next.value;
            step.CountChange(changed, &Stats::camera_interface_delay_logical_advances,
                             &Stats::camera_interface_delay_intermediate_holds);
            step.exit = 0x2D89D8;
            return O::Done;
        });
}

}  // namespace WexorNativeGame
