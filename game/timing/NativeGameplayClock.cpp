// The gameplay clock: steps, logical frames, the time context, and reset and restore.

#include "game/timing/NativeGameplayClock.h"

#include <cmath>

#include "game/timing/TimingMath.h"

namespace WexorNativeGame {

// Counts simulation steps and the logical frames they add up to. The tick and the two frame
// positions are the whole state; advancing, resetting and restoring each change them and then
// rebuild the context, so the context always matches. Construction goes through the reset, which
// fills the context from the contract before the first step.
NativeGameplayClock::NativeGameplayClock(const NativeFrameRateContract& contract) : contract_(contract) {
    Reset();
}

void NativeGameplayClock::Advance() {
    ++simulation_tick_;
    previous_logical_frame_ = current_logical_frame_;
    // The old position must be saved first. At 60 Hz the delta is 0.5, which a double holds
    // exactly, so two steps make one logical frame without drift.
    current_logical_frame_ += contract_.logical_frame_delta;
    ResolveContext();
}

void NativeGameplayClock::Reset() {
    simulation_tick_ = 0;
    previous_logical_frame_ = 0.0;
    current_logical_frame_ = 0.0;
    ResolveContext();
}

void NativeGameplayClock::ResolveContext() {
    context_.simulation_tick = simulation_tick_;
    context_.step_seconds = contract_.step_seconds;
    context_.native_update_rate = static_cast<float>(contract_.native_update_rate);
    context_.previous_logical_frame = previous_logical_frame_;
    context_.current_logical_frame = current_logical_frame_;
    context_.logical_frame_index = timing::WholeUnits64(current_logical_frame_);
    context_.crossed_logical_frame = timing::WholeUnits64(previous_logical_frame_) < context_.logical_frame_index;
}

NativeGameplayClockState NativeGameplayClock::CaptureState() const {
    return {simulation_tick_, previous_logical_frame_, current_logical_frame_};
}

bool NativeGameplayClock::Restore(const NativeGameplayClockState& state, std::string* error) {
    const double previous = state.previous_logical_frame;
    const double current = state.current_logical_frame;
    // Equal positions are allowed, so a freshly reset clock can be restored. The gap may not
    // exceed one step: at 60 Hz 0.5 passes and 1.0 fails. The tick is not checked against the
    // positions.
    const bool valid = std::isfinite(previous) && std::isfinite(current) && previous >= 0.0 && previous <= current &&
                       current - previous <= contract_.logical_frame_delta + 1e-9;
    if (!valid) {
        if (error != nullptr) {
            *error = "native gameplay clock state is invalid";
        }
        return false;
    }
    simulation_tick_ = state.simulation_tick;
    previous_logical_frame_ = previous;
    current_logical_frame_ = current;
    ResolveContext();
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

}  // namespace WexorNativeGame
