#pragma once

// The single-screen HUD runtimes as far as the window session builds and configures them: the rain
// adapter and the gameplay runtime with their guest PC tables, the free-camera state and the pause
// projection record, with the wide items runtime (items/TopScreenWideItemsRuntime.h). The rain adapter's
// and the gameplay runtime's guest-side work is not part of this build: neither is ever busy, neither
// observes a hook PC, and their Reset has nothing to return to idle.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Weather call site and its return, the instance enqueue function and the splash gate; sorted.
inline constexpr std::array<std::uint32_t, 4> kTopScreenRainHookPcs = {0x2E2CC0, 0x2E2CD0, 0x371F1C, 0x463ADC};
inline constexpr std::array<std::uint32_t, 7> kTopScreenRainResumePcs = {0x2E2CC0, 0x2E2CD0, 0x371F1C, 0x4638C8,
                                                                         0x463CB4, 0x463AF0, 0x463CDC};
// Ground query, water query, weather update.
inline constexpr std::array<std::uint32_t, 3> kTopScreenRainNativeCallPcs = {0x358410, 0x35E8A0, 0x463544};

// Sorted.
inline constexpr std::array<std::uint32_t, 11> kTopScreenGameplayHookPcs = {
    0x12966C, 0x19AB08, 0x1E1B54, 0x251B40, 0x251D34, 0x2BE8B0, 0x34807C, 0x3C49CC, 0x47B144, 0x47B814, 0x4BBE10};

class TopScreenRainAdapter {
public:
    explicit TopScreenRainAdapter(NativeA32Memory& memory) : mMemory(&memory) {}

    static std::span<const std::uint32_t> HookPcs() { return kTopScreenRainHookPcs; }
    static std::span<const std::uint32_t> ResumePcs() { return kTopScreenRainResumePcs; }
    static std::span<const std::uint32_t> NativeCallPcs() { return kTopScreenRainNativeCallPcs; }

    // density percent × 65536 + the rain flag; density 100 with rain off until the session sets it.
    std::uint32_t packedRainSetting = 0x640000;

    bool Busy() const { return false; }
    void Reset() {}

    // Replaces the guest block at one of its hook PCs (true, with the continuation in `result`). Declines
    // every PC in this build, so the game's own rain runs.
    bool Execute(std::uint32_t /*pc*/, wexor::recomp::a32::GuestState& /*guest*/,
                 wexor::recomp::a32::ExecutionResult* /*result*/, std::uint32_t* /*executed*/) {
        return false;
    }

private:
    NativeA32Memory* mMemory;
};

class TopScreenGameplayRuntime {
public:
    TopScreenGameplayRuntime(NativeA32Memory& memory, std::filesystem::path heroAnimationsPath)
        : mMemory(&memory), mHeroAnimationsPath(std::move(heroAnimationsPath)) {}

    static std::span<const std::uint32_t> HookPcs() { return kTopScreenGameplayHookPcs; }

    // Default values until the session copies its snapshot in.
    TopScreenUiConfig config;

    void Reset() {}

private:
    NativeA32Memory* mMemory;
    std::filesystem::path mHeroAnimationsPath;
};

// The free-camera options of the single-screen configuration, as the native-block callback reads them.
struct TopScreenFreeCameraState {
    bool enabled = false;
    std::uint8_t speedLevel = 3;
    TopScreenFreeCameraSmoothing smoothing = TopScreenFreeCameraSmoothing::Default;
    bool invertX = false;
    bool invertY = false;
};

void ApplyTopScreenFreeCameraConfig(TopScreenFreeCameraState& state, const TopScreenUiConfig& config);

}  // namespace WexorNativeGame
