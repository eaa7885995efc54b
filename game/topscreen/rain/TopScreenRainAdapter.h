#pragma once

// Connects the rain model to the game's code. At the call site of the game's weather update it reads the
// rain input from guest memory, lets the game's own collision functions answer the model's surface queries
// (as guest calls from the hook, ground then water per cell), raises or lowers the game's rain instance
// count to the density-scaled count for the duration of the weather call, and filters every streak and
// splash the game enqueues during that call. Its hook PCs are observed in every run; it acts only when
// "rain_3d" is on or the density differs from 100 (the session sets the config under the single-screen
// profile only).
//
// Every failed guest access throws std::runtime_error naming the access ("rain word read failed"), and so
// do a re-entry by another caller and a rejected query answer; the dispatcher ends the frame with it.
// Main thread only.

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "game/topscreen/rain/TopScreenRainRuntime.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kTopScreenRainWeatherCallSite = 0x002E2CC0;
inline constexpr std::uint32_t kTopScreenRainWeatherReturn = 0x002E2CD0;
inline constexpr std::uint32_t kTopScreenRainEnqueue = 0x00371F1C;
inline constexpr std::uint32_t kTopScreenRainSplashGate = 0x00463ADC;
inline constexpr std::uint32_t kTopScreenRainStreakCaller = 0x004638C8;
inline constexpr std::uint32_t kTopScreenRainSplashCaller = 0x00463CB4;
inline constexpr std::uint32_t kTopScreenRainSplashGatePass = 0x00463AF0;
inline constexpr std::uint32_t kTopScreenRainSplashGateSkip = 0x00463CDC;
inline constexpr std::uint32_t kTopScreenRainGroundQuery = 0x00358410;
inline constexpr std::uint32_t kTopScreenRainWaterQuery = 0x0035E8A0;
inline constexpr std::uint32_t kTopScreenRainWeatherUpdate = 0x00463544;

// Weather call site and its return, the instance enqueue function and the splash gate; sorted.
inline constexpr std::array<std::uint32_t, 4> kTopScreenRainHookPcs = {
    kTopScreenRainWeatherCallSite, kTopScreenRainWeatherReturn, kTopScreenRainEnqueue, kTopScreenRainSplashGate};
inline constexpr std::array<std::uint32_t, 7> kTopScreenRainResumePcs = {
    kTopScreenRainWeatherCallSite, kTopScreenRainWeatherReturn, kTopScreenRainEnqueue,
    kTopScreenRainStreakCaller,    kTopScreenRainSplashCaller,  kTopScreenRainSplashGatePass,
    kTopScreenRainSplashGateSkip};
// Ground query, water query, weather update.
inline constexpr std::array<std::uint32_t, 3> kTopScreenRainNativeCallPcs = {
    kTopScreenRainGroundQuery, kTopScreenRainWaterQuery, kTopScreenRainWeatherUpdate};

enum class TopScreenRainPhase : std::uint8_t {
    Idle = 0,
    GroundQuery = 1,
    WaterQuery = 2,
    WeatherCall = 3,
};

// The adapter's counters, reported in the run summary under the keys of SummaryEntries.
struct TopScreenRainStatistics {
    std::uint64_t draws = 0;
    std::uint64_t surfaceDraws = 0;
    std::uint64_t queries = 0;
    std::uint64_t streaksKept = 0;
    std::uint64_t streaksDropped = 0;
    std::uint64_t splashesKept = 0;
    std::uint64_t splashesDropped = 0;
    std::uint64_t lastNativeCount = 0;  // the game's own count at the last weather call
    std::uint64_t lastCount = 0;        // the count the game used

    std::array<std::pair<const char*, std::uint64_t>, 9> SummaryEntries() const {
        return {{{"rain_draws", draws},
                 {"rain_surface_draws", surfaceDraws},
                 {"rain_queries", queries},
                 {"rain_streaks_kept", streaksKept},
                 {"rain_streaks_dropped", streaksDropped},
                 {"rain_splashes_kept", splashesKept},
                 {"rain_splashes_dropped", splashesDropped},
                 {"rain_last_native_count", lastNativeCount},
                 {"rain_last_count", lastCount}}};
    }
};

class TopScreenRainAdapter {
public:
    explicit TopScreenRainAdapter(NativeA32Memory& memory) : mMemory(&memory) { Reset(); }

    static std::span<const std::uint32_t> HookPcs() { return kTopScreenRainHookPcs; }
    static std::span<const std::uint32_t> ResumePcs() { return kTopScreenRainResumePcs; }
    static std::span<const std::uint32_t> NativeCallPcs() { return kTopScreenRainNativeCallPcs; }

    // Set by the session; the weather call hands it to the model each time.
    TopScreenRainConfig config;

    // A query or the weather call is in flight: saves and loads wait.
    bool Busy() const { return mPhase != TopScreenRainPhase::Idle; }
    // The model, the splash jitter, the phase and the last counts back to their start; after a load.
    void Reset();

    bool ShouldObserve(std::uint32_t pc) const;
    // Replaces the guest block at one of its hook PCs (true, with the continuation in `result`, which may be
    // null, and one block in `blocks`); false lets the game's block run.
    bool Execute(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                 std::uint32_t* blocks);

    // The rain input of the game context at `context` (r4 at the weather call site).
    TopScreenRainInput ReadInput(std::uint32_t context) const;

    std::uint8_t Read8(std::uint32_t address) const;
    std::uint16_t Read16(std::uint32_t address) const;
    std::uint32_t Read32(std::uint32_t address) const;
    float ReadFloat(std::uint32_t address) const;
    void Write8(std::uint32_t address, std::uint8_t value);
    void Write32(std::uint32_t address, std::uint32_t value);
    void WriteFloat(std::uint32_t address, float value);

    TopScreenRainPhase Phase() const { return mPhase; }
    const TopScreenRainRuntime& Runtime() const { return mRuntime; }
    const TopScreenRainStatistics& Statistics() const { return mStatistics; }

private:
    bool Begin(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result);
    void NextQueryStep(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result);
    void StepQuery(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result);
    void WeatherCallStep(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result);
    bool Enqueue(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result);
    void SplashGate(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result);

    NativeA32Memory* mMemory;
    TopScreenRainRuntime mRuntime;
    std::uint32_t mXorshift = 0x2545F491;
    TopScreenRainPhase mPhase = TopScreenRainPhase::Idle;
    wexor::recomp::a32::GuestState mSaved{};
    std::uint32_t mScratch = 0;
    TopScreenRainInput mInput;
    TopScreenRainEvaluation mEvaluation;
    TopScreenRainSurface mSurface;
    TopScreenRainStatistics mStatistics;
};

}  // namespace WexorNativeGame
