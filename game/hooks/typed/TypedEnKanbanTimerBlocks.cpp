// The sign actor's frame-counted blocks: its authored phase, the state-0 and actor-flag countdowns, the
// interaction cooldown, the draw-gate ramp, the swing of its broken pieces on two axes, the pieces' lifetime
// and the gate of its ripple event. The actor is in R4 and R5 holds R4 + 0x100 in all but the phase and
// ripple blocks.

#include "game/gameplay/ActorAngularOscillator.h"
#include "game/gameplay/ActorTimers.h"
#include "game/hooks/typed/TypedTimerBlockStep.h"
#include "game/hooks/typed/TypedTimerBlocks.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kCpsrC;
using wexor::recomp::a32::kCpsrN;
using wexor::recomp::a32::kCpsrZ;
using namespace wexor::gameplay;
using namespace typed;
using Stats = WexorTypedGameplayStats;
using O = TimerOutcome;

namespace {

// Offsets from the actor in R4. The phase is read as an unsigned byte, the lifetime as a signed
// halfword and the piece state as a byte.
constexpr std::uint32_t kPhase = 0x1A8;
constexpr std::uint32_t kPieceLifetime = 0x1AA;
constexpr std::uint32_t kPieceState = 0x1AC;
constexpr std::uint32_t kLastField = 0x1F5;  // the interaction cooldown byte

// R4 the sign actor with its fields in range, R5 = R4 + 0x100.
bool SignGuard(const GuestState& regs) {
    // Testing one byte at the highest field is enough to keep the lower offsets from wrapping as
    // well.
    return regs.r[4] != 0 && AddressFits(regs.r[4], kLastField, 1) && IsBasePlus(regs.r[4], 0x100, regs.r[5]);
}

// The guarded countdown of the state-0 and actor-flag blocks: R0 holds it as loaded (sign-extended) and the
// flags are those of its compare with 0.
O ReadLoadedCountdown(const TimerBlockStep& step, const NativeA32Memory& memory,
                      const WexorTypedGameplayContext& context, std::uint32_t offset, std::int16_t* countdown) {
    // The time context is tested here because the callers dereference it for their tick test
    // straight after this helper reports Done.
    if (context.time == nullptr || !SignGuard(step.regs)) {
        return O::Decline;
    }
    if (!ReadField(memory, step.regs.r[4], offset, countdown)) {
        return O::ReadFailure;
    }
    // The halfword is widened the way the guest's signed load does it, so a stored -1 has to
    // appear in R0 as 0xFFFFFFFF, not 0x0000FFFF.
    const std::uint32_t loaded = SignExtend16(static_cast<std::uint16_t>(*countdown));
    // If R0 or the flags differ, the guest did not arrive with the state this block assumes, and
    // the step is declined before anything is written.
    return loaded == step.regs.r[0] && step.FlagsAreCompare(loaded, 0) ? O::Done : O::Decline;
}

}  // namespace

bool ExecuteEnKanbanPhaseAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                      const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x22C2C4, &Stats::actor_calls, &Stats::enkanban_phase_block_calls, guest, result, blocks,
                         [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             // Only the phase byte's own address is tested, because R5 does not
                             // hold the actor's second base in this block.
                             if (context.time == nullptr || regs.r[4] == 0 || !AddressFits(regs.r[4], kPhase, 1)) {
                                 return O::Decline;
                             }
                             std::uint8_t phase = 0;
                             if (!ReadField(memory, regs.r[4], kPhase, &phase)) {
                                 return O::ReadFailure;
                             }
                             // R0 must still hold the phase as loaded, since the step below adds
                             // to that register and does not set it from the field.
                             if (phase != regs.r[0]) {
                                 return O::Decline;
                             }
                             // The helper decides from the time context whether the phase moves.
                             // When it does not, memory and R0 stay as they are, and the step
                             // still leaves through the same exit.
                             const ActorAuthoredPhaseStep next = AdvanceActorAuthoredPhase(phase, *context.time);
                             if (next.advanced) {
                                 if (!WriteField(memory, regs.r[4], kPhase, next.phase)) {
                                     return O::WriteFailure;
                                 }
                                 // R0 is raised as a full register, so a phase of 255 leaves 256
                                 // there and not 0. The store comes first, so a failed write
                                 // returns before R0 changes.
                                 regs.r[0] += 1;
                             }
                             step.CountChange(next.advanced, &Stats::enkanban_phase_logical_advances,
                                              &Stats::enkanban_phase_intermediate_holds);
                             step.exit = 0x22C2CC;
                             return O::Done;
                         });
}

bool ExecuteEnKanbanState0CountdownBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                         const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x22C31C, &Stats::actor_calls, &Stats::enkanban_state0_countdown_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            std::int16_t countdown = 0;
            // The helper has already matched R0 and the flags with the field, so from here R0 can
            // be stepped together with memory.
            if (const O loaded = ReadLoadedCountdown(step, memory, context, 0x1B2, &countdown); loaded != O::Done) {
                return loaded;
            }
            // Zero means the countdown is not running: nothing is written, neither the advance nor
            // the hold counter moves, and R0 stays 0. The test is for non-zero, so a negative
            // value would go on counting down.
            if (countdown != 0) {
                const bool tick = Tick(*context.time);
                if (tick) {
                    if (!WriteField(memory, step.regs.r[4], 0x1B2, static_cast<std::int16_t>(countdown - 1))) {
                        return O::WriteFailure;
                    }
                    // On a tick a countdown of 5 leaves 4 in both the field and R0. The flags keep
                    // the result of the compare with 0 made before the step.
                    step.regs.r[0] -= 1;
                }
                step.CountChange(tick, &Stats::enkanban_state0_countdown_logical_advances,
                                 &Stats::enkanban_state0_countdown_intermediate_holds);
            }
            step.exit = 0x22C324;
            return O::Done;
        });
}

bool ExecuteEnKanbanActorFlagCountdownBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                            const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x22C32C, &Stats::actor_calls, &Stats::enkanban_actor_flag_countdown_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            std::int16_t countdown = 0;
            if (const O loaded = ReadLoadedCountdown(step, memory, context, 0x1F2, &countdown); loaded != O::Done) {
                return loaded;
            }
            // The exit is the same for a stopped, held or advanced countdown, so it is set once
            // before the early returns.
            step.exit = 0x22C350;
            if (countdown == 0) {
                return O::Done;
            }
            // Between ticks R0 and the flags also keep their loaded values, not only the field.
            if (!Tick(*context.time)) {
                step.Count(&Stats::enkanban_actor_flag_countdown_intermediate_holds);
                return O::Done;
            }
            const std::uint32_t actor = step.regs.r[4];
            const auto next = static_cast<std::int16_t>(countdown - 1);
            // The test is on the new value, so the flag is cleared on the step from 2 to 1. The
            // steps from 3 to 2 and from 1 to 0 only store the countdown.
            if (next == 1) {
                // The countdown's last running frame clears bit 0 of the actor's flags word.
                std::uint32_t flags = 0;
                if (!ReadField(memory, actor, 0x004, &flags)) {
                    return O::ReadFailure;
                }
                // Both fields are tested for writing before either is stored. Otherwise the
                // countdown could move while the flags word stayed, and the step that clears the
                // bit would have passed.
                if (!FieldWritable(memory, actor, 0x1F2, 2) || !FieldWritable(memory, actor, 0x004, 4) ||
                    !WriteField(memory, actor, 0x1F2, next) || !WriteField(memory, actor, 0x004, flags & ~1u)) {
                    return O::WriteFailure;
                }
                step.Count(&Stats::enkanban_actor_flag_clears);
            } else if (!WriteField(memory, actor, 0x1F2, next)) {
                return O::WriteFailure;
            }
            // R0 takes the new value and the flags become those of a compare with 1, unlike the
            // compare with 0 found on entry. After the step from 2 to 1 they therefore read as
            // equal.
            step.regs.r[0] = SignExtend16(static_cast<std::uint16_t>(next));
            step.SetCompare(step.regs.r[0], 1);
            step.Count(&Stats::enkanban_actor_flag_countdown_logical_advances);
            return O::Done;
        });
}

bool ExecuteEnKanbanInteractionCooldownBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                             const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x22C374, &Stats::actor_calls, &Stats::enkanban_interaction_cooldown_block_calls, guest,
                         result, blocks, [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             if (context.time == nullptr || !SignGuard(regs)) {
                                 return O::Decline;
                             }
                             std::uint8_t cooldown = 0;
                             if (!ReadField(memory, regs.r[4], 0x1F5, &cooldown)) {
                                 return O::ReadFailure;
                             }
                             // The cooldown is an unsigned byte, so it is compared with R0 without
                             // sign extension; 200 must appear as 200.
                             if (cooldown != regs.r[0] || !step.FlagsAreCompare(cooldown, 0)) {
                                 return O::Decline;
                             }
                             // A finished cooldown is the one case that leaves through 0x22C380.
                             // The field is not written and no tick is needed.
                             if (cooldown == 0) {
                                 step.exit = 0x22C380;
                                 step.Count(&Stats::enkanban_interaction_cooldown_ready_passes);
                                 return O::Done;
                             }
                             const bool tick = Tick(*context.time);
                             if (tick) {
                                 // The value is at least 1 here, so the subtraction cannot wrap.
                                 const auto next = static_cast<std::uint8_t>(cooldown - 1);
                                 if (!WriteField(memory, regs.r[4], 0x1F5, next)) {
                                     return O::WriteFailure;
                                 }
                                 regs.r[0] = next;
                             }
                             step.CountChange(tick, &Stats::enkanban_interaction_cooldown_logical_advances,
                                              &Stats::enkanban_interaction_cooldown_intermediate_holds);
                             step.Count(&Stats::enkanban_interaction_cooldown_blocked_passes);
                             // The exit follows the value found on entry. A tick that takes the
                             // cooldown from 1 to 0 still leaves through 0x22C400, and the ready
                             // exit is reached when the block next runs and reads 0.
                             step.exit = 0x22C400;
                             return O::Done;
                         });
}

bool ExecuteEnKanbanDrawGateRampBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                      const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(
        0x22C93C, &Stats::actor_calls, &Stats::enkanban_draw_gate_ramp_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            // This block also depends on R7 being 0, which the shared countdown helper does not
            // test.
            if (regs.r[7] != 0) {
                return O::Decline;
            }
            std::int16_t countdown = 0;
            if (const O loaded = ReadLoadedCountdown(step, memory, context, 0x1EE, &countdown); loaded != O::Done) {
                return loaded;
            }
            const std::uint32_t actor = regs.r[4];
            const bool tick = Tick(*context.time);
            std::uint16_t value = 0;
            // The ramp value is needed only when a step can happen, so it is read only on a tick
            // with a running countdown. In the other cases the helper gets 0 in its place.
            if (tick && countdown != 0 && !ReadField(memory, actor, 0x1F0, &value)) {
                return O::ReadFailure;
            }
            const ActorAuthoredRampStep next =
                AdvanceActorAuthoredRamp(countdown, value, 8, 255, 65, 0, 255, *context.time);
            step.exit = 0x22C984;
            // Without a step neither memory nor registers change. A stopped countdown is counted
            // as inactive whether or not this is a tick; a hold is counted only for a running one
            // between ticks.
            if (!next.stepped) {
                if (countdown == 0) {
                    step.Count(&Stats::enkanban_draw_gate_ramp_inactive_passes);
                } else if (!tick) {
                    step.Count(&Stats::enkanban_draw_gate_ramp_intermediate_holds);
                }
                return O::Done;
            }
            // The four bytes from 0x1EE cover both halfwords, the countdown and the value at
            // 0x1F0. Testing them together keeps the pair from being stored only in part.
            if (!FieldWritable(memory, actor, 0x1EE, 4) || !WriteField(memory, actor, 0x1F0, next.value) ||
                !WriteField(memory, actor, 0x1EE, next.countdown)) {
                return O::WriteFailure;
            }
            // The direction selects both the limit used for the flags and the counter: 255 when
            // the value rises, 0 when it falls.
            const bool increase = next.direction == ActorRampDirection::Increase;
            // R0 counts down by one along with the stored countdown, which the helper matched with
            // it on entry.
            regs.r[0] -= 1;
            // R1 comes from the step's register image and the flags from its stepped value.
            // Neither is taken from next.value, the number written to memory, so the three must
            // not be merged without checking the helper.
            regs.r[1] = SignExtend16(static_cast<std::uint16_t>(next.register_image));
            step.SetCompare(SignExtend16(static_cast<std::uint16_t>(next.stepped_value)), increase ? 255 : 0);
            step.Count(&Stats::enkanban_draw_gate_ramp_logical_advances);
            step.Count(increase ? &Stats::enkanban_draw_gate_ramp_increase_steps
                                : &Stats::enkanban_draw_gate_ramp_decrease_steps);
            step.Count(&Stats::enkanban_draw_gate_ramp_clamps, next.clamped ? 1 : 0);
            return O::Done;
        });
}

bool ExecuteEnKanbanOscillatorAxisBlock(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                        ExecutionResult* result, const WexorTypedGameplayContext& context,
                                        std::uint32_t* blocks) {
    // A pc that is not the first entry selects the second axis here. The block itself then checks
    // that pc really is that axis's entry, so an unknown address is declined.
    const EnKanbanOscillatorAxis& axis =
        pc == kEnKanbanOscillatorAxes[0].entry ? kEnKanbanOscillatorAxes[0] : kEnKanbanOscillatorAxes[1];
    return RunTimerBlock(
        axis.entry, &Stats::actor_calls, &Stats::enkanban_oscillator_axis_block_calls, guest, result, blocks,
        [&](TimerBlockStep& step) {
            GuestState& regs = step.regs;
            // No time context is needed, because this block does not wait for a tick. It advances
            // each time it is accepted, scaled by the context's update rate.
            if (pc != axis.entry || !SignGuard(regs) || regs.r[7] != 0) {
                return O::Decline;
            }
            const std::uint32_t actor = regs.r[4];
            ActorAngularOscillatorState state;
            std::uint8_t pieceState = 0;
            std::uint16_t ground = 0;
            std::uint32_t minimum = 0;
            float rate = 0.0f;
            // Everything is read before the first comparison or store. Besides the actor's fields
            // this includes two constants in guest memory: the minimum, which must match R2, and
            // the rate, read through the finite-literal helper.
            if (!ReadField(memory, actor, axis.position_offset, &state.position) ||
                !ReadField(memory, actor, axis.velocity_offset, &state.velocity) ||
                !ReadField(memory, actor, axis.direction_offset, &state.direction) ||
                !ReadField(memory, actor, kPieceState, &pieceState) || !ReadField(memory, actor, 0x090, &ground) ||
                !ReadGuest(memory, 0x22CB00, &minimum) || !ReadFiniteLiteral(memory, 0x33BE5C, &rate)) {
                return O::ReadFailure;
            }
            const bool grounded = (ground & 1u) != 0;
            // The registers must agree with the fields just read. R0 is compared as a
            // sign-extended position but R1 only in its low 16 bits, so the upper half of R1 does
            // not matter. R6 must be 0 or 1, matching bit 0 of the ground halfword.
            if ((pieceState != 1 && pieceState != 2) ||
                regs.r[0] != SignExtend16(static_cast<std::uint16_t>(state.position)) ||
                static_cast<std::uint16_t>(regs.r[1]) != static_cast<std::uint16_t>(state.velocity) ||
                regs.r[2] != minimum || regs.r[6] != (grounded ? 1u : 0u) ||
                !step.FlagsAreCompare(state.direction, 0)) {
                return O::Decline;
            }
            // The minimum read from guest memory is a full word for the check against R2, but the
            // helper gets only its low 16 bits as a signed value.
            const ActorAngularOscillatorStep next = AdvanceActorAngularOscillator(
                state, grounded, -3072, static_cast<std::int16_t>(minimum), context.update_rate, rate);
            if (!next.valid) {
                return O::Decline;
            }
            // Only a field whose value changed is stored. If either changed, both must be writable
            // first, so a refused velocity store cannot follow a position that was already moved.
            const bool positionChanged = next.state.position != state.position;
            const bool velocityChanged = next.state.velocity != state.velocity;
            if ((positionChanged || velocityChanged) &&
                (!FieldWritable(memory, actor, axis.position_offset, 2) ||
                 !FieldWritable(memory, actor, axis.velocity_offset, 2) ||
                 (positionChanged && !WriteField(memory, actor, axis.position_offset, next.state.position)) ||
                 (velocityChanged && !WriteField(memory, actor, axis.velocity_offset, next.state.velocity)))) {
                return O::WriteFailure;
            }
            // R0 gets the step's raw value, which is separate from the position and velocity
            // stored above.
            regs.r[0] = SignExtend16(static_cast<std::uint16_t>(next.raw_value));
            // The flags depend on the path taken. A reset leaves those of R6 against 0, otherwise
            // they come from R0 against the minimum in R2, so R0 has to be set first.
            if (next.reset) {
                step.SetCompare(regs.r[6], 0);
            } else {
                step.SetCompare(regs.r[0], regs.r[2]);
            }
            step.exit = axis.exit;
            step.Count(pc == kEnKanbanOscillatorAxes[0].entry ? &Stats::enkanban_oscillator_x_block_calls
                                                              : &Stats::enkanban_oscillator_y_block_calls);
            // Counts the steps where rate times update rate is not exactly 1. A rate of 2 with an
            // update rate of 0.5 would give 1 and not be counted.
            step.Count(&Stats::enkanban_oscillator_rate_adjusted_steps, rate * context.update_rate != 1.0f ? 1 : 0);
            step.Count(&Stats::enkanban_oscillator_ground_resets, next.reset ? 1 : 0);
            step.Count(&Stats::enkanban_oscillator_velocity_clamps, next.clamped ? 1 : 0);
            return O::Done;
        });
}

bool ExecuteEnKanbanPieceLifetimeBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                       const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x22CF00, &Stats::actor_calls, &Stats::enkanban_piece_lifetime_block_calls, guest, result,
                         blocks, [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             if (context.time == nullptr || !SignGuard(regs)) {
                                 return O::Decline;
                             }
                             const std::uint32_t actor = regs.r[4];
                             std::uint8_t pieceState = 0;
                             std::int16_t lifetime = 0;
                             if (!ReadField(memory, actor, kPieceState, &pieceState) ||
                                 !ReadField(memory, actor, kPieceLifetime, &lifetime)) {
                                 return O::ReadFailure;
                             }
                             const std::uint32_t loaded = SignExtend16(static_cast<std::uint16_t>(lifetime));
                             // Only a piece in state 2 has its lifetime handled here; other states
                             // are declined before any write.
                             if (pieceState != 2 || loaded != regs.r[0] || !step.FlagsAreCompare(loaded, 0)) {
                                 return O::Decline;
                             }
                             // The helper returns one of three outcomes. Hold and CountingDown
                             // return from inside the switch, and only Transition goes on to the
                             // code after it.
                             const ActorCountdownToTransitionStep next =
                                 AdvanceActorAuthoredCountdownToTransition(lifetime, *context.time);
                             // All three outcomes leave through this address; the guest tells them
                             // apart by R0 and the flags.
                             step.exit = 0x22CF20;
                             switch (next.outcome) {
                                 // A hold leaves the field, R0 and the flags exactly as the guards
                                 // above found them.
                                 case ActorCountdownOutcome::Hold:
                                     step.Count(&Stats::enkanban_piece_lifetime_intermediate_holds);
                                     return O::Done;
                                 case ActorCountdownOutcome::CountingDown:
                                     if (!WriteField(memory, actor, kPieceLifetime, next.countdown)) {
                                         return O::WriteFailure;
                                     }
                                     // R0 and the flags are renewed together, so they describe the
                                     // stored countdown and not the one loaded on entry.
                                     regs.r[0] = SignExtend16(next.countdown);
                                     step.SetCompare(regs.r[0], 0);
                                     step.Count(&Stats::enkanban_piece_lifetime_logical_decrements);
                                     return O::Done;
                                 case ActorCountdownOutcome::Transition:
                                     break;
                             }
                             // The piece's lifetime is over: it moves to state 3.
                             if (!FieldWritable(memory, actor, kPieceState, 1) ||
                                 (next.decremented && !WriteField(memory, actor, kPieceLifetime, std::uint16_t{0})) ||
                                 !WriteField(memory, actor, kPieceState, std::uint8_t{3})) {
                                 // The state byte is tested for writing before the lifetime is
                                 // cleared, so the lifetime is not zeroed when the state cannot
                                 // follow. A lifetime that was not decremented is not stored
                                 // again.
                                 return O::WriteFailure;
                             }
                             // R0 holds the new state here and not a countdown value.
                             regs.r[0] = 3;
                             // Z and C together are what an ARM compare of two equal values
                             // leaves.
                             step.SetFlags(kCpsrZ | kCpsrC);
                             step.Count(&Stats::enkanban_piece_lifetime_state_transitions);
                             // Separates a lifetime that ran out in this step from one that was
                             // already over on entry. Only the first also counts as a decrement.
                             if (next.decremented) {
                                 step.Count(&Stats::enkanban_piece_lifetime_logical_decrements);
                                 step.Count(&Stats::enkanban_piece_lifetime_zero_crossing_transitions);
                             } else {
                                 step.Count(&Stats::enkanban_piece_lifetime_existing_zero_transitions);
                             }
                             return O::Done;
                         });
}

bool ExecuteEnKanbanRippleEventGateBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                         const WexorTypedGameplayContext& context, std::uint32_t* blocks) {
    return RunTimerBlock(0x22D1E0, &Stats::actor_calls, &Stats::enkanban_ripple_gate_calls, guest, result, blocks,
                         [&](TimerBlockStep& step) {
                             GuestState& regs = step.regs;
                             // As in the phase block, R5 is not tested, and only the phase byte's
                             // address has to be in range.
                             if (context.time == nullptr || regs.r[4] == 0 || !AddressFits(regs.r[4], kPhase, 1)) {
                                 return O::Decline;
                             }
                             std::uint8_t phase = 0;
                             if (!ReadField(memory, regs.r[4], kPhase, &phase)) {
                                 return O::ReadFailure;
                             }
                             // R1 receives the phase as the guest's own byte load would leave it,
                             // whichever exit is taken.
                             regs.r[1] = phase;
                             // R0 is used as a bit mask, and the event is due when none of its
                             // bits are set in the phase. With a mask of 7, phase 8 is due and
                             // phase 9 is not.
                             const bool pending = (phase & regs.r[0]) == 0;
                             // TST: Z from the result, N clear (a byte), C and V as they were.
                             regs.cpsr = (regs.cpsr & ~(kCpsrN | kCpsrZ)) | (pending ? kCpsrZ : 0);
                             // The exit is chosen from the due test and the time context together,
                             // not from Z alone. An event that is due can leave with Z set and
                             // still go to 0x22D364, so one phase value held over several passes
                             // need not dispatch in each of them.
                             if (ShouldDispatchActorAuthoredEvent(pending, *context.time)) {
                                 step.exit = 0x22D1EC;
                                 step.Count(&Stats::enkanban_ripple_dispatches);
                             } else {
                                 step.exit = 0x22D364;
                                 // This adds 1 only for an event that was due but fell between
                                 // ticks; a phase that was not due adds 0.
                                 step.Count(&Stats::enkanban_ripple_intermediate_suppressions,
                                            pending && !Tick(*context.time) ? 1 : 0);
                             }
                             return O::Done;
                         });
}

}  // namespace WexorNativeGame
