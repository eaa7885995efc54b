#pragma once

// The single-screen HUD runtimes as far as the window session builds and configures them: the gameplay
// runtime with its guest PC table, the free-camera state (camera/TopScreenFreeCamera.h) and the pause projection
// record, with the wide items runtime (items/TopScreenWideItemsRuntime.h) and the rain adapter
// (rain/TopScreenRainAdapter.h) included for the session's owners. The gameplay runtime's guest-side work is not part
// of this build: it is never busy, observes no hook PC, and its Reset has nothing to return to idle.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "game/topscreen/camera/TopScreenFreeCamera.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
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

}  // namespace WexorNativeGame
