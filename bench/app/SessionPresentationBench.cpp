// Cost of presenting one new 300-draw guest frame: the session's main-thread selection and frame
// finishing plus the render side's view, composition, transition preparation and execution, with the
// render command stream inline and the recording PICA backend standing in for the renderer. Capturing the
// frame into the scheduler is the drain's work and is left out of the timing. "percent_of_60hz_frame" is
// one presentation as a percentage of a 60 Hz frame (16.67 ms); it should stay under 2.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/window/NativeA32WindowSession.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/app/window/support/SessionGuestFixture.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace WexorA32Window {

struct NativeA32WindowPresentationTestAccess {
    static void PrepareBenchPresentation(NativeA32WindowSession& session,
                                         std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> services,
                                         Frelk::RendererDuomar::PicaRenderBackend& backend) {
        session.hostServices_ = std::move(services);
        session.picaBackend_ = &backend;
        session.visualInterpolation_ = true;
    }
    // Captures a guest frame of `draws` plans ending in a transfer to `output`.
    static void CaptureBenchFrame(NativeA32WindowSession& session, std::uint64_t firstDraw, std::uint64_t draws,
                                  std::uint64_t transferId, std::uint32_t output) {
        for (std::uint64_t id = firstDraw; id < firstDraw + draws; ++id) {
            session.picaScheduler_.Capture(wexor::test::SyntheticPlan(id));
        }
        auto transfer = wexor::test::SyntheticTransfer(transferId, firstDraw + draws - 1);
        transfer.output_physical_address = output;
        transfer.transfer.output_address = output;
        session.picaScheduler_.Capture(transfer);
        session.latestTransfers_[output] = transfer;
    }
    static void BeginBenchPresentation(NativeA32WindowSession& session, std::uint64_t hostFrame) {
        session.picaScheduler_.BeginPresentation(hostFrame);
    }
    static std::uint64_t BenchSamplesPresented(const NativeA32WindowSession& session) {
        return session.visualCounters_.samples_presented;
    }
};

}  // namespace WexorA32Window

namespace {

using Access = WexorA32Window::NativeA32WindowPresentationTestAccess;

constexpr std::uint32_t kTopOutput = 0x18100000;
constexpr std::uint64_t kDrawsPerFrame = 300;

void ForgetRecordedWork(wexor::test::RecordingPicaRenderBackend& backend) {
    backend.calls.clear();
    backend.transfers.clear();
    backend.fills.clear();
    backend.published_sequences.clear();
    backend.draws.clear();
    backend.prepared_draws.clear();
    backend.pinned_copy_sets.clear();
    backend.temporal_samples.clear();
}

void BM_PresentNew300DrawFrame(benchmark::State& state) {
    session_test::GuestFixture guest;
    auto services =
        std::make_unique<WexorNativeGame::NativeA32DmrHostServices>(WexorNativeGame::NativeA32DmrHostConfig{});
    nlohmann::json hostState = services->CaptureState();
    hostState["lcd_force_black"] = false;
    std::string error;
    if (!services->RestoreState(hostState, *guest.process, &error) ||
        !services->SetGspFramebuffer(0, 0, kTopOutput, 0, 240 * 3, 0, 0)) {
        state.SkipWithError(("console services could not show the top screen: " + error).c_str());
        return;
    }
    wexor::test::RecordingPicaRenderBackend backend;
    WexorNativeGameLaunch launch;
    WexorA32Window::NativeA32WindowSession session(launch);
    Access::PrepareBenchPresentation(session, std::move(services), backend);

    std::uint64_t frame = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        ++frame;
        ForgetRecordedWork(backend);
        Access::CaptureBenchFrame(session, (frame - 1) * kDrawsPerFrame + 1, kDrawsPerFrame, frame, kTopOutput);
        Access::BeginBenchPresentation(session, frame);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        session.PresentVisualFrame(1.0 / 60.0, 1.0f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (Access::BenchSamplesPresented(session) != frame) {
        state.SkipWithError("a frame was not presented");
        return;
    }
    state.counters["percent_of_60hz_frame"] = seconds / static_cast<double>(frame) / (1.0 / 60.0) * 100.0;
}
BENCHMARK(BM_PresentNew300DrawFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
