// The frame-rate policy: the update rate and frame pacing rewritten in guest memory at the game's entries.

#include "game/timing/NativeFrameRatePolicy.h"

#include <stdexcept>

namespace WexorNativeGame {

namespace {

// The game's data layout in guest memory.
constexpr std::uint32_t kTimingStatePointerAddress = 0x51B2F4;
// Added to the address read through the pointer above, not to the pointer's own address.
constexpr std::uint32_t kTimingStateUpdateRateOffset = 0x110;
// This offset and the next two are added to the pacing state the hook passes in.
constexpr std::uint32_t kPacingMaximumIntervalOffset = 0x84;
constexpr std::uint32_t kPacingIntervalOffset = 0x88;
constexpr std::uint32_t kPacingDeadlineOffset = 0x8C;
// The counter itself sits at this address, so it is read directly, with no pointer to follow.
constexpr std::uint32_t kVBlankCounterAddress = 0x54CC3C;
// The game's VBlank deadlines wrap at 2^31 - 1.
constexpr std::uint64_t kVBlankDeadlineModulus = 2147483647;

}  // namespace

NativeFrameRatePolicy::NativeFrameRatePolicy(const NativeFrameRateContract& contract)
    : contract_(contract), clock_(contract) {
    // An inexact contract carries an integer rate of 0, which the hooks would otherwise write into
    // guest memory.
    if (!contract.a32_update_rate_exact) {
        throw std::invalid_argument(
            "requested simulation rate cannot be represented exactly by the native A32 integer update-rate ABI");
    }
}

// Always returns false, so a caller can count, record and leave in one statement. The caller picks
// the read or write counter.
bool NativeFrameRatePolicy::Fail(std::uint64_t& counter, const char* message) {
    ++counter;
    last_error_ = message;
    return false;
}

// Counts the call and records the address before the null check, so a refused call still shows in
// the statistics.
bool NativeFrameRatePolicy::ObservePacingHook(std::uint64_t& counter, std::uint32_t pacing_state) {
    ++counter;
    stats_.last_frame_pacing_state_address = pacing_state;
    if (pacing_state == 0) {
        return Fail(stats_.read_failures, "native frame pacing received a null state pointer");
    }
    return true;
}

bool NativeFrameRatePolicy::Succeed() {
    last_error_.clear();
    return true;
}

bool NativeFrameRatePolicy::ApplyNativeTimeScaleAtGameStateUpdate(std::uint32_t game_state,
                                                                  wexor::recomp::a32::MemoryBus& bus) {
    ++stats_.game_state_updates_observed;
    stats_.last_game_state_address = game_state;
    // The game state is only recorded and checked; the timing state is found through a fixed guest
    // pointer, read again at each update.
    if (game_state == 0) {
        return Fail(stats_.read_failures, "GameState_Update received a null GameState pointer");
    }
    std::uint32_t time_state = 0;
    if (!bus.Read32(kTimingStatePointerAddress, &time_state) || time_state == 0) {
        return Fail(stats_.read_failures, "could not resolve the native timing-state pointer");
    }
    stats_.last_time_state_address = time_state;
    std::uint16_t update_rate = 0;
    const std::uint32_t update_rate_address = time_state + kTimingStateUpdateRateOffset;
    if (!bus.Read16(update_rate_address, &update_rate)) {
        return Fail(stats_.read_failures, "could not read the native timing-state update rate");
    }
    stats_.last_observed_update_rate = static_cast<std::int16_t>(update_rate);
    // Writing only on a difference makes update_rate_writes a count of corrections, not of
    // updates.
    if (static_cast<std::int16_t>(update_rate) != contract_.a32_update_rate) {
        if (!bus.Write16(update_rate_address, static_cast<std::uint16_t>(contract_.a32_update_rate))) {
            return Fail(stats_.write_failures, "could not write the native timing-state update rate");
        }
        ++stats_.update_rate_writes;
    }
    // Comes after every failing exit, so a refused access leaves the clock where it was.
    clock_.Advance();
    return Succeed();
}

void NativeFrameRatePolicy::BeginFramePacing(std::uint32_t pacing_state) {
    ++stats_.frame_pacing_frames_observed;
    stats_.last_frame_pacing_state_address = pacing_state;
    // Null is not refused here: a stored 0 means unknown, and the deadline hook then accepts
    // whichever state it is given.
    temporal_.frame_pacing_state_address = pacing_state;
    temporal_.frame_pacing_decision_pending = true;
}

bool NativeFrameRatePolicy::ApplyFramePacingInterval(std::uint32_t pacing_state, wexor::recomp::a32::MemoryBus& bus) {
    if (!ObservePacingHook(stats_.frame_pacing_commits_observed, pacing_state)) {
        return false;
    }
    std::uint32_t maximum_interval = 0;
    std::uint32_t interval = 0;
    std::uint32_t deadline = 0;
    std::uint32_t vblank = 0;
    // All four reads come before any write or recorded value. The deadline and the counter serve
    // only the statistics here.
    if (!bus.Read32(pacing_state + kPacingMaximumIntervalOffset, &maximum_interval) ||
        !bus.Read32(pacing_state + kPacingIntervalOffset, &interval) ||
        !bus.Read32(pacing_state + kPacingDeadlineOffset, &deadline) || !bus.Read32(kVBlankCounterAddress, &vblank)) {
        return Fail(stats_.read_failures, "could not read the native frame-pacing state");
    }
    stats_.last_observed_maximum_interval = maximum_interval;
    stats_.last_observed_interval = interval;
    stats_.last_observed_deadline = deadline;
    stats_.last_observed_vsync_counter = vblank;
    stats_.frame_pacing_observed = true;

    // The constructor let only rates from 1 to 32767 through, so the cast to unsigned keeps the
    // value.
    const auto rate = static_cast<std::uint32_t>(contract_.a32_update_rate);
    if (maximum_interval != rate) {
        if (!bus.Write32(pacing_state + kPacingMaximumIntervalOffset, rate)) {
            return Fail(stats_.write_failures, "could not write the native maximum frame interval");
        }
        ++stats_.frame_pacing_writes;
    }
    // The maximum is forced both ways, but the interval is only lowered: at rate 2, a 3 becomes 2
    // and a 1 stays. If this write is refused, the maximum written above remains.
    if (interval > rate) {
        if (!bus.Write32(pacing_state + kPacingIntervalOffset, rate)) {
            return Fail(stats_.write_failures, "could not clamp the native frame interval");
        }
        ++stats_.frame_pacing_writes;
    }
    return Succeed();
}

bool NativeFrameRatePolicy::ApplyFramePacingDeadline(std::uint32_t pacing_state, wexor::recomp::a32::MemoryBus& bus) {
    if (!ObservePacingHook(stats_.frame_pacing_decisions_observed, pacing_state)) {
        return false;
    }
    std::uint32_t deadline = 0;
    std::uint32_t vblank = 0;
    if (!bus.Read32(pacing_state + kPacingDeadlineOffset, &deadline) || !bus.Read32(kVBlankCounterAddress, &vblank)) {
        return Fail(stats_.read_failures, "could not read the native frame-pacing deadline");
    }
    stats_.last_observed_deadline = deadline;
    stats_.last_observed_vsync_counter = vblank;
    stats_.frame_pacing_observed = true;
    // Later calls in the same frame only observe. Computing again from a VBlank counter that has
    // moved on would push the deadline back.
    if (temporal_.frame_pacing_decision_pending) {
        // Address 0 passes, so after a reset the first state seen is adopted. A mismatch leaves
        // the decision pending.
        if (temporal_.frame_pacing_state_address != 0 && temporal_.frame_pacing_state_address != pacing_state) {
            return Fail(stats_.read_failures, "native frame-pacing state changed within a frame");
        }
        const std::uint64_t rate = static_cast<std::uint64_t>(contract_.a32_update_rate);
        // Counter 100 gives 101 at rate 2 and 100 at rate 1. The sum is 64-bit so it cannot wrap
        // before the modulus: 2147483646 at rate 2 gives 0.
        const auto new_deadline =
            static_cast<std::uint32_t>((std::uint64_t{vblank} + rate - 1) % kVBlankDeadlineModulus);
        if (deadline != new_deadline) {
            if (!bus.Write32(pacing_state + kPacingDeadlineOffset, new_deadline)) {
                return Fail(stats_.write_failures, "could not write the native frame-pacing deadline");
            }
            ++stats_.frame_pacing_deadline_writes;
        }
        // Settled only after the write went through or was not needed, so a refused write is tried
        // again at the next call.
        temporal_.frame_pacing_state_address = pacing_state;
        temporal_.frame_pacing_decision_pending = false;
    }
    return Succeed();
}

void NativeFrameRatePolicy::ResetGameplayClock() {
    clock_.Reset();
    last_error_.clear();
}

bool NativeFrameRatePolicy::RestoreGameplayClock(GameplayTimingMode saved_mode, const NativeGameplayClockState& state) {
    // Only the simulation rates are compared, so a clock saved in one 30 Hz mode loads in the
    // other. The presentation rate does not affect the outcome.
    const NativeFrameRateContract saved = ResolveNativeFrameRateContract(saved_mode, contract_.presentation_hz);
    if (saved.simulation_hz != contract_.simulation_hz) {
        last_error_ = "savestate and runtime simulation rates differ";
        return false;
    }
    // The clock writes last_error_ itself, clearing it on success; no failure counter moves.
    return clock_.Restore(state, &last_error_);
}

// The default is a pending decision with no address, so the next deadline call acts even without
// BeginFramePacing.
void NativeFrameRatePolicy::ResetTemporalState() {
    temporal_ = NativeFrameRatePolicyTemporalState{};
}

NativeFrameRatePolicyTemporalState NativeFrameRatePolicy::CaptureTemporalState() const {
    return temporal_;
}

bool NativeFrameRatePolicy::RestoreTemporalState(const NativeFrameRatePolicyTemporalState& state, std::string* error) {
    // The hooks cannot produce this pair: a decision is settled only together with a non-null
    // address. Captured states therefore pass.
    if (state.frame_pacing_state_address == 0 && !state.frame_pacing_decision_pending) {
        if (error != nullptr) {
            *error = "native frame-rate policy temporal state is invalid";
        }
        return false;
    }
    temporal_ = state;
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

}  // namespace WexorNativeGame
