#pragma once

// Makes the game follow the frame-rate contract. The game keeps its update rate (display refreshes per game
// frame) in a timing state and its frame pacing (maximum interval, interval, VBlank deadline) in a
// frame-pacing state; the policy rewrites those values in guest memory when the guest enters four blocks of
// its frame loop, and it owns the gameplay clock, which moves one step per game-state update.
//
// Every guest access goes through the MemoryBus. A refused read or write, a null state pointer or a
// frame-pacing state that changes within a frame makes the call return false with LastError() set and a
// failure counted; memory is left as it was at the failing step. A successful call clears LastError().

#include <cstdint>
#include <optional>
#include <string>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeGameplayClock.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// Guest block entries at which the block-entry hooks call the policy, and the argument register of each.
inline constexpr std::uint32_t kNativeBeginFramePacingPc = 0x3FD27C;     // BeginFramePacing(R0)
inline constexpr std::uint32_t kNativeGameStateUpdatePc = 0x417014;      // ApplyNativeTimeScaleAtGameStateUpdate(R0)
inline constexpr std::uint32_t kNativeFramePacingIntervalPc = 0x3FD3B8;  // ApplyFramePacingInterval(R4)
inline constexpr std::uint32_t kNativeFramePacingDeadlinePc = 0x3FD3A8;  // ApplyFramePacingDeadline(R4)

struct NativeFrameRatePolicyStats {
    std::uint64_t game_state_updates_observed = 0;
    std::uint64_t update_rate_writes = 0;
    std::uint64_t frame_pacing_commits_observed = 0;
    std::uint64_t frame_pacing_writes = 0;
    std::uint64_t frame_pacing_frames_observed = 0;
    std::uint64_t frame_pacing_decisions_observed = 0;
    std::uint64_t frame_pacing_deadline_writes = 0;
    std::uint64_t read_failures = 0;
    std::uint64_t write_failures = 0;
    std::uint32_t last_game_state_address = 0;
    std::uint32_t last_time_state_address = 0;
    std::optional<std::int16_t> last_observed_update_rate;
    std::uint32_t last_frame_pacing_state_address = 0;
    std::uint32_t last_observed_maximum_interval = 0;
    std::uint32_t last_observed_interval = 0;
    std::uint32_t last_observed_deadline = 0;
    std::uint32_t last_observed_vsync_counter = 0;
    bool frame_pacing_observed = false;  // the four values above hold observations
};

// What savestates keep of the per-frame pacing decision.
struct NativeFrameRatePolicyTemporalState {
    std::uint32_t frame_pacing_state_address = 0;  // the current frame's frame-pacing state, 0 when unknown
    bool frame_pacing_decision_pending = true;     // the current frame's deadline is not set yet
};

class NativeFrameRatePolicy {
public:
    // Throws std::invalid_argument when the contract's update rate is not an exact integer.
    explicit NativeFrameRatePolicy(const NativeFrameRateContract& contract);

    // At the game-state update: enforces the contract's update rate and advances the gameplay clock.
    bool ApplyNativeTimeScaleAtGameStateUpdate(std::uint32_t game_state, wexor::recomp::a32::MemoryBus& bus);
    // At the start of a game frame: arms the frame's deadline decision.
    void BeginFramePacing(std::uint32_t pacing_state);
    // Holds the maximum frame interval at the contract's rate and clamps the interval to it.
    bool ApplyFramePacingInterval(std::uint32_t pacing_state, wexor::recomp::a32::MemoryBus& bus);
    // Sets the frame's deadline to the VBlank at which a frame of the contract's rate ends; once per frame.
    bool ApplyFramePacingDeadline(std::uint32_t pacing_state, wexor::recomp::a32::MemoryBus& bus);

    const NativeFrameRateContract& Contract() const { return contract_; }
    const NativeGameplayClock& GameplayClock() const { return clock_; }
    NativeFrameRatePolicyStats Stats() const { return stats_; }
    const std::string& LastError() const { return last_error_; }

    void ResetGameplayClock();
    // Refuses a clock saved at another simulation rate ("savestate and runtime simulation rates differ")
    // or one the clock refuses; throws std::invalid_argument for an unknown mode.
    bool RestoreGameplayClock(GameplayTimingMode saved_mode, const NativeGameplayClockState& state);

    void ResetTemporalState();
    NativeFrameRatePolicyTemporalState CaptureTemporalState() const;
    // Refuses a state with no frame-pacing state and no pending decision.
    bool RestoreTemporalState(const NativeFrameRatePolicyTemporalState& state, std::string* error);

private:
    bool Fail(std::uint64_t& counter, const char* message);
    bool Succeed();
    // Counts a frame-pacing hook and refuses a null frame-pacing state.
    bool ObservePacingHook(std::uint64_t& counter, std::uint32_t pacing_state);

    NativeFrameRateContract contract_;
    NativeGameplayClock clock_;
    NativeFrameRatePolicyStats stats_;
    std::string last_error_;
    NativeFrameRatePolicyTemporalState temporal_;
};

}  // namespace WexorNativeGame
