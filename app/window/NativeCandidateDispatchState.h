#pragma once

// The state behind the native-block callback: what the callback needs to decide, per guest PC, whether a
// native candidate (typed gameplay function, compiled function, single-screen replacement) runs instead of
// the title module. The window session builds a fresh one at setup and move-assigns it; the callback owns
// its meaning, so counters and generators start at the values the callback expects and are only read here.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "game/gameplay/TimeContext.h"
#include "game/input/model/AxisInputAccumulator.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace WexorNativeGame {
class NativeA32Memory;
class WexorNativeUiLifecycleBridge;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeSingleScreenRouting;

struct NativeCandidateDispatchState {
    WexorNativeGame::NativeA32Memory* memory = nullptr;
    float nativeUpdateRate = 2.0f;
    const wexor::gameplay::TimeContext* timeContext = nullptr;

    bool typedGameplayDispatchActive = false;
    bool massAot = false;
    bool typedGameplay = false;
    bool compiledFunctions = false;
    bool manualCompiledFunctions = false;
    bool trueAot = false;
    bool runtimeProfiling = false;

    std::span<const std::uint32_t> nativeHookFilter;
    WexorNativeGame::WexorMassAotPcFilter massAotHookFilter;
    WexorNativeGame::WexorMassAotPcFilter massAotNativeSiteFilter;

    std::shared_ptr<WexorNativeGame::DevFreeCamera> freeCamera = std::make_shared<WexorNativeGame::DevFreeCamera>();
    WexorNativeGame::TopScreenFreeCameraState freeCameraState;
    // The c-stick of every guest refresh, consumed when the game reads it.
    DuomarRecomp::Input::AxisInputAccumulator freeCameraAxis;

    std::uint64_t candidateCalls = 0;
    std::uint64_t candidateHits = 0;
    std::uint8_t samplingPercent = 100;
    std::uint32_t samplerState = 0xA32C0DE1;

    bool topScreen = false;
    std::vector<std::uint32_t> dispatchSites;  // sorted
    bool extendedDiagnostics = false;
    WexorNativeGame::WexorNativeUiLifecycleBridge* uiBridge = nullptr;
    NativeSingleScreenRouting* singleScreenRouting = nullptr;  // the session's single-screen input state
    WexorNativeGame::TopScreenPauseProjectionState* pauseProjection = nullptr;
    const WexorNativeGame::TopScreenUiConfig* topScreenConfig = nullptr;
};

}  // namespace WexorA32Window
