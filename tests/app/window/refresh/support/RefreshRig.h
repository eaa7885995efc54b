#pragma once

// The window session's guest refresh built from collaborators of the test's own, for the refresh's tests
// and benchmark. The collaborators are declared in the session's order and start as the session's
// construction leaves them: no console services, process, UI bridge, queue, trace, DSP, player or window
// until a test gives one. The refresh runs the guest through the session's own guest run with the
// session's limit, and the presentation it flushes and publishes through is the real one.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeAudioOutputDiagnostics.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "app/window/NativeA32WindowMemoryAccess.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/SessionStats.h"
#include "app/window/frame/NativeA32WindowAppliers.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/refresh/NativeGuestRefresh.h"
#include "app/window/refresh/NativeGuestRun.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "app/window/refresh/NativeRefreshServices.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "game/environment/probe/NativeA32LightingProbe.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/app/window/frame/support/AppliersRig.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/automation/NativeScenarioBootstrap.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"

namespace refresh_test {

using namespace WexorA32Window;

struct RefreshRig {
    static constexpr std::chrono::milliseconds kGuestWaitLimit{60'000};  // the session's

    explicit RefreshRig(const WexorNativeGameLaunch& launchRecord)
        : launch(launchRecord),
          presentation(NativeVisualPresentationContext{.launch = launch,
                                                       .drainState = drain.State(),
                                                       .sceneViewProbe = sceneViewProbe,
                                                       .playerTimingProbe = playerTimingProbe,
                                                       .lightingProbe = lightingProbe,
                                                       .hostFrameStats = hostFrameStats,
                                                       .visualSampleCadence = visualSampleCadence,
                                                       .renderStream = renderStream}),
          appliers(frame_test::AppliersContextOf(*this)),
          refresh(NativeGuestRefreshContext{.launch = launch,
                                            .topScreenConfig = topScreenConfig,
                                            .sceneViewProbe = sceneViewProbe,
                                            .candidateDispatch = candidateDispatch,
                                            .drain = drain,
                                            .inputTimeline = inputTimeline,
                                            .singleScreenInput = singleScreenInput,
                                            .hostFrameStats = hostFrameStats,
                                            .presentation = presentation,
                                            .gameplayMouseOwned = gameplayMouseOwned,
                                            .guestWaitLimit = kGuestWaitLimit,
                                            .appliers = appliers}) {}

    ~RefreshRig() {
        // As the session's write-observer lifetime: the observer goes before the queue it calls.
        if (observedMemory != nullptr) {
            observedMemory->SetWriteObserver({});
        }
    }
    RefreshRig(const RefreshRig&) = delete;
    RefreshRig& operator=(const RefreshRig&) = delete;

    // The guest-write observation the session's setup installs when the title module observes writes.
    void ObserveGuestWrites() {
        WexorNativeGame::NativeA32Memory& memory = process->Memory();
        memory.SetWriteObserver(MakeGuestWriteObserver(memory, *physicalMemoryView, *submissionQueue));
        submissionQueue->BindGuestWriteObservation(
            [&memory](std::uint32_t guest, std::uint64_t size) { return memory.ObserveWrites(guest, size); });
        observedMemory = &memory;
    }
    // The rig's objects as the session's setup hands them over: a test calls this after it gives the rig a
    // guest, services, a queue, a trace, runtimes or a player, before the refresh uses them.
    WexorA32Window::NativeSessionObjects Objects() {
        auto optional = [](auto& slot) { return slot ? &*slot : nullptr; };
        return WexorA32Window::NativeSessionObjects{.scenarioBootstrap = optional(scenarioBootstrap),
                                                    .hostServices = hostServices.get(),
                                                    .process = process.get(),
                                                    .uiBridge = uiBridge.get(),
                                                    .physicalMemoryView = physicalMemoryView.get(),
                                                    .submissionQueue = submissionQueue.get(),
                                                    .semanticTrace = semanticTrace.get(),
                                                    .window = window,
                                                    .sceneEnvironment = sceneEnvironment.get(),
                                                    .titleBackend = titleBackend,
                                                    .pauseTransactionRuntime = optional(pauseTransactionRuntime),
                                                    .itemDescriptionRuntime = optional(itemDescriptionRuntime),
                                                    .dspHle = dspHle.get(),
                                                    .audioPlayer = audioPlayer};
    }
    void Bind() {
        presentation.Bind(Objects());
        presentation.State().picaBackend = picaBackend;
        refresh.Bind(Objects());
        appliers.Bind(frame_test::AppliersObjectsOf(*this));
    }
    // The exit PCM dump as the session's Finish writes it.
    void WriteExitPcmDump() const { WriteNativeExitPcmDump(launch, refresh.State().pcmDump); }

    const WexorNativeGameLaunch& launch;
    WexorNativeGame::TopScreenUiConfig topScreenConfig;
    std::optional<WexorNativeGame::NativeScenarioBootstrap> scenarioBootstrap;
    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> hostServices;
    WexorNativeGame::NativeA32SceneViewProbe sceneViewProbe;
    WexorNativeGame::NativeA32PlayerTimingProbe playerTimingProbe;
    std::unique_ptr<WexorNativeGame::NativeA32Process> process;
    std::unique_ptr<WexorNativeGame::WexorNativeUiLifecycleBridge> uiBridge;
    NativeCandidateDispatchState candidateDispatch;
    std::unique_ptr<WexorNativeGame::WexorPicaPhysicalMemoryView> physicalMemoryView;
    std::unique_ptr<WexorNativeGame::WexorNativePicaSubmissionQueue> submissionQueue;
    WexorNativeGame::NativeA32Memory* observedMemory = nullptr;
    NativePicaDrain drain;
    std::unique_ptr<WexorNativeGame::WexorPicaSemanticTraceWriter> semanticTrace;
    WexorNativeGame::NativeA32InputTimeline inputTimeline;
    NativeSingleScreenInputState singleScreenInput;
    Frelk::RastelWindow* window = nullptr;
    Frelk::RendererDuomar::PicaRenderBackend* picaBackend = nullptr;
    std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime> sceneEnvironment;
    WexorNativeGame::NativeA32LightingProbe lightingProbe;
    Frelk::Wexor::TitleRenderBackend* titleBackend = nullptr;
    std::optional<WexorNativeGame::TopScreenPauseTransactionRuntime> pauseTransactionRuntime;
    std::optional<WexorNativeGame::TopScreenItemDescriptionRuntime> itemDescriptionRuntime;
    NativeHostFrameStats hostFrameStats;
    std::unique_ptr<WexorNativeGame::NativeA32DspHle> dspHle;
    Vuri::AudioPlayer* audioPlayer = nullptr;
    WexorNativeGame::NativeVisualSampleCadence visualSampleCadence;
    NativeVisualPresentation presentation;
    bool gameplayMouseOwned = false;
    WexorNativeGame::NativeRenderCommandStream renderStream{WexorNativeGame::NativeRenderCommandStream::Mode::Inline,
                                                            1};
    // The appliers the refresh toggles the minimap and updates the scene presentation through, over the
    // rig's HUD configuration, guest and UI bridge; the rest of what they reach is the rig's own and
    // starts as the session's construction leaves it.
    std::string error;
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> topScreenConfigRuntime;
    WexorNativeGame::TopScreenTextureOverridePack* textureOverridePack = nullptr;
    WexorNativeGame::NativeHdFontRuntime hdFontRuntime;
    bool hdFontsLoaded = false;
    WexorNativeGame::NativeFrameRateContract frameRateContract;
    NativeWidescreenProjectionState projectionState;
    std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime> textureOverrideRuntime;
    std::optional<WexorNativeGame::TopScreenWideItemsRuntime> wideItemsRuntime;
    std::optional<WexorNativeGame::TopScreenGameplayRuntime> gameplayRuntime;
    std::optional<WexorNativeGame::ObjectBankExtension> objectBank;
    std::optional<WexorNativeGame::TopScreenRainAdapter> rainAdapter;
    NativeSessionAppliers appliers;
    NativeGuestRefresh refresh;
};

}  // namespace refresh_test
