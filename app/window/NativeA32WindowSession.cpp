#include "app/window/NativeA32WindowSession.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "app/window/setup/NativeA32WindowSessionSetupRules.h"
#include "frelk/diagnostics/FrameTimeDistribution.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "app/window/NativeA32WindowMemoryAccess.h"
#include "app/window/refresh/NativeGuestRun.h"
#include "app/window/refresh/NativeRefreshServices.h"
#include "app/window/setup/NativeSessionSetup.h"
#include "app/timing/NativeFrameRatePolicy.h"
#include "app/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/frontend/WexorPicaPacketSink.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tools/diagnostics/CpuPhaseProbe.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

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

NativeA32WindowSession::NativeA32WindowSession(const WexorNativeGameLaunch& launch,
                                               std::chrono::milliseconds guestWaitLimit)
    : launch_(launch),
      guestWaitLimit_(guestWaitLimit),
      presentation_(PresentationContext()),
      appliers_(AppliersContext()),
      frame_(FrameContext()),
      refresh_(RefreshContext()),
      savestates_(SavestatesContext()) {}

NativeA32WindowSession::~NativeA32WindowSession() {
    // SDL may call the gate's watch from another thread until the watch is removed.
    if (lifecycleGate_) {
        SolvaneFrontend::RemoveMobileLifecycleGateWatch(&*lifecycleGate_);
        lifecycleGate_.reset();
    }
    if (guiRoutingInstalled_ && gui_ != nullptr) {
        gui_->SetRendererRouting({});
        guiRoutingInstalled_ = false;
    }
    savestates_.State().initialStateSettings.reset();
    streamModeGuard_.Release();
    // From here on no render command runs; the renderer loses its way into guest memory before the memory
    // goes. The remaining members go in reverse declaration order.
    physicalMemoryAccess_.reset();
}

void NativeA32WindowSession::StreamModeGuard::Release() noexcept {
    if (engaged && stream != nullptr) {
        try {
            stream->SetMode(NativeRenderCommandStream::Mode::Inline);
        } catch (...) {
            // A render command's failure has nobody left to report to during tear-down.
        }
    }
    engaged = false;
}

NativeA32WindowSession::CopyWriteObserverLifetime::~CopyWriteObserverLifetime() {
    Bind(nullptr);
}

void NativeA32WindowSession::CopyWriteObserverLifetime::Bind(WexorNativeGame::NativeA32Memory* memory) {
    if (memory_ != nullptr) {
        memory_->SetWriteObserver({});
    }
    memory_ = memory;
}

NativeA32WindowSession::PhysicalMemoryAccessLifetime::~PhysicalMemoryAccessLifetime() {
    backend_->SetPicaPhysicalMemoryAccess({}, {}, {}, {}, {});
}

void NativeA32WindowSession::Setup() {
    NativeSessionSetup(SetupContext()).Run();
}

void NativeA32WindowSession::ConfigureRenderCommandStream() {
    if (streamModeGuard_.engaged) {
        streamModeGuard_.Release();
    }
    streamModeGuard_.stream = &renderStream_;
    presentationAnchor_ = std::chrono::steady_clock::now();
    presentationFrameAnchor_ = presentationAnchor_;
    // The guest frame number is the guest's, not a frame-time statistic: a state loaded at start set it.
    const std::uint32_t guestFrame = hostFrameStats_.guest_refreshes_run;
    hostFrameStats_ = NativeHostFrameStats{};
    hostFrameStats_.guest_refreshes_run = guestFrame;
    benchmarkStats_ = NativeBenchmarkWindowStats{};

    bool pacingTraceSet = false;
    pacingTraceRaw_ = EnvironmentValue("KESTROWE_PACING_TRACE", &pacingTraceSet);
    pacingTrace_ = pacingTraceSet && pacingTraceRaw_ == "1";
    if (launch_.throughputBenchmark || pacingTrace_) {
        benchmarkStats_.frame_time_distribution = std::make_unique<Frelk::Renderer::FrameTimeDistribution>();
    }
    cpuLedgerRaw_ = EnvironmentValue("KESTROWE_PROFILE_CPU_LEDGER");

    bool parallelSet = false;
    const std::string parallel = EnvironmentValue("KESTROWE_PARALLEL_PRESENTATION", &parallelSet);
    parallelPresentation_ =
        ResolveParallelPresentation(parallelSet ? &parallel : nullptr, launch_.parallelPresentation);

    if (guiRoutingInstalled_ && gui_ != nullptr) {
        gui_->SetRendererRouting({});
        guiRoutingInstalled_ = false;
        gui_ = nullptr;
    }
    Frelk::RastelGui* rastelGui = dynamic_cast<Frelk::RastelGui*>(engineGui_.get());
    renderChargedStats_ = &hostFrameStats_;
    if (parallelPresentation_ && !launch_.headless) {
        renderChargedStats_ = &renderSideStats_;
        renderStream_.SetMode(NativeRenderCommandStream::Mode::Worker);
        streamModeGuard_.engaged = true;
        if (rastelGui != nullptr) {
            InstallRendererRouting(*rastelGui);
        }
    }
}

bool NativeA32WindowSession::SaveState(const std::filesystem::path& path, bool withSettings,
                                       const std::optional<std::string>& settings) {
    return savestates_.SaveState(path, withSettings, settings);
}

bool NativeA32WindowSession::LoadState(const std::filesystem::path& path, bool withSettings) {
    return savestates_.LoadState(path, withSettings);
}

void NativeA32WindowSession::ServiceSavestateRequests() {
    savestates_.ServiceSavestateRequests();
}

void NativeA32WindowSession::UpdateScenePresentation(std::uint32_t width, std::uint32_t height, float fovMultiplier,
                                                     bool extendedDrawDistance) {
    appliers_.UpdateScenePresentation(width, height, fovMultiplier, extendedDrawDistance);
}

void NativeA32WindowSession::UpdateScenePresentation() {
    appliers_.UpdateScenePresentation();
}

void NativeA32WindowSession::SetTopScreenSessionMinimapVisible(bool visible) {
    appliers_.SetTopScreenSessionMinimapVisible(visible);
}

void NativeA32WindowSession::ApplySelectedUiProfile() {
    appliers_.ApplySelectedUiProfile();
}

void NativeA32WindowSession::ApplyTopScreenConfigSnapshot() {
    appliers_.ApplyTopScreenConfigSnapshot();
}

void NativeA32WindowSession::ApplyTopScreenRainConfig() {
    appliers_.ApplyTopScreenRainConfig();
}

Frelk::RendererDuomar::PicaFrameCompositionPolicy NativeA32WindowSession::ResolveFrameCompositionPolicy(
    const Frelk::Wexor::PresentationPacingPolicy& policy) const {
    return appliers_.ResolveFrameCompositionPolicy(policy);
}

void NativeA32WindowSession::InstallUiTextureSources() {
    appliers_.InstallUiTextureSources();
}

void NativeA32WindowSession::InstallQueueTextureHooks() {
    appliers_.InstallQueueTextureHooks();
}

void NativeA32WindowSession::InstallWideItemsCallbacks() {
    appliers_.InstallWideItemsCallbacks();
}

bool NativeA32WindowSession::RunFrame() {
    return frame_.RunFrame();
}

void NativeA32WindowSession::PresentVisualFrame(const double& delta, const float& alpha) {
    presentation_.PresentVisualFrame(delta, alpha);
}

NativeA32ProcessRunResult NativeA32WindowSession::RunUntilGuestWait(NativeA32Process& process,
                                                                    std::uint32_t blockBudget) {
    return RunNativeA32GuestUntilWait(process, blockBudget,
                                      DiagnoseNativeA32GuestWait() ? kDiagnosticGuestWaitLimit : guestWaitLimit_);
}

void NativeA32WindowSession::RequireRunnableGuest(const NativeA32ProcessRunResult& result) {
    RequireRunnableNativeA32Guest(result);
}

bool NativeA32WindowSession::GuestExited() const {
    return refresh_.GuestExited();
}

bool NativeA32WindowSession::SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled,
                                                     std::uint32_t& guestWord, bool& gameplayFlag,
                                                     WexorNativeGame::NativeA32InputFrame& polled,
                                                     WexorNativeGame::NativeA32InputFrame& guest) {
    return refresh_.SampleGuestRefreshInput(refreshIndex, touchEnabled, guestWord, gameplayFlag, polled, guest);
}

bool NativeA32WindowSession::UpdateGuestServicesForRefresh(bool& gameplayFlag,
                                                           WexorNativeGame::NativeA32InputFrame& guest) {
    return refresh_.UpdateGuestServicesForRefresh(gameplayFlag, guest);
}

void NativeA32WindowSession::RunGuestRefresh() {
    refresh_.RunGuestRefresh();
}

void NativeA32WindowSession::RequireStoppedGuest(const char* context) const {
    WexorA32Window::RequireStoppedGuest(renderStream_, context);
}

void NativeA32WindowSession::Finish() {
    renderStream_.SetMode(NativeRenderCommandStream::Mode::Inline);
    if (renderChargedStats_ != &hostFrameStats_) {
        NativeHostFrameSeconds& main = hostFrameStats_.seconds;
        const NativeHostFrameSeconds& render = renderChargedStats_->seconds;
        main.pica_backend_seconds += render.pica_backend_seconds;
        main.visual_replay_seconds += render.visual_replay_seconds;
        main.pacing_wait_seconds += render.pacing_wait_seconds;
        renderChargedStats_ = &hostFrameStats_;
    }
    WexorNativeGame::CpuPhaseProbe::Thread().active = false;
    WriteExitPcmDump();
    if (blockTraceWriter_) {
        blockTraceWriter_->Write();
    }
    if (semanticTrace_) {
        semanticTrace_->Finish();
    }
    WriteRunSummary();
    PrintRawCopyHostAccess();
    RequireStrictScenario();
}

void NativeA32WindowSession::WriteRunSummary() const {
    NativeA32WindowSummaryInputs inputs;
    inputs.launch = &launch_;
    inputs.frameRateContract = &frameRateContract_;
    inputs.presentationScheduler = presentationScheduler_.get();
    inputs.frameRatePolicy = frameRatePolicy_.get();
    inputs.hostFrameStats = &hostFrameStats_;
    inputs.outputPath = launch_.outputPath;
    const auto hdFontCounters = hdFontRuntime_.SummaryCounters();
    inputs.hdFontCounters = hdFontCounters;
    std::string error;
    if (!WriteNativeA32WindowRuntimeSummary(inputs, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
}

void NativeA32WindowSession::WriteExitPcmDump() {
    WriteNativeExitPcmDump(launch_, pcmDump_);
}

void NativeA32WindowSession::PrintRawCopyHostAccess() const {
    if (!launch_.extendedDiagnostics || !process_) {
        return;
    }
    const WexorNativeGame::NativeA32Memory& memory = process_->Memory();
    const bool active = memory.WatchActive();
    if (!active && !hostFrameStats_.raw_copy_host_access_used) {
        return;
    }
    std::fprintf(
        stderr,
        "KESTROWE_RAW_COPY_HOST_ACCESS active=%d ranges=%zu typed_reads=%llu typed_writes=%llu "
        "byte_reads=%llu pointer_reads=%llu pointer_writes=%llu byte_writes=%llu host_byte_writes=%llu "
        "fills=%llu suppressed_byte_writes=%llu first_read=0x%08X first_size=%u first_write=0x%08X "
        "first_write_size=%u\n",
        active ? 1 : 0, memory.WatchRangeCount(), static_cast<unsigned long long>(memory.typed_reads),
        static_cast<unsigned long long>(memory.typed_writes), static_cast<unsigned long long>(memory.byte_reads),
        static_cast<unsigned long long>(memory.pointer_reads), static_cast<unsigned long long>(memory.pointer_writes),
        static_cast<unsigned long long>(memory.byte_writes), static_cast<unsigned long long>(memory.host_byte_writes),
        static_cast<unsigned long long>(memory.fills), static_cast<unsigned long long>(memory.suppressed_byte_writes),
        memory.first_read, static_cast<unsigned>(memory.first_size), memory.first_write,
        static_cast<unsigned>(memory.first_write_size));
}

void NativeA32WindowSession::RequireStrictScenario() const {
    if (!launch_.scenarioStrict) {
        return;
    }
    if (scenarioBootstrap_ && scenarioBootstrap_->Complete()) {
        return;
    }
    const std::string reason =
        scenarioBootstrap_ ? scenarioBootstrap_->FailureReason() : "structural scenario bootstrap is unavailable";
    std::string message = "structural scenario did not complete capture";
    if (!reason.empty()) {
        message += ": " + reason;
    }
    throw std::runtime_error(message);
}

void NativeA32WindowSession::InstallGuestWriteObservation(bool moduleObservesWrites) {
    WexorNativeGame::NativeA32Memory& memory = process_->Memory();
    if (moduleObservesWrites) {
        memory.SetWriteObserver(MakeGuestWriteObserver(memory, *physicalMemoryView_, *submissionQueue_));
        submissionQueue_->BindGuestWriteObservation(
            [&memory](std::uint32_t guest, std::uint64_t size) { return memory.ObserveWrites(guest, size); });
    }
    writeObserverLifetime_.Bind(&memory);
}

void NativeA32WindowSession::InstallPhysicalMemoryAccess(Frelk::RendererDuomar::PicaRenderBackend& backend) {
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

void NativeA32WindowSession::InstallRendererRouting(Frelk::RastelGui& gui) {
    gui.SetRendererRouting(MakeRendererRouting(renderStream_));
    gui_ = &gui;
    guiRoutingInstalled_ = true;
}

}  // namespace WexorA32Window
