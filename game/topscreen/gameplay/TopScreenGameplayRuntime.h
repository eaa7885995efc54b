#pragma once

// The single-screen profile's gameplay options: "quick_put_away", "landing_roll_fix", "roll_dash" and
// "aiming_reticle". The runtime watches eleven guest block entries (HookPcs). The block-entry policy asks
// ShouldObserve at each of them; the dispatcher then offers the block to Execute, which either declines it
// (false: the game's block runs unchanged) or replaces it and names where the guest goes on. Several sites
// run the game's own functions through the guest-call protocol of runtimes/TopScreenGuestCall.h: each site
// keeps its own copy of the guest registers and an in-flight marker that keeps its hook observed until the
// call returns to it.
//
// With "roll_dash" on it also maps the extra hero animations (TopScreenTavikExtImage, from the archive of
// `--topscreen-tavik-animations`) at 0x06000000 and answers the game's animation query for the ten dash
// animations from there, cross-fading between the game's animation and the replacement through a pose
// buffer mapped at 0x06210000.
//
// A failed guest access throws std::runtime_error with the step's message and ends the run. Problems with
// the extra animations never throw: they print one line on standard error and the option goes on without
// replacements. Main thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/gameplay/TopScreenTavikExtImage.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Sorted.
inline constexpr std::array<std::uint32_t, 11> kTopScreenGameplayHookPcs = {
    0x12966C, 0x19AB08, 0x1E1B54, 0x251B40, 0x251D34, 0x2BE8B0, 0x34807C, 0x3C49CC, 0x47B144, 0x47B814, 0x4BBE10};

inline constexpr std::uint32_t kTopScreenTavikExtBase = 0x06000000;
inline constexpr std::uint32_t kTopScreenDashBlendBase = 0x06210000;
inline constexpr std::uint32_t kTopScreenDashBlendSize = 4096;
// Nothing larger can be mapped below the blend buffer, so a larger archive is not read.
inline constexpr std::uintmax_t kTopScreenTavikArchiveMaxBytes = 64u << 20;

struct TopScreenGameplayStats {
    std::uint64_t quick_put_aways = 0;
    std::uint64_t landing_rolls = 0;
    std::uint64_t landing_roll_returns = 0;
    std::uint64_t landing_roll_web_breaks = 0;
    std::uint64_t dash_queries = 0;
    std::uint64_t dash_frames = 0;
    std::uint64_t dash_speed_applications = 0;
    std::uint64_t dash_blends = 0;
    std::uint64_t dash_blend_poses = 0;
    std::uint64_t tavik_ext_answers = 0;
    std::uint64_t tavik_ext_entry_restores = 0;
    std::uint64_t reticle_casts = 0;
    std::uint64_t reticle_hits = 0;
};

class TopScreenGameplayRuntime {
public:
    TopScreenGameplayRuntime(NativeA32Memory& memory, std::filesystem::path heroAnimationsPath);

    static std::span<const std::uint32_t> HookPcs() { return kTopScreenGameplayHookPcs; }

    bool ShouldObserve(std::uint32_t pc) const;
    // True when it replaced the block: `result` (when given) continues at the next PC with the hook PC as
    // detail, r15 is that PC and `*blocks` (when given) is 1.
    bool Execute(std::uint32_t pc, wexor::recomp::a32::GuestState& state, wexor::recomp::a32::ExecutionResult* result,
                 std::uint32_t* blocks);

    // After a savestate load: abandons every guest call in flight and the dash and reticle state, and
    // re-validates the animation region at the next dash visit. The image, the statistics and the dash
    // animation swap mark stay.
    void Reset();

    // A guest call sequence is under way; saving or loading now would cut it in two.
    bool Busy() const;

    // The game's table sine (or cosine) of a 16-bit binary angle. Throws "TopScreen cannot read the native
    // sine table".
    static float NativeTrigonometry(const NativeA32Memory& memory, int angle, bool cosine);

    const TopScreenGameplayStats& Stats() const { return mStats; }
    // The statistics under their run-summary keys ("topscreen_..."), in the order of the record.
    std::array<std::pair<const char*, std::uint64_t>, 13> SummaryCounters() const;
    // Reported as "topscreen_tavik_ext_error"; empty while nothing went wrong.
    const std::string& LastError() const { return mLastError; }
    // The extra animations answer the game's animation query this frame.
    bool TavikExtActive() const { return mTavikExtActive; }
    float DashSpeedMultiplier() const { return mDashSpeedMultiplier; }
    float DashAnimationRate() const { return mDashAnimationRate; }
    float ReticleScale() const { return mReticleScale; }

    // Default values until the session copies its snapshot in.
    TopScreenUiConfig config;

private:
    using GuestState = wexor::recomp::a32::GuestState;
    using ExecutionResult = wexor::recomp::a32::ExecutionResult;

    static constexpr const char* kReadFailure = "TopScreen gameplay cannot read guest memory";
    // A write the steps name no message of their own for.
    static constexpr const char* kWriteFailure = "TopScreen gameplay cannot write guest memory";

    // Guest access through the runtime: each throws `message` on failure.
    std::uint8_t Read8(std::uint32_t address, const char* message) const;
    std::uint16_t Read16(std::uint32_t address, const char* message) const;
    std::uint32_t Read32(std::uint32_t address, const char* message) const;
    std::uint32_t Read32(std::uint32_t address) const;
    float ReadFloat(std::uint32_t address, const char* message) const;
    void Write8(std::uint32_t address, std::uint8_t value, const char* message);
    void Write16(std::uint32_t address, std::uint16_t value, const char* message);
    void Write32(std::uint32_t address, std::uint32_t value, const char* message);
    void WriteFloat(std::uint32_t address, float value, const char* message);

    // The game context, or 0; and whether a context is in play (its state bytes are 3 and 2).
    std::uint32_t Context() const;
    bool ContextInPlay(std::uint32_t context) const;
    // The archive's current entry holds the hero's 582 animations.
    bool IsHeroArchive(std::uint32_t archive) const;
    // The slot word the animation query answers for a dash animation index, or 0.
    std::uint32_t ReplacementAddress(std::int32_t index) const;

    bool QuickPutAway(GuestState& state, ExecutionResult* result);
    bool LandingRoll(GuestState& state, ExecutionResult* result);
    bool LandingRollWeb(GuestState& state, ExecutionResult* result);
    bool DashStateEntry(GuestState& state, ExecutionResult* result);
    void UpdateDashState(bool allowed);
    void UpdateDashActivity(std::uint32_t hero, bool child);
    void SwapDashAnimation();
    bool DashSpeedSkip(GuestState& state, ExecutionResult* result);
    bool DashSpeedMove(GuestState& state, ExecutionResult* result);
    bool DashSpeedTurn(GuestState& state, ExecutionResult* result);
    bool DashRollSite(GuestState& state, ExecutionResult* result);
    void UpdateDashBlend(std::int32_t frame, std::uint32_t archive, std::int32_t index, bool replacement, float& rate);
    bool DashRollStep(GuestState& state, ExecutionResult* result);
    bool EnsureDashBlendRegion();
    bool TavikQanmQuery(GuestState& state, ExecutionResult* result);
    bool EnsureTavikExtRegion();
    void LoadTavikImage();
    void RestoreTavikArchive(std::uint32_t archive);
    bool ReticleEntry(GuestState& state, ExecutionResult* result);
    bool ReticleCast(GuestState& state, ExecutionResult* result, std::uint32_t context, std::uint32_t hero,
                     std::uint32_t held, std::uint16_t yaw);
    bool ReticleHit(GuestState& state, ExecutionResult* result, std::uint32_t context);
    bool ReticleMaterialLoop(GuestState& state, ExecutionResult* result, std::uint32_t context);
    bool ReticleFinish(std::uint32_t context);
    bool ReticleScaleBlock(GuestState& state, ExecutionResult* result);

    // Calls `function` from `state` with LR = `returnPc`; r15 and the answer follow.
    static void CallGuest(GuestState& state, std::uint32_t function, std::uint32_t returnPc, std::uint32_t hookPc,
                          ExecutionResult* result);
    static bool Continue(GuestState& state, std::uint32_t nextPc, std::uint32_t hookPc, ExecutionResult* result);

    NativeA32Memory* mMemory;

    // The four sites' saved registers, so that they never disturb each other.
    GuestState mLandingSaved{};
    GuestState mDashStateSaved{};
    GuestState mDashRollSaved{};
    GuestState mReticleSaved{};

    bool mLandingCallInFlight = false;
    bool mDashStateCallInFlight = false;
    std::uint8_t mDashRollPhase = 0;  // 0 to 4
    std::uint8_t mReticlePhase = 0;   // 0 to 3

    bool mDashActive = false;
    std::uint8_t mDashFrames = 0;  // saturating
    bool mAnimationSwapApplied = false;
    float mDashSpeedMultiplier = 1.0f;
    float mDashAnimationRate = 1.0f;

    std::int32_t mBlendLastFrame = 0;
    std::uint32_t mBlendLastArchive = 0;
    std::int32_t mBlendLastIndex = 0;
    bool mBlendLastReplacement = false;
    bool mBlendSourceReplacement = false;
    float mBlendWeight = 0.0f;
    float mBlendLastRate = 0.0f;
    float mBlendRateRatio = 1.0f;
    std::uint32_t mBlendSource = 0;
    std::uint32_t mBlendFirstResult = 0;
    bool mBlendRegionMapFailed = false;

    bool mTavikLoadAttempted = false;
    std::filesystem::path mTavikArchivePath;
    TopScreenTavikExtImage mTavikImage;
    bool mTavikImagePresent = false;
    bool mTavikRegionReady = false;
    bool mTavikRestorePending = false;
    bool mTavikExtActive = false;
    std::uint32_t mTavikArchive = 0;  // the hero's archive while the extra animations are installed
    std::uint8_t mTavikAgeSet = 0;    // 0 adult, 1 child
    std::uint32_t mHeroArchive = 0;   // this frame's hero archive, 0 when none
    std::string mLastError;

    float mReticleScale = 1.0f;
    std::uint8_t mReticleFrame = 0;  // wrapping
    std::uint8_t mReticleLastSampleFrame = 0;
    std::uint32_t mReticleLastHeld = 0;
    std::uint8_t mReticleStableFrames = 0;  // at most 250
    std::uint16_t mReticleLastYaw = 0;
    std::array<float, 3> mRayOrigin{};
    std::uint32_t mMaterialContext = 0;
    std::uint32_t mMaterialIndex = 0;  // 0 to 24
    std::uint8_t mReticleNotifications = 0;

    TopScreenGameplayStats mStats;
};

}  // namespace WexorNativeGame
