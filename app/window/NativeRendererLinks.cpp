// The window session's links between the renderer side and the rest of the session, and the lifetimes
// that withdraw them.

#include "app/window/NativeRendererLinks.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/window/NativeA32WindowMemoryAccess.h"
#include "app/window/SessionStats.h"
#include "app/window/frame/NativeHostFrame.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/setup/NativeA32WindowSessionSetupRules.h"
#include "frelk/diagnostics/FrameTimeDistribution.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tools/diagnostics/CpuPhaseProbe.h"

namespace WexorA32Window {

namespace {

using WexorNativeGame::NativeRenderCommandStream;

// Connects the guest memory, the submission queue, the renderer, the GUI and the render command
// stream, and undoes those connections. The installs use the objects from the last Bind.
// ConfigureRenderCommandStream then decides on parallel presentation and, with a window, puts the
// stream in worker mode and routes the GUI through it. At destruction the members end in reverse
// order: the stream returns to inline mode, then the renderer's callbacks are emptied, and the
// guest memory's observer is cleared last.
std::string EnvironmentValue(const char* name, bool* set = nullptr) {
    const char* value = std::getenv(name);
    if (set != nullptr) {
        *set = value != nullptr;
    }
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

void NativeRendererLinks::InstallGuestWriteObservation(bool moduleObservesWrites) {
    WexorNativeGame::NativeA32Memory& memory = objects_.process->Memory();
    // The link has two directions: guest writes reach the queue through the observer, and the
    // queue asks the memory to watch a range through its callback. A module that does not observe
    // writes gets neither.
    if (moduleObservesWrites) {
        memory.SetWriteObserver(
            MakeGuestWriteObserver(memory, *objects_.physicalMemoryView, *objects_.submissionQueue));
        objects_.submissionQueue->BindGuestWriteObservation(
            [&memory](std::uint32_t guest, std::uint64_t size) { return memory.ObserveWrites(guest, size); });
    }
    // Runs in both cases, so the memory bound before loses its observer even when the new module
    // observes nothing.
    writeObserverLifetime_.Bind(&memory);
}

void NativeRendererLinks::InstallPhysicalMemoryAccess(Frelk::RendererDuomar::PicaRenderBackend& backend) {
    NativeRendererMemoryTargets targets;
    targets.memory = &objects_.process->Memory();
    targets.view = objects_.physicalMemoryView;
    targets.stream = &context_.renderStream;
    // The guest and the services the interrupt reaches are those of this install; a later install (after a
    // rebind) replaces the callbacks.
    targets.raiseDisplayTransferInterrupt = [process = objects_.process, hostServices = objects_.hostServices] {
        // Without host services this reports false before the process is touched.
        return hostServices != nullptr &&
               hostServices->SignalPicaInterrupt(process->Memory(),
                                                 WexorNativeGame::WexorPicaInterruptId::DisplayTransfer);
    };
    targets.displayTransferInterrupts = &context_.hostFrameStats.display_transfer_interrupts;
    targets.picaInterrupts = &context_.hostFrameStats.pica_interrupts;
    Frelk::RendererDuomar::PicaPhysicalMemoryAccess access = MakeRendererMemoryAccess(targets);
    // The old lifetime's destructor installs empty callbacks, so it has to run before the new ones
    // are set. Left to the emplace below, it would wipe them.
    physicalMemoryAccess_.reset();
    backend.SetPicaPhysicalMemoryAccess(std::move(access.read), std::move(access.write), std::move(access.raw_copy),
                                        std::move(access.interrupt), std::move(access.deferred_writes));
    physicalMemoryAccess_.emplace(backend);
}

void NativeRendererLinks::InstallRendererRouting(Frelk::RastelGui& gui) {
    gui.SetRendererRouting(MakeRendererRouting(context_.renderStream));
    // WithdrawRendererRouting calls the GUI through this pointer, so the GUI must still exist
    // then.
    gui_ = &gui;
    guiRoutingInstalled_ = true;
}

void NativeRendererLinks::ConfigureRenderCommandStream(Vuri::Gui* engineGui) {
    // A repeated call starts from inline mode, which a headless or non-parallel result then keeps.
    if (streamModeGuard_.engaged) {
        streamModeGuard_.Release();
    }
    streamModeGuard_.stream = &context_.renderStream;
    NativeHostFrameState& frame = context_.frame;
    frame.presentationAnchor = std::chrono::steady_clock::now();
    frame.presentationFrameAnchor = frame.presentationAnchor;
    // The guest frame number is the guest's, not a frame-time statistic: a state loaded at start set it.
    NativeHostFrameStats& stats = context_.hostFrameStats;
    const std::uint32_t guestFrame = stats.guest_refreshes_run;
    // If a loaded state set the guest frame to 1200, guest_refreshes_run is 1200 again after this
    // reset, while the other statistics return to their defaults.
    stats = NativeHostFrameStats{};
    stats.guest_refreshes_run = guestFrame;
    frame.benchmarkStats = NativeBenchmarkWindowStats{};

    bool pacingTraceSet = false;
    frame.pacingTraceRaw = EnvironmentValue("KESTROWE_PACING_TRACE", &pacingTraceSet);
    frame.pacingTrace = pacingTraceSet && frame.pacingTraceRaw == "1";
    // Must follow the reset of benchmarkStats above, which would discard the distribution.
    if (context_.launch.throughputBenchmark || frame.pacingTrace) {
        frame.benchmarkStats.frame_time_distribution = std::make_unique<Frelk::Renderer::FrameTimeDistribution>();
    }
    frame.cpuLedgerRaw = EnvironmentValue("KESTROWE_PROFILE_CPU_LEDGER");
    frame.cpuLedgerRequested = frame.cpuLedgerRaw == "1";
    // The ledger measures the main thread, the one setting the session up; Finish switches it off.
    WexorNativeGame::CpuPhaseProbe::Thread().active = frame.cpuLedgerRequested;
    frame.cpuLedger = {};

    bool parallelSet = false;
    const std::string parallel = EnvironmentValue("KESTROWE_PARALLEL_PRESENTATION", &parallelSet);
    // Null stands for an unset variable, which keeps it apart from one set to an empty string.
    parallelPresentation_ =
        ResolveParallelPresentation(parallelSet ? &parallel : nullptr, context_.launch.parallelPresentation);
    // The OpenGL backend's context is current on the main thread, where the GUI draws the overlay into it,
    // and the Metal backend's GUI frames are drawn there too: their render work cannot move to a worker.
    if (ServesNoPicaPath(objects_.renderingApi)) {
        parallelPresentation_ = false;
    }

    WithdrawRendererRouting();
    // Null when there is no GUI or it has another type; the worker stream is then still engaged
    // and only the routing is left out.
    Frelk::RastelGui* rastelGui = dynamic_cast<Frelk::RastelGui*>(engineGui);
    context_.presentation.renderChargedStats = &context_.hostFrameStats;
    // A headless run stays inline even when parallelPresentation_ is true.
    if (parallelPresentation_ && !context_.launch.headless) {
        EngageWorkerStream();
        if (rastelGui != nullptr) {
            InstallRendererRouting(*rastelGui);
        }
    }
}

void NativeRendererLinks::EngageWorkerStream() {
    // In worker mode render work leaves the main thread, so it is charged to a record of its own
    // and not to the one the main thread updates.
    context_.presentation.renderChargedStats = &context_.presentation.renderSideStats;
    streamModeGuard_.stream = &context_.renderStream;
    context_.renderStream.SetMode(NativeRenderCommandStream::Mode::Worker);
    // Set only once the switch has succeeded, so if SetMode throws, a guard that was not engaged
    // has nothing to undo.
    streamModeGuard_.engaged = true;
}

void NativeRendererLinks::WithdrawRendererRouting() {
    // Does nothing when no routing is installed, so it may be called again.
    if (guiRoutingInstalled_ && gui_ != nullptr) {
        gui_->SetRendererRouting({});
        guiRoutingInstalled_ = false;
        gui_ = nullptr;
    }
}

void NativeRendererLinks::ReleaseStreamMode() noexcept {
    streamModeGuard_.Release();
}

void NativeRendererLinks::ReleasePhysicalMemoryAccess() {
    physicalMemoryAccess_.reset();
}

void NativeRendererLinks::StreamModeGuard::Release() noexcept {
    if (engaged && stream != nullptr) {
        try {
            stream->SetMode(NativeRenderCommandStream::Mode::Inline);
        } catch (...) {
            // A render command's failure has nobody left to report to during tear-down.
        }
    }
    // Cleared even after a failure, so the destructor does not try a second time.
    engaged = false;
}

NativeRendererLinks::CopyWriteObserverLifetime::~CopyWriteObserverLifetime() {
    Bind(nullptr);
}

void NativeRendererLinks::CopyWriteObserverLifetime::Bind(WexorNativeGame::NativeA32Memory* memory) {
    // The memory bound before must still exist here, as its observer is cleared through the stored
    // pointer.
    if (memory_ != nullptr) {
        memory_->SetWriteObserver({});
    }
    memory_ = memory;
}

NativeRendererLinks::PhysicalMemoryAccessLifetime::~PhysicalMemoryAccessLifetime() {
    // The backend must outlive this object. Emptying all five callbacks drops the pointers into
    // the guest that they captured.
    backend_->SetPicaPhysicalMemoryAccess({}, {}, {}, {}, {});
}

}  // namespace WexorA32Window
