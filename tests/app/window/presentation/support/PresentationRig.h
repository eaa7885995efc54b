#pragma once

// The window session's visual presentation built from collaborators of the test's own, for the
// presentation's tests and benchmark.

#include <memory>
#include <vector>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "app/window/SessionStats.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "game/environment/probe/NativeA32LightingProbe.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace presentation_test {

using namespace WexorA32Window;

// The presentation built from collaborators of the test's own, each as the session's setup and host frame
// leave it: no console services, process, UI bridge, queue, trace or renderer until a test gives one, the
// render side charged to the main statistics, and the render command stream inline.
struct PresentationRig {
    explicit PresentationRig(const WexorNativeGameLaunch& launch)
        : presentation(NativeVisualPresentationContext{.launch = launch,
                                                       .drainState = drain.State(),
                                                       .sceneViewProbe = sceneViewProbe,
                                                       .playerTimingProbe = playerTimingProbe,
                                                       .lightingProbe = lightingProbe,
                                                       .hostFrameStats = hostFrameStats,
                                                       .visualSampleCadence = visualSampleCadence,
                                                       .renderStream = renderStream}) {}

    void PresentVisualFrame(const double& delta, const float& alpha) { presentation.PresentVisualFrame(delta, alpha); }
    // The rig's objects as the session's setup hands them over: a test calls this after it gives the rig
    // services, a guest, a queue, a trace, a renderer or scene parts, before the presentation uses them.
    void Bind() {
        presentation.Bind(NativeSessionObjects{.hostServices = hostServices.get(),
                                               .process = process.get(),
                                               .uiBridge = uiBridge.get(),
                                               .submissionQueue = submissionQueue.get(),
                                               .semanticTrace = semanticTrace.get(),
                                               .sceneEnvironment = sceneEnvironment.get(),
                                               .titleBackend = titleBackend});
        presentation.State().picaBackend = picaBackend;
    }

    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> hostServices;
    std::unique_ptr<WexorNativeGame::NativeA32Process> process;
    std::unique_ptr<WexorNativeGame::WexorNativeUiLifecycleBridge> uiBridge;
    std::unique_ptr<WexorNativeGame::WexorNativePicaSubmissionQueue> submissionQueue;
    std::unique_ptr<WexorNativeGame::WexorPicaSemanticTraceWriter> semanticTrace;
    NativePicaDrain drain;
    WexorNativeGame::NativeA32SceneViewProbe sceneViewProbe;
    WexorNativeGame::NativeA32PlayerTimingProbe playerTimingProbe;
    Frelk::RendererDuomar::PicaRenderBackend* picaBackend = nullptr;
    std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime> sceneEnvironment;
    WexorNativeGame::NativeA32LightingProbe lightingProbe;
    Frelk::Wexor::TitleRenderBackend* titleBackend = nullptr;
    NativeHostFrameStats hostFrameStats;
    WexorNativeGame::NativeVisualSampleCadence visualSampleCadence;
    NativeVisualPresentation presentation;
    WexorNativeGame::NativeRenderCommandStream renderStream{WexorNativeGame::NativeRenderCommandStream::Mode::Inline,
                                                            1};
};

}  // namespace presentation_test
