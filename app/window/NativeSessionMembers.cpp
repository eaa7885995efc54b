// The window session's members: built in the session's order with each component from its context, and
// the session's installers and stream configuration, which reach only members.

#include "app/window/NativeSessionMembers.h"

#include <cstdlib>
#include <utility>

#include "app/window/NativeA32WindowMemoryAccess.h"
#include "app/window/refresh/NativeGuestRun.h"
#include "app/window/setup/NativeA32WindowSessionSetupRules.h"
#include "app/window/setup/NativeSessionSetup.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "frelk/diagnostics/FrameTimeDistribution.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tools/diagnostics/CpuPhaseProbe.h"

namespace WexorA32Window {

namespace {

using WexorNativeGame::NativeA32Process;
using WexorNativeGame::NativeA32ProcessRunResult;
using WexorNativeGame::NativeRenderCommandStream;

std::string EnvironmentValue(const char* name, bool* set = nullptr) {
    const char* value = std::getenv(name);
    if (set != nullptr) {
        *set = value != nullptr;
    }
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

NativeSessionMembers::NativeSessionMembers(const WexorNativeGameLaunch& launch,
                                           std::chrono::milliseconds guestWaitLimit)
    : launch_(launch),
      guestWaitLimit_(guestWaitLimit),
      presentation_(PresentationContext()),
      appliers_(AppliersContext()),
      frame_(FrameContext()),
      refresh_(RefreshContext()),
      savestates_(SavestatesContext()) {
    projectionState_.temporalLedger = &temporalEventLedger_;
    frame_.Attach(refresh_, savestates_);
}

NativeSessionMembers::~NativeSessionMembers() = default;

NativeA32ProcessRunResult NativeSessionMembers::RunUntilGuestWait(NativeA32Process& process,
                                                                  std::uint32_t blockBudget) {
    return RunNativeA32GuestUntilWait(process, blockBudget, NativeA32GuestWaitLimit(guestWaitLimit_));
}

void NativeSessionMembers::ConfigureRenderCommandStream() {
    if (streamModeGuard_.engaged) {
        streamModeGuard_.Release();
    }
    streamModeGuard_.stream = &renderStream_;
    NativeHostFrameState& frame = frame_.State();
    frame.presentationAnchor = std::chrono::steady_clock::now();
    frame.presentationFrameAnchor = frame.presentationAnchor;
    // The guest frame number is the guest's, not a frame-time statistic: a state loaded at start set it.
    const std::uint32_t guestFrame = hostFrameStats_.guest_refreshes_run;
    hostFrameStats_ = NativeHostFrameStats{};
    hostFrameStats_.guest_refreshes_run = guestFrame;
    frame.benchmarkStats = NativeBenchmarkWindowStats{};

    bool pacingTraceSet = false;
    frame.pacingTraceRaw = EnvironmentValue("KESTROWE_PACING_TRACE", &pacingTraceSet);
    frame.pacingTrace = pacingTraceSet && frame.pacingTraceRaw == "1";
    if (launch_.throughputBenchmark || frame.pacingTrace) {
        frame.benchmarkStats.frame_time_distribution = std::make_unique<Frelk::Renderer::FrameTimeDistribution>();
    }
    frame.cpuLedgerRaw = EnvironmentValue("KESTROWE_PROFILE_CPU_LEDGER");
    frame.cpuLedgerRequested = frame.cpuLedgerRaw == "1";
    // The ledger measures the main thread, the one setting the session up; Finish switches it off.
    WexorNativeGame::CpuPhaseProbe::Thread().active = frame.cpuLedgerRequested;
    frame.cpuLedger = {};

    bool parallelSet = false;
    const std::string parallel = EnvironmentValue("KESTROWE_PARALLEL_PRESENTATION", &parallelSet);
    parallelPresentation_ =
        ResolveParallelPresentation(parallelSet ? &parallel : nullptr, launch_.parallelPresentation);
    // The OpenGL backend's context is current on the main thread, where the GUI draws the overlay into it,
    // and the Metal backend's GUI frames are drawn there too: their render work cannot move to a worker.
    if (ServesNoPicaPath(renderingApi_)) {
        parallelPresentation_ = false;
    }

    if (guiRoutingInstalled_ && gui_ != nullptr) {
        gui_->SetRendererRouting({});
        guiRoutingInstalled_ = false;
        gui_ = nullptr;
    }
    Frelk::RastelGui* rastelGui = dynamic_cast<Frelk::RastelGui*>(engineGui_.get());
    NativeVisualPresentationState& presentation = presentation_.State();
    presentation.renderChargedStats = &hostFrameStats_;
    if (parallelPresentation_ && !launch_.headless) {
        presentation.renderChargedStats = &presentation.renderSideStats;
        renderStream_.SetMode(NativeRenderCommandStream::Mode::Worker);
        streamModeGuard_.engaged = true;
        if (rastelGui != nullptr) {
            InstallRendererRouting(*rastelGui);
        }
    }
}

void NativeSessionMembers::InstallGuestWriteObservation(bool moduleObservesWrites) {
    WexorNativeGame::NativeA32Memory& memory = process_->Memory();
    if (moduleObservesWrites) {
        memory.SetWriteObserver(MakeGuestWriteObserver(memory, *physicalMemoryView_, *submissionQueue_));
        submissionQueue_->BindGuestWriteObservation(
            [&memory](std::uint32_t guest, std::uint64_t size) { return memory.ObserveWrites(guest, size); });
    }
    writeObserverLifetime_.Bind(&memory);
}

void NativeSessionMembers::InstallPhysicalMemoryAccess(Frelk::RendererDuomar::PicaRenderBackend& backend) {
    NativeRendererMemoryTargets targets;
    targets.memory = &process_->Memory();
    targets.view = physicalMemoryView_.get();
    targets.stream = &renderStream_;
    targets.raiseDisplayTransferInterrupt = [this] {
        return hostServices_ != nullptr &&
               hostServices_->SignalPicaInterrupt(process_->Memory(),
                                                  WexorNativeGame::WexorPicaInterruptId::DisplayTransfer);
    };
    targets.displayTransferInterrupts = &hostFrameStats_.display_transfer_interrupts;
    targets.picaInterrupts = &hostFrameStats_.pica_interrupts;
    Frelk::RendererDuomar::PicaPhysicalMemoryAccess access = MakeRendererMemoryAccess(targets);
    physicalMemoryAccess_.reset();
    backend.SetPicaPhysicalMemoryAccess(std::move(access.read), std::move(access.write), std::move(access.raw_copy),
                                        std::move(access.interrupt), std::move(access.deferred_writes));
    physicalMemoryAccess_.emplace(backend);
}

void NativeSessionMembers::InstallRendererRouting(Frelk::RastelGui& gui) {
    gui.SetRendererRouting(MakeRendererRouting(renderStream_));
    gui_ = &gui;
    guiRoutingInstalled_ = true;
}

}  // namespace WexorA32Window
