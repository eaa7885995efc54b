#pragma once

// Counts simulation steps and logical frames (the game's own 30 Hz frames) and produces the time context
// that native gameplay code reads. It moves forward one step per game-state update, back to zero on Reset,
// or to a saved state through Restore, which refuses states the clock could never have reached and then
// leaves the running clock as it was.

#include <cstdint>
#include <string>

#include "game/timing/NativeFrameRateContract.h"
#include "game/gameplay/TimeContext.h"

namespace WexorNativeGame {

// What savestates keep of the clock.
struct NativeGameplayClockState {
    std::uint64_t simulation_tick = 0;
    double previous_logical_frame = 0.0;
    double current_logical_frame = 0.0;
};

class NativeGameplayClock {
public:
    explicit NativeGameplayClock(const NativeFrameRateContract& contract);

    // One simulation step: the logical frame moves on by the contract's logical frame delta.
    void Advance();
    void Reset();
    // Recomputes the context from the tick and the logical frames without advancing.
    void ResolveContext();
    const wexor::gameplay::TimeContext& Context() const { return context_; }

    NativeGameplayClockState CaptureState() const;
    // Accepts finite logical frames with 0 <= previous <= current and current - previous no more than one
    // step (1e-9 tolerance); otherwise "native gameplay clock state is invalid".
    bool Restore(const NativeGameplayClockState& state, std::string* error);

private:
    NativeFrameRateContract contract_;
    std::uint64_t simulation_tick_ = 0;
    double previous_logical_frame_ = 0.0;
    double current_logical_frame_ = 0.0;
    wexor::gameplay::TimeContext context_;
};

}  // namespace WexorNativeGame
