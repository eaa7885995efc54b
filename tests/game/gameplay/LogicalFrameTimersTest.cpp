// Every logical-frame timer, and the linear step functions, driven by the application's real gameplay clock
// under its 30 Hz and 60 Hz contracts: six logical frames take six native steps at 30 Hz and twelve at
// 60 Hz, and must leave the same state, with every field changing only on the steps that complete a
// logical frame (except the few the game counts in native steps).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeGameplayClock.h"
#include "game/gameplay/ActorTimers.h"
#include "game/gameplay/CameraTimers.h"
#include "game/gameplay/PlayerTimers.h"
#include "game/gameplay/StepFunctions.h"
#include "game/gameplay/WexorTypedGameplayContext.h"

namespace {

using namespace wexor::gameplay;
using WexorNativeGame::NativeGameplayClock;
using WexorNativeGame::ResolveNativeFrameRateContract;
using WexorNativeGame::WexorTypedGameplayContext;

// The end states in the row tables are worked out for six frames, so a change here means working
// out each of them again.
constexpr std::uint64_t kLogicalFrames = 6;

using Fields = std::vector<std::int64_t>;

// What one call of a timer leaves: the state it keeps (written back to the game) and the flags it reports
// for this step, which must all be 0 on a step without a logical tick.
struct Observation {
    // Widened to 64 bits so that signed and unsigned timers compare in one vector. Values that
    // describe the state, such as is_zero or has_frames, belong here too, because they may be
    // nonzero between ticks.
    Fields state;
    // Outcome enums are stored here as integers, so a step between ticks has to report the
    // enumerator whose value is 0.
    Fields tick_flags;
};

using Stepper = std::function<Observation(const TimeContext&)>;

// One timer as data: how to start it, where it must end, and which fields are exempt from the rule
// that state moves on ticks.
struct TimerRow {
    std::string name;
    // A factory and not a finished timer, because the stepper carries its state in its captures.
    // Each rate needs its own start, or the 60 Hz run would go on from where the 30 Hz run ended.
    std::function<Stepper()> make;  // a fresh timer with its starting state
    // The state after six logical frames, given the number of native steps taken.
    std::function<Fields(std::uint64_t native_steps)> after_six_frames;
    // Indices into Observation::state, in the order the row's stepper lists its fields. Reordering
    // those fields means changing the indices as well.
    std::vector<std::size_t> every_step_fields = {};  // state fields that may also change between ticks
};

// For rows whose end state does not depend on the number of native steps, which is the usual case;
// it ignores the argument.
std::function<Fields(std::uint64_t)> Same(Fields fields) {
    return [fields](std::uint64_t) { return fields; };
}

std::int64_t Flag(bool value) {
    return value ? 1 : 0;
}

// Each stepper keeps its state in mutable captures and stores the returned values back after the
// call, so the next step starts from what this one left. The starting values are picked so that
// six ticks reach an edge such as zero or a wrap.
std::vector<TimerRow> ActorRows() {
    return {
        {"context freeze",
         [] {
             // Four ticks bring 4 to 0 and two more follow, so the row also shows that the
             // unsigned timer stays at 0 and does not wrap to 255.
             return Stepper([t = std::uint8_t{4}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorContextFreezeTimer(t, c);
                 t = r.timer;
                 return Observation{{t}, {Flag(r.decremented)}};
             });
         },
         Same({0})},
        {"instance freeze",
         [] {
             // is_zero goes with the state, as it describes the timer and may be true on a step
             // without a tick; as a tick flag it would fail there.
             return Stepper([t = std::uint16_t{3}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorInstanceFreezeTimer(t, c);
                 t = r.timer;
                 return Observation{{t, Flag(r.is_zero)}, {Flag(r.decremented)}};
             });
         },
         Same({0, 1})},
        {"effect timers",
         [] {
             // The two timers run independently: the first goes from 10 to 4, while the second
             // reaches 0 after two ticks and stays there.
             return Stepper([first = std::uint16_t{10}, second = std::int16_t{2}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorEffectTimers(first, second, c);
                 first = r.first;
                 second = r.second;
                 return Observation{{first, second}, {Flag(r.first_decremented), Flag(r.second_decremented)}};
             });
         },
         Same({4, 0})},
        {"effect timers, second negative",
         [] {
             // Neither timer may move: the first is already at 0, and a negative second timer is
             // held, not counted toward zero or further down.
             return Stepper([first = std::uint16_t{0}, second = std::int16_t{-3}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorEffectTimers(first, second, c);
                 first = r.first;
                 second = r.second;
                 return Observation{{first, second}, {Flag(r.first_decremented), Flag(r.second_decremented)}};
             });
         },
         Same({0, -3})},
        // Countdown 2, 1, then the frames 1, 2, back to 0 (outcome 2), 1, 2.
        {"blink",
         [] {
             // The tick that takes the countdown from 1 to 0 also moves the index. That makes five
             // moves in six ticks, 1, 2, 0, 1, 2; with four the index would end at 1. The 3 passed
             // in is the number of frames.
             return Stepper([countdown = std::int16_t{2}, index = std::uint16_t{0}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorBlinkState(countdown, index, 3, c);
                 countdown = r.countdown;
                 index = r.frame_index;
                 return Observation{
                     {countdown, index, Flag(r.has_frames)},
                     {static_cast<std::int64_t>(r.outcome), Flag(r.countdown_decremented), Flag(r.index_advanced)}};
             });
         },
         Same({0, 2, 1})},
        {"authored phase",
         [] {
             // 250 plus six ticks is 256, which wraps to 0 in the 8-bit phase.
             return Stepper([phase = std::uint8_t{250}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorAuthoredPhase(phase, c);
                 phase = r.phase;
                 return Observation{{phase}, {Flag(r.advanced)}};
             });
         },
         Same({0})},
        {"authored event",
         [] {
             // The function keeps no state of its own, so the row counts its answers. Twelve calls
             // at 60 Hz must still dispatch six times.
             return Stepper([dispatched = std::int64_t{0}](const TimeContext& c) mutable {
                 const bool fire = ShouldDispatchActorAuthoredEvent(true, c);
                 dispatched += fire ? 1 : 0;
                 return Observation{{dispatched}, {Flag(fire)}};
             });
         },
         Same({6})},
        // The draw gate: up by 255 (clamped at 255) while the countdown is 8 or more, then down by 65.
        {"authored ramp",
         [] {
             // The threshold is compared with the countdown before the tick. It is 10, 9 and 8 on
             // the first three ticks, which hold the value at 255, then 7, 6 and 5 on the next
             // three: 255 - 3 × 65 = 60, with the countdown at 4.
             return Stepper([countdown = std::int16_t{10}, value = std::uint16_t{0}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorAuthoredRamp(countdown, value, 8, 255, 65, 0, 255, c);
                 countdown = r.countdown;
                 value = r.value;
                 return Observation{{countdown, value, Flag(r.active)},
                                    {static_cast<std::int64_t>(r.direction), Flag(r.stepped), Flag(r.clamped)}};
             });
         },
         Same({4, 60, 1})},
        {"countdown to transition",
         [] {
             // Counts 3, 2, 1, 0 and then rests at 0 for the remaining three ticks.
             return Stepper([countdown = std::int16_t{3}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorAuthoredCountdownToTransition(countdown, c);
                 countdown = static_cast<std::int16_t>(r.countdown);
                 return Observation{{countdown}, {static_cast<std::int64_t>(r.outcome), Flag(r.decremented)}};
             });
         },
         Same({0})},
        {"countdown to transition, negative",
         [] {
             // A negative countdown does not rest: it loses one on each tick, -2 - 6 = -8. The
             // cast back to 16 bits keeps the sign for the next call.
             return Stepper([countdown = std::int16_t{-2}](const TimeContext& c) mutable {
                 const auto r = AdvanceActorAuthoredCountdownToTransition(countdown, c);
                 countdown = static_cast<std::int16_t>(r.countdown);
                 return Observation{{countdown}, {static_cast<std::int64_t>(r.outcome), Flag(r.decremented)}};
             });
         },
         Same({-8})},
    };
}

// The camera timers return their value as an unsigned pattern, so the signed ones are cast back
// before the next call; without the cast a value below zero would be recorded as a large positive
// number.
std::vector<TimerRow> CameraRows() {
    return {
        {"floor-miss counter",
         [] {
             // Starts two below the wrap: 0xFFFFFFFF, 0, 1, 2, 3, 4 over the six ticks.
             return Stepper([counter = std::uint32_t{0xFFFFFFFE}](const TimeContext& c) mutable {
                 const auto r = AdvanceCameraFloorMissCounter(counter, c);
                 counter = r.value;
                 return Observation{{counter}, {Flag(r.advanced)}};
             });
         },
         Same({4})},
        {"interface delay",
         [] {
             return Stepper([delay = std::uint32_t{3}](const TimeContext& c) mutable {
                 const auto r = AdvanceCameraInterfaceDelay(delay, c);
                 delay = r.value;
                 return Observation{{delay}, {Flag(r.advanced)}};
             });
         },
         Same({0})},
        {"water distortion",
         [] {
             // Reaches 0 on the fourth tick and stops, unlike the camera-mode countdown in the
             // next row.
             return Stepper([timer = std::int16_t{4}](const TimeContext& c) mutable {
                 const auto r = AdvanceCameraWaterDistortionTimer(timer, c);
                 timer = static_cast<std::int16_t>(r.value);
                 return Observation{{timer}, {Flag(r.advanced)}};
             });
         },
         Same({0})},
        {"camera-mode countdown",
         [] {
             // Zero is no stop here: 2 less six ticks is -4.
             return Stepper([countdown = std::int16_t{2}](const TimeContext& c) mutable {
                 const auto r = AdvanceCameraModeFrameCountdown(countdown, c);
                 countdown = static_cast<std::int16_t>(r.value);
                 return Observation{{countdown}, {Flag(r.advanced)}};
             });
         },
         Same({-4})},
        {"special-5 timer",
         [] {
             // The timer reaches 0 on the third tick, and the three ticks after it find it at 0
             // and leave it there. Between ticks the outcome is Hold, which passes the flag check
             // by having the value 0.
             return Stepper([timer = std::int16_t{3}](const TimeContext& c) mutable {
                 const auto r = AdvanceCameraSpecial5Timer(timer, c);
                 timer = static_cast<std::int16_t>(r.value);
                 return Observation{{timer}, {static_cast<std::int64_t>(r.outcome)}};
             });
         },
         Same({0})},
    };
}

// A player timer that works in place, observed as its fields.
template <typename State, typename Step>
Stepper InPlace(State initial, Step step) {
    // The closure owns the state and hands it to the step by reference, so it lives as long as the
    // stepper and carries over from call to call. Without mutable the captured copy would be const
    // and could not be changed.
    return [state = initial, step](const TimeContext& c) mutable { return step(state, c); };
}

// Where a row starts from a plain literal, the state type is given explicitly. Deduction would
// make it int, and the 8-bit and 16-bit wraps and signs under test would be lost.
std::vector<TimerRow> PlayerRows() {
    return {
        {"underwater",
         [] {
             // Six ticks would bring 445 to 451, so the expected 450 shows the upper limit of the
             // timer.
             return InPlace<std::uint16_t>(445, [](std::uint16_t& t, const TimeContext& c) {
                 PlayerUpdateUnderwaterTimer(t, true, c);
                 return Observation{{t}, {}};
             });
         },
         Same({450})},
        {"underwater reset on every step",
         [] {
             // With false the timer is cleared without waiting for a tick, which is why field 0 is
             // exempt in this row.
             return InPlace<std::uint16_t>(100, [](std::uint16_t& t, const TimeContext& c) {
                 PlayerUpdateUnderwaterTimer(t, false, c);
                 return Observation{{t}, {}};
             });
         },
         Same({0}),
         {0}},
        {"melee timing",
         [] {
             // The timer counts down on ticks. The combo is cleared once the timer is at 0 and
             // needs no tick for that, so field 1 alone is exempt.
             return InPlace(PlayerMeleeActionTimingState{3, 7},
                            [](PlayerMeleeActionTimingState& s, const TimeContext& c) {
                                PlayerUpdateMeleeActionTiming(s, c);
                                return Observation{{s.timer, s.combo}, {}};
                            });
         },
         Same({0, 0}),
         {1}},
        {"melee timing, negative",
         [] {
             // A negative timer must also end at 0 with its combo cleared. Field 0 is not exempt,
             // so the timer may move on ticks alone.
             return InPlace(PlayerMeleeActionTimingState{-2, 1},
                            [](PlayerMeleeActionTimingState& s, const TimeContext& c) {
                                PlayerUpdateMeleeActionTiming(s, c);
                                return Observation{{s.timer, s.combo}, {}};
                            });
         },
         Same({0, 0}),
         {1}},
        {"melee combo cleared on every step",
         [] {
             return InPlace(PlayerMeleeActionTimingState{0, 9},
                            [](PlayerMeleeActionTimingState& s, const TimeContext& c) {
                                PlayerUpdateMeleeActionTiming(s, c);
                                return Observation{{s.timer, s.combo}, {}};
                            });
         },
         Same({0, 0}),
         {1}},
        {"weapon-tip combo",
         [] {
             // From 3 upward the state gains one per tick, 3 + 6 = 9; the next row shows that 2
             // stays put.
             return InPlace<std::uint8_t>(3, [](std::uint8_t& s, const TimeContext& c) {
                 PlayerAdvanceMeleeWeaponTipComboState(s, c);
                 return Observation{{s}, {}};
             });
         },
         Same({9})},
        {"weapon-tip combo below 3",
         [] {
             return InPlace<std::uint8_t>(2, [](std::uint8_t& s, const TimeContext& c) {
                 PlayerAdvanceMeleeWeaponTipComboState(s, c);
                 return Observation{{s}, {}};
             });
         },
         Same({2})},
        {"damage run",
         [] {
             return InPlace<std::uint8_t>(4, [](std::uint8_t& t, const TimeContext& c) {
                 PlayerUpdateDamageRunTimer(t, c);
                 return Observation{{t}, {}};
             });
         },
         Same({0})},
        {"invincibility",
         [] {
             return InPlace<std::int8_t>(3, [](std::int8_t& t, const TimeContext& c) {
                 PlayerUpdateInvincibilityTimer(t, false, c);
                 return Observation{{t}, {}};
             });
         },
         Same({0})},
        {"invincibility held",
         [] {
             // The true passed here holds a positive timer at 3; with false, as in the row before,
             // it runs down to 0.
             return InPlace<std::int8_t>(3, [](std::int8_t& t, const TimeContext& c) {
                 PlayerUpdateInvincibilityTimer(t, true, c);
                 return Observation{{t}, {}};
             });
         },
         Same({3})},
        {"invincibility negative, held",
         [] {
             // The hold does not reach negative values: -3 climbs to 0 even with true passed, and
             // stays there.
             return InPlace<std::int8_t>(-3, [](std::int8_t& t, const TimeContext& c) {
                 PlayerUpdateInvincibilityTimer(t, true, c);
                 return Observation{{t}, {}};
             });
         },
         Same({0})},
        {"damage flicker",
         [] {
             // Adds 3 per tick in 8 bits: 250 + 18 = 268, less 256 is 12.
             return InPlace<std::uint8_t>(250, [](std::uint8_t& counter, const TimeContext& c) {
                 PlayerAdvanceDamageFlickerAnimationCounter(counter, 3, c);
                 return Observation{{counter}, {}};
             });
         },
         Same({12})},
        {"respawn damage",
         [] {
             // Climbs from -3 to 0 and stops. The returned bool is recorded as a tick flag, so it
             // may not be true on a step between ticks.
             return InPlace<std::int8_t>(-3, [](std::int8_t& s, const TimeContext& c) {
                 const bool reached = PlayerAdvanceRespawnDamageState(s, c);
                 return Observation{{s}, {Flag(reached)}};
             });
         },
         Same({0})},
        // 2, 1, 0 (true), then 0 stays 0 and answers true on every further tick.
        {"random turn",
         [] {
             // The second field counts the true answers. The second tick brings the timer to 0 and
             // is the first to answer true; four more ticks make five.
             return InPlace(Fields{2, 0}, [](Fields& s, const TimeContext& c) {
                 auto timer = static_cast<std::int16_t>(s[0]);
                 const bool at_zero = PlayerAdvanceRandomTurnTimer(timer, c);
                 s = {timer, s[1] + (at_zero ? 1 : 0)};
                 return Observation{s, {Flag(at_zero)}};
             });
         },
         Same({0, 5})},
        {"attention from 253",
         [] {
             // The counter stops at 254, not at the 8-bit maximum: one tick takes it there and the
             // other five leave it.
             return InPlace<std::uint8_t>(253, [](std::uint8_t& counter, const TimeContext& c) {
                 PlayerAdvanceAttentionPersistenceCounter(counter, c);
                 return Observation{{counter}, {}};
             });
         },
         Same({254})},
        {"attention from 255",
         [] {
             // 255 lies past that stop, so it wraps and counts on: 0, 1, 2, 3, 4, 5.
             return InPlace<std::uint8_t>(255, [](std::uint8_t& counter, const TimeContext& c) {
                 PlayerAdvanceAttentionPersistenceCounter(counter, c);
                 return Observation{{counter}, {}};
             });
         },
         Same({5})},
        // c2 counts native steps: 20 less six at 30 Hz, less twelve at 60 Hz.
        {"common countdowns",
         [] {
             return InPlace(PlayerCommonCountdownState{2, 9, 20, 1},
                            [](PlayerCommonCountdownState& s, const TimeContext& c) {
                                PlayerUpdateCommonCountdowns(s, c);
                                return Observation{{s.c0, s.c1, s.c2, s.c3}, {}};
                            });
         },
         [](std::uint64_t steps) {
             // c2 ends at 14 after six steps and at 8 after twelve, so this row cannot use Same.
             // c0 and c3 stop at 0, and c1 goes from 9 to 3 on ticks.
             return Fields{0, 3, 20 - static_cast<std::int64_t>(steps), 0};
         },
         {2}},
        {"fishing item",
         [] {
             // Mode 2 lets the state climb from -4 to 0, where it stays for the last two ticks;
             // mode 1 in the next row leaves it alone.
             return InPlace<std::int16_t>(-4, [](std::int16_t& s, const TimeContext& c) {
                 PlayerAdvanceFishingItemStateTowardReady(s, 2, c);
                 return Observation{{s}, {}};
             });
         },
         Same({0})},
        {"fishing item, other mode",
         [] {
             return InPlace<std::int16_t>(-4, [](std::int16_t& s, const TimeContext& c) {
                 PlayerAdvanceFishingItemStateTowardReady(s, 1, c);
                 return Observation{{s}, {}};
             });
         },
         Same({-4})},
        {"floor type",
         [] {
             // The floor type passed in equals the stored one, so the timer keeps counting, one
             // per tick.
             return InPlace(PlayerFloorTypeTimerState{0, 3}, [](PlayerFloorTypeTimerState& s, const TimeContext& c) {
                 PlayerUpdateFloorTypeTimer(s, 3, c);
                 return Observation{{s.timer, s.floor_type}, {}};
             });
         },
         Same({6, 3})},
        // Counts native time units on every step: two per step at 30 Hz, one at 60 Hz.
        {"ledge contact",
         [] {
             // The end value is the same at both rates, 6 × 2 or 12 × 1, so Same fits although the
             // timer moves on each step. The sums are whole numbers, so the cast from double loses
             // nothing.
             return InPlace(PlayerLedgeContactTimerState{0.0, 1},
                            [](PlayerLedgeContactTimerState& s, const TimeContext& c) {
                                PlayerUpdateLedgeContactTimer(s, 1, false, true, c);
                                return Observation{{static_cast<std::int64_t>(s.timer)}, {}};
                            });
         },
         Same({12}),
         {0}},
    };
}

// Builds the rows anew on each call. The list returned by group() lives until its loop ends, so
// its rows can be moved out instead of copied.
std::vector<TimerRow> AllRows() {
    std::vector<TimerRow> rows = ActorRows();
    for (auto* group : {CameraRows, PlayerRows}) {
        for (TimerRow& row : group()) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The parameter is the native rate in Hz, 30 or 60, so each TEST_P below runs once per rate.
class LogicalFrameTimers : public ::testing::TestWithParam<unsigned> {
protected:
    LogicalFrameTimers()
        : contract_(ResolveNativeFrameRateContract(GetParam(), 0u)),
          clock_(contract_),
          typed_{static_cast<float>(contract_.native_update_rate), &clock_.Context()} {}

    // A logical frame is one native step at 30 Hz and two at 60 Hz, hence 6 or 12 steps.
    std::uint64_t StepsForSixFrames() const { return GetParam() == 30 ? kLogicalFrames : 2 * kLogicalFrames; }

    // Members are initialized in the order of their declaration: the clock is built from the
    // contract, and the typed context from the contract's rate and a pointer into the clock.
    // Moving typed_ above either would read a member not yet constructed.
    WexorNativeGame::NativeFrameRateContract contract_;
    NativeGameplayClock clock_;
    // Built as the window session builds it: the contract's rate and the clock's context.
    WexorTypedGameplayContext typed_;
};

TEST_P(LogicalFrameTimers, TheTypedContextFollowsTheClock) {
    // The update rate counts 60 Hz refreshes per native step, so the slower rate has the larger
    // number.
    EXPECT_EQ(typed_.update_rate, GetParam() == 30 ? 2.0f : 1.0f);
    std::uint64_t ticks = 0;
    for (std::uint64_t step = 1; step <= StepsForSixFrames(); ++step) {
        clock_.Advance();
        // Compares addresses, not contents: the context must go on pointing at the clock's own
        // time, so that Advance shows through it without a copy. It is an ASSERT because the lines
        // below read through that pointer.
        ASSERT_EQ(typed_.time, &clock_.Context());
        EXPECT_EQ(typed_.time->simulation_tick, step);
        EXPECT_EQ(typed_.time->native_update_rate, typed_.update_rate);
        ticks += typed_.time->crossed_logical_frame ? 1 : 0;
        // At 30 Hz every step completes a logical frame, at 60 Hz every second one.
        EXPECT_EQ(typed_.time->crossed_logical_frame, GetParam() == 30 || step % 2 == 0) << "step " << step;
    }
    EXPECT_EQ(ticks, kLogicalFrames);
    EXPECT_EQ(typed_.time->logical_frame_index, kLogicalFrames);
}

// At 30 Hz each step is a tick, so just the end state is checked; the checks between ticks take
// effect at 60 Hz. Both rates are held to the same table, which is what shows that they end alike.
TEST_P(LogicalFrameTimers, EveryTimerChangesOnlyOnLogicalTicksAndEndsAlikeAtBothRates) {
    for (const TimerRow& row : AllRows()) {
        // Each row gets its own clock, so it starts at logical frame 0. With a clock shared
        // between rows, later rows would start from a different time.
        NativeGameplayClock clock(contract_);
        Stepper timer = row.make();
        Observation previous;
        for (std::uint64_t step = 1; step <= StepsForSixFrames(); ++step) {
            // The clock moves first: the timer then sees the context of the step it is part of,
            // including whether that step completes a frame.
            clock.Advance();
            const TimeContext& time = clock.Context();
            const Observation now = timer(time);
            // The first call is the baseline of the state; a timer moving between ticks moves again at
            // every later step between ticks.
            if (!time.crossed_logical_frame && step > 1) {
                for (std::size_t field = 0; field < now.state.size(); ++field) {
                    const bool may_change = std::find(row.every_step_fields.begin(), row.every_step_fields.end(),
                                                      field) != row.every_step_fields.end();
                    if (!may_change) {
                        EXPECT_EQ(now.state[field], previous.state[field])
                            << row.name << ": field " << field << " changed between ticks at step " << step;
                    }
                }
            }
            // Flags need no earlier step to compare with, so unlike the state they are checked
            // from the first step on.
            if (!time.crossed_logical_frame) {
                for (std::int64_t flag : now.tick_flags) {
                    EXPECT_EQ(flag, 0) << row.name << ": a flag raised between ticks at step " << step;
                }
            }
            previous = now;
        }
        // The end state catches what the comparison between steps cannot, such as a timer that
        // does not move at all or moves by the wrong amount on a tick.
        EXPECT_EQ(previous.state, row.after_six_frames(StepsForSixFrames())) << row.name;
    }
}

// Covers the first step, which the test above takes as its baseline without comparing the state to
// anything.
TEST(LogicalFrameTimersAt60Hz, OnlyTheFieldsCountedPerStepMoveBetweenTicks) {
    // The first step at 60 Hz is half a logical frame: only the fields the game counts per step move.
    NativeGameplayClock clock(ResolveNativeFrameRateContract(60u, 0u));
    clock.Advance();
    // The expectations below hold for a step without a tick, so the test stops here if the clock
    // reports one.
    ASSERT_FALSE(clock.Context().crossed_logical_frame);
    std::uint16_t underwater = 100;
    PlayerUpdateUnderwaterTimer(underwater, false, clock.Context());
    EXPECT_EQ(underwater, 0u);
    PlayerMeleeActionTimingState melee{0, 9};
    PlayerUpdateMeleeActionTiming(melee, clock.Context());
    EXPECT_EQ(melee.combo, 0u);
    PlayerCommonCountdownState countdowns{5, 5, 5, 5};
    PlayerUpdateCommonCountdowns(countdowns, clock.Context());
    // Just c2 has moved, from 5 to 4. The parentheses around each Fields list keep the macro from
    // splitting it at its commas.
    EXPECT_EQ((Fields{countdowns.c0, countdowns.c1, countdowns.c2, countdowns.c3}), (Fields{5, 5, 4, 5}));
}

TEST_P(LogicalFrameTimers, TheWaterDistortionSampleRunsContinuouslyBetweenTicks) {
    // The stored timer drops once per logical frame; the sample is the start less the logical time elapsed.
    std::int16_t timer = 6;
    // Ending two steps early leaves the timer at 2 at 30 Hz and at 1 at 60 Hz, so it is still
    // running at each sample.
    for (std::uint64_t step = 1; step <= StepsForSixFrames() - 2; ++step) {
        clock_.Advance();
        // The timer has to advance before it is sampled. On a tick the phase falls back to 0 while
        // the timer drops by one; sampled first, the value would jump up by a whole frame. At 60
        // Hz the samples run 5.5, 5, 4.5 and so on.
        timer = static_cast<std::int16_t>(AdvanceCameraWaterDistortionTimer(timer, clock_.Context()).value);
        const double expected = 6.0 - clock_.Context().current_logical_frame;
        EXPECT_EQ(SampleCameraWaterDistortionTimer(timer, clock_.Context()), static_cast<float>(expected))
            << "step " << step;
    }
}

TEST_P(LogicalFrameTimers, LinearStepsCoverTheSameDistancePerLogicalFrame) {
    // The game moves 3 units per 60 Hz refresh: 6 per logical frame, whatever the native step.
    float float_value = 0.0f;
    std::int16_t scaled = 0;
    std::int16_t signed_value = 0;
    std::int16_t angle = 0;
    // The update rate scales the step of 3: six steps of 3 × 2 at 30 Hz and twelve of 3 × 1 at 60
    // Hz both give 36. The target of 1000 is far enough away that no step is cut short by reaching
    // it.
    for (std::uint64_t step = 0; step < StepsForSixFrames(); ++step) {
        clock_.Advance();
        StepToF(float_value, 1000.0f, 3.0f, typed_.update_rate, 1.0f, 0.0f);
        ScaledStepToS(scaled, 1000, 3, typed_.update_rate, 1.0f);
        StepToS(signed_value, 1000, 3, typed_.update_rate, 1.0f, 0.0f);
        StepToAngleS(angle, 1000, 3, typed_.update_rate, 1.0f, 0.0f);
    }
    const auto distance = static_cast<std::int16_t>(6 * kLogicalFrames);
    // Exact comparison is fine for the float: each partial sum is a small whole number.
    EXPECT_EQ(float_value, static_cast<float>(distance));
    EXPECT_EQ(scaled, distance);
    EXPECT_EQ(signed_value, distance);
    EXPECT_EQ(angle, distance);
}

INSTANTIATE_TEST_SUITE_P(ThirtyAndSixtyHz, LogicalFrameTimers, ::testing::Values(30u, 60u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             // Names the two runs 30Hz and 60Hz in the test output instead of by
                             // index.
                             return std::to_string(info.param) + "Hz";
                         });

}  // namespace
