#pragma once

// The single-screen HUD runtimes as far as the window session builds and configures them: the rain
// adapter and the gameplay runtime with their guest PC tables, the wide items runtime with its shortcut
// order, D-pad assignments and change callbacks, the free-camera state and the pause projection record.
// Their guest-side work is not part of this build: no runtime is ever busy, none observes a hook PC, and
// Reset has nothing to return to idle.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "game/topscreen/config/TopScreenUiConfig.h"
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

class TopScreenWideItemsRuntime {
public:
    explicit TopScreenWideItemsRuntime(NativeA32Memory& memory) : mMemory(&memory) {}

    void SetShortcutOrder(const std::array<std::uint8_t, 4>& order) { mShortcutOrder = order; }
    void SetDpadAssignments(const TopScreenDpadAssignment& child, const TopScreenDpadAssignment& adult) {
        mDpadChild = child;
        mDpadAdult = adult;
    }
    const std::array<std::uint8_t, 4>& ShortcutOrder() const { return mShortcutOrder; }
    const TopScreenDpadAssignment& DpadChild() const { return mDpadChild; }
    const TopScreenDpadAssignment& DpadAdult() const { return mDpadAdult; }

    // Called when the player changes the order or an assignment on the items page.
    std::function<void(const std::array<std::uint8_t, 4>&)> onShortcutOrderChanged;
    std::function<void(bool child, const TopScreenDpadAssignment&)> onDpadAssignmentChanged;

    void Reset() {}

private:
    NativeA32Memory* mMemory;
    std::array<std::uint8_t, 4> mShortcutOrder{0, 1, 2, 3};
    TopScreenDpadAssignment mDpadChild = TopScreenUiConfig{}.dpad_child;
    TopScreenDpadAssignment mDpadAdult = TopScreenUiConfig{}.dpad_adult;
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
