#pragma once

// The single-screen HUD runtimes as far as the window session builds and configures them: the gameplay
// runtime with its guest PC table, the wide items runtime with its shortcut order, D-pad assignments and
// change callbacks, the free-camera state and the pause projection record. Their guest-side work is not
// part of this build: no runtime here is ever busy, none observes a hook PC, and Reset has nothing to
// return to idle. The rain adapter (rain/TopScreenRainAdapter.h) is included for the session's owners.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/rain/TopScreenRainAdapter.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Sorted.
inline constexpr std::array<std::uint32_t, 11> kTopScreenGameplayHookPcs = {
    0x12966C, 0x19AB08, 0x1E1B54, 0x251B40, 0x251D34, 0x2BE8B0, 0x34807C, 0x3C49CC, 0x47B144, 0x47B814, 0x4BBE10};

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
