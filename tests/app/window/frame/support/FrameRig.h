#pragma once

// The window session's host frame built from collaborators of the test's own, beside the real visual
// presentation it presents through (the presentation rig's collaborators are the frame's too). Each starts
// as the session's construction leaves it: no guest, scheduler, pacer, window, renderer, UI renderer,
// control configuration, savestate library or lifecycle gate until a test gives one. No guest refresh or
// savestates are attached, so the refresh steps throw when a frame reaches them and no savestate is
// served; the appliers are those of a session before its setup over collaborators of their own (no HUD
// configuration runtime, no projection a test reads).

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/session/NativeBenchmarkAccounting.h"
#include "app/session/NativeInputConsumerDiagnostics.h"
#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/frame/NativeHostFrame.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/frontend/MobileLifecycleGate.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/OrbinUiTextureFailureLog.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "tests/app/window/frame/support/AppliersRig.h"
#include "tests/app/window/presentation/support/PresentationRig.h"
#include "tools/automation/NativeA32InputTimeline.h"

namespace frame_test {

using namespace WexorA32Window;

struct FrameRig : presentation_test::PresentationRig {
    explicit FrameRig(const WexorNativeGameLaunch& launchRecord)
        : PresentationRig(launchRecord),
          launch(launchRecord),
          appliersRig(launchRecord),
          frame(NativeHostFrameContext{.launch = launch,
                                       .topScreenConfig = topScreenConfig,
                                       .hdFontRuntime = hdFontRuntime,
                                       .frameRateContract = frameRateContract,
                                       .projectionState = projectionState,
                                       .inputTimeline = inputTimeline,
                                       .singleScreenInput = singleScreenInput,
                                       .hostFrameStats = hostFrameStats,
                                       .visualSampleCadence = visualSampleCadence,
                                       .presentation = presentation,
                                       .renderStream = renderStream,
                                       .appliers = appliersRig.appliers}) {}

    ~FrameRig() {
        std::optional<SolvaneFrontend::MobileLifecycleGate>& lifecycleGate = frame.State().lifecycleGate;
        if (lifecycleGate) {
            SolvaneFrontend::RemoveMobileLifecycleGateWatch(&*lifecycleGate);
            lifecycleGate.reset();
        }
        // As the session's stream-mode guard: the stream is inline again before anything it may reach goes.
        if (workerStream) {
            try {
                renderStream.SetMode(WexorNativeGame::NativeRenderCommandStream::Mode::Inline);
            } catch (...) {
            }
        }
    }
    FrameRig(const FrameRig&) = delete;
    FrameRig& operator=(const FrameRig&) = delete;

    // The rig's objects as the session's setup hands them over: a test calls Bind after it gives the rig a
    // guest, UI bridge, window, renderer, UI renderer or controls, before the frame uses them.
    WexorA32Window::NativeSessionObjects Objects() {
        auto optional = [](auto& slot) { return slot ? &*slot : nullptr; };
        return WexorA32Window::NativeSessionObjects{.controlConfigRuntime = controlConfigRuntime,
                                                    .hostServices = hostServices.get(),
                                                    .process = process.get(),
                                                    .uiBridge = uiBridge.get(),
                                                    .textureOverrideRuntime = optional(textureOverrideRuntime),
                                                    .submissionQueue = submissionQueue.get(),
                                                    .semanticTrace = semanticTrace.get(),
                                                    .window = window,
                                                    .renderingApi = renderingApi,
                                                    .sceneEnvironment = sceneEnvironment.get(),
                                                    .titleBackend = titleBackend,
                                                    .velloruTextRuntime = optional(velloruTextRuntime),
                                                    .uiRenderer = optional(uiRenderer)};
    }
    void Bind() {
        presentation.Bind(Objects());
        presentation.State().picaBackend = picaBackend;
        frame.Bind(Objects());
        frame.State().preparationBackend = preparationBackend;
    }

    // The render stream on its worker with the render side charged to its own statistics, as a windowed
    // setup with parallel presentation leaves them.
    void UseWorkerStream() {
        presentation.State().renderChargedStats = &presentation.State().renderSideStats;
        renderStream.SetMode(WexorNativeGame::NativeRenderCommandStream::Mode::Worker);
        workerStream = true;
    }

    const WexorNativeGameLaunch& launch;
    WexorNativeGame::TopScreenUiConfig topScreenConfig;
    std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime> controlConfigRuntime;
    WexorNativeGame::NativeHdFontRuntime hdFontRuntime;
    WexorNativeGame::NativeFrameRateContract frameRateContract;
    NativeWidescreenProjectionState projectionState;
    std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime> textureOverrideRuntime;
    WexorNativeGame::NativeA32InputTimeline inputTimeline;
    NativeSingleScreenInputState singleScreenInput;
    Frelk::RastelWindow* window = nullptr;
    Frelk::GfxRenderingAPI* renderingApi = nullptr;
    Frelk::RendererDuomar::PicaProgramPreparationBackend* preparationBackend = nullptr;
    std::optional<WexorNativeGame::TopScreenVelloruTextRuntime> velloruTextRuntime;
    std::optional<wexor::ui::OrbinUiRastelRenderer> uiRenderer;
    bool workerStream = false;
    AppliersRig appliersRig;
    NativeHostFrame frame;
};

}  // namespace frame_test
