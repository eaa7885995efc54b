#pragma once

// The window session's appliers built from collaborators of the rig's own, for the appliers' tests and the
// host frame's rig.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/window/frame/NativeA32WindowAppliers.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "frelk/engine_window/RastelWindow.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

namespace frame_test {

using namespace WexorA32Window;

// The appliers' context over a rig's collaborators of those names.
template <typename Rig>
NativeSessionAppliersContext AppliersContextOf(Rig& rig) {
    return NativeSessionAppliersContext{.launch = rig.launch,
                                        .topScreenConfig = rig.topScreenConfig,
                                        .sessionError = rig.error,
                                        .hdFontRuntime = rig.hdFontRuntime,
                                        .hdFontsLoaded = rig.hdFontsLoaded,
                                        .frameRateContract = rig.frameRateContract,
                                        .projectionState = rig.projectionState,
                                        .candidateDispatch = rig.candidateDispatch};
}

// The objects of a rig's collaborators of those names, as the session's setup hands them to the appliers.
template <typename Rig>
NativeSessionObjects AppliersObjectsOf(Rig& rig) {
    auto optional = [](auto& slot) { return slot ? &*slot : nullptr; };
    return NativeSessionObjects{.topScreenConfigRuntime = rig.topScreenConfigRuntime,
                                .textureOverridePack = rig.textureOverridePack,
                                .process = rig.process.get(),
                                .uiBridge = rig.uiBridge.get(),
                                .physicalMemoryView = rig.physicalMemoryView.get(),
                                .textureOverrideRuntime = optional(rig.textureOverrideRuntime),
                                .submissionQueue = rig.submissionQueue.get(),
                                .window = rig.window,
                                .uiTextureProvider = rig.appliers.UiTextureProvider(),
                                .wideItemsRuntime = optional(rig.wideItemsRuntime),
                                .gameplayRuntime = optional(rig.gameplayRuntime),
                                .objectBank = optional(rig.objectBank),
                                .rainAdapter = optional(rig.rainAdapter)};
}

// The appliers built from collaborators of the test's own, each as a session leaves it before its setup:
// no configuration runtime, process, UI bridge, window or single-screen runtime until a test makes one.
struct AppliersRig {
    explicit AppliersRig(const WexorNativeGameLaunch& launch) : launch(launch), appliers(AppliersContextOf(*this)) {}

    // A test calls this after it gives the rig a guest, UI bridge, view, queue, window or runtime, before
    // the appliers use them.
    void Bind() { appliers.Bind(AppliersObjectsOf(*this)); }

    const WexorNativeGameLaunch& launch;
    WexorNativeGame::TopScreenUiConfig topScreenConfig;
    std::string error;
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> topScreenConfigRuntime;
    WexorNativeGame::TopScreenTextureOverridePack* textureOverridePack = nullptr;
    WexorNativeGame::NativeHdFontRuntime hdFontRuntime;
    bool hdFontsLoaded = false;
    WexorNativeGame::NativeFrameRateContract frameRateContract;
    NativeWidescreenProjectionState projectionState;
    std::unique_ptr<WexorNativeGame::NativeA32Process> process;
    std::unique_ptr<WexorNativeGame::WexorNativeUiLifecycleBridge> uiBridge;
    NativeCandidateDispatchState candidateDispatch;
    std::unique_ptr<WexorNativeGame::WexorPicaPhysicalMemoryView> physicalMemoryView;
    std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime> textureOverrideRuntime;
    std::unique_ptr<WexorNativeGame::WexorNativePicaSubmissionQueue> submissionQueue;
    Frelk::RastelWindow* window = nullptr;
    std::optional<WexorNativeGame::TopScreenWideItemsRuntime> wideItemsRuntime;
    std::optional<WexorNativeGame::TopScreenGameplayRuntime> gameplayRuntime;
    std::optional<WexorNativeGame::ObjectBankExtension> objectBank;
    std::optional<WexorNativeGame::TopScreenRainAdapter> rainAdapter;
    NativeSessionAppliers appliers;
};

}  // namespace frame_test
