// Cost of presenting one new 300-draw guest frame as an interpolated sample: the session's main-thread
// selection and frame finishing plus the render side's view, transition preparation (matching and
// analysis against the retained frame, with every draw measured for camera motion), sampling and execution, with the
// render command stream inline and the recording PICA backend standing in for the renderer. Each frame's draws match
// the previous frame's one to one and a third of them move their viewport, as a scene with a still camera and moving
// actors would. Capturing the frame into the scheduler is the drain's work and is left out of the timing.
//
// The backend's own time (recording every call) is measured around each call and reported as
// "backend_us"; "percent_of_60hz_frame" is one presentation without it as a percentage of a 60 Hz frame
// (16.67 ms), and should stay under 2. "with_backend_percent" keeps the backend's time in.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/app/window/presentation/support/PresentationRig.h"
#include "tests/app/window/support/SessionGuestFixture.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace {

using presentation_test::PresentationRig;

// Fills the presentation's collaborators and state the way the session's setup and drain do.
struct Access {
    static void PrepareBenchPresentation(PresentationRig& session,
                                         std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> services,
                                         Frelk::RendererDuomar::PicaRenderBackend& backend) {
        session.hostServices = std::move(services);
        session.picaBackend = &backend;
        session.Bind();
        session.presentation.State().visualInterpolation = true;
    }
    // Captures a guest frame of `draws` plans ending in a transfer to `output`: draw k of every frame comes
    // from the same guest code (so it matches its predecessor alone), and every third one moves.
    static void CaptureBenchFrame(PresentationRig& session, std::uint64_t firstDraw, std::uint64_t draws,
                                  std::uint64_t transferId, std::uint32_t output) {
        static const auto program = CameraProgram();
        for (std::uint64_t k = 0; k < draws; ++k) {
            WexorNativeGame::WexorPicaVulkanDrawPlan plan = wexor::test::SyntheticPlan(firstDraw + k);
            plan.sourcePc = 0x100000 + static_cast<std::uint32_t>(k) * 4;
            // Every draw is measured for camera motion: a projection in 0..3 and identity view and model rows.
            plan.vertexShader.temporal_program = program;
            auto& f = plan.vertexShader.uniforms.Mutable().f;
            f[0] = {1.0f, 0.0f, 0.0f, 0.0f};
            f[1] = {0.0f, 1.0f, 0.0f, 0.0f};
            f[2] = {0.0f, 0.0f, -1.0f, -0.2f};
            f[3] = {0.0f, 0.0f, -1.0f, 0.0f};
            for (std::size_t r = 0; r < 3; ++r) {
                f[4 + r][r] = 1.0f;
                f[7 + r][r] = 1.0f;
            }
            if (k % 3 == 0) {
                plan.drawState.half_width = 100.0f + static_cast<float>(transferId % 50);
            }
            session.presentation.State().picaScheduler.Capture(std::move(plan));
        }
        auto transfer = wexor::test::SyntheticTransfer(transferId, firstDraw + draws - 1);
        transfer.output_physical_address = output;
        transfer.transfer.output_address = output;
        session.presentation.State().picaScheduler.Capture(transfer);
        session.presentation.State().latestTransfers[output] = transfer;
    }
    static std::shared_ptr<const WexorNativeGame::WexorPicaTemporalVertexProgram> CameraProgram() {
        auto program = std::make_shared<WexorNativeGame::WexorPicaTemporalVertexProgram>();
        auto& transform = program->hook_layout.transform;
        transform.operation = 1;
        transform.projection_first_uniform = 0;
        transform.projection_rows = 4;
        transform.view_first_uniform = 4;
        transform.view_rows = 3;
        transform.model_first_uniform = 7;
        transform.model_rows = 3;
        transform.position_input = 0;
        transform.normal_input = 1;
        return program;
    }
    static void BeginBenchPresentation(PresentationRig& session, std::uint64_t hostFrame) {
        session.presentation.State().picaScheduler.BeginPresentation(hostFrame);
    }
    // Interpolated samples are the presented ones that were not shown directly in a new namespace.
    static std::uint64_t BenchInterpolatedSamples(PresentationRig& session) {
        const WexorA32Window::NativeVisualPresentationCounters& counters = session.presentation.State().visualCounters;
        return counters.samples_presented - counters.namespace_resynchronizations -
               counters.direct_current_frames_presented;
    }
};

constexpr std::uint32_t kTopOutput = 0x18100000;
constexpr std::uint64_t kDrawsPerFrame = 300;

using Frelk::RendererDuomar::PicaRenderBackend;

// Forwards what presentation calls to the recording backend and keeps the time spent inside it.
class TimedBackend final : public PicaRenderBackend {
public:
    explicit TimedBackend(wexor::test::RecordingPicaRenderBackend& inner) : inner_(inner) {}
    double Seconds() const { return seconds_; }

    bool PublishPicaCompositionSequence(const Frelk::RendererDuomar::PicaCompositionSequenceView& sequence,
                                        std::string* error) override {
        return Timed([&] { return inner_.PublishPicaCompositionSequence(sequence, error); });
    }
    bool SubmitPicaDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string* error) override {
        return Timed([&] { return inner_.SubmitPicaDraw(draw, error); });
    }
    bool WantsPicaSequenceDrawPreparation(
        const Frelk::RendererDuomar::PicaCompositionDrawReference& draw) const override {
        return Timed([&] { return inner_.WantsPicaSequenceDrawPreparation(draw); });
    }
    bool PreparePicaSequenceDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string* error) override {
        return Timed([&] { return inner_.PreparePicaSequenceDraw(draw, error); });
    }
    bool PicaSequenceDrawPreparationNeedsFragmentState() const override {
        return Timed([&] { return inner_.PicaSequenceDrawPreparationNeedsFragmentState(); });
    }
    bool SubmitPicaDisplayTransfer(const Frelk::RendererDuomar::PicaDisplayTransferView& transfer,
                                   std::string* error) override {
        return Timed([&] { return inner_.SubmitPicaDisplayTransfer(transfer, error); });
    }
    bool ClearPicaRenderTarget(unsigned long long renderTargetNamespace, unsigned int colorPhysicalAddress,
                               std::string* error) override {
        return Timed([&] { return inner_.ClearPicaRenderTarget(renderTargetNamespace, colorPhysicalAddress, error); });
    }
    bool SubmitPicaMemoryFill(const Frelk::RendererDuomar::PicaMemoryFillView& fill, std::string* error) override {
        return Timed([&] { return inner_.SubmitPicaMemoryFill(fill, error); });
    }
    bool SetPinnedPicaTextureCopies(std::span<const Frelk::RendererDuomar::PicaTextureCopyReference> copies,
                                    std::string* error) override {
        return Timed([&] { return inner_.SetPinnedPicaTextureCopies(copies, error); });
    }
    bool PublishPicaFrameTemporalSample(const Frelk::RendererDuomar::PicaFrameTemporalSample& sample) override {
        return Timed([&] { return inner_.PublishPicaFrameTemporalSample(sample); });
    }

private:
    template <typename Call>
    bool Timed(Call call) const {
        const auto start = std::chrono::steady_clock::now();
        const bool result = call();
        seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }

    wexor::test::RecordingPicaRenderBackend& inner_;
    mutable double seconds_ = 0.0;
};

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
    wexor::test::RecordingPicaRenderBackend recording;
    TimedBackend backend(recording);
    WexorNativeGameLaunch launch;
    PresentationRig session(launch);
    Access::PrepareBenchPresentation(session, std::move(services), backend);

    // The first frame has nothing to blend from; it is presented before the measurement.
    std::uint64_t frame = 1;
    Access::CaptureBenchFrame(session, 1, kDrawsPerFrame, frame, kTopOutput);
    Access::BeginBenchPresentation(session, frame);
    session.PresentVisualFrame(1.0 / 60.0, 1.0f);
    const std::uint64_t interpolatedBefore = Access::BenchInterpolatedSamples(session);

    double seconds = 0.0;
    double backendSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        ++frame;
        ForgetRecordedWork(recording);
        Access::CaptureBenchFrame(session, (frame - 1) * kDrawsPerFrame + 1, kDrawsPerFrame, frame, kTopOutput);
        Access::BeginBenchPresentation(session, frame);
        const double backendBefore = backend.Seconds();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        session.PresentVisualFrame(1.0 / 60.0, 1.0f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        backendSeconds += backend.Seconds() - backendBefore;
    }
    const std::uint64_t frames = frame - 1;
    if (Access::BenchInterpolatedSamples(session) - interpolatedBefore != frames) {
        state.SkipWithError("a frame was not presented as an interpolated sample");
        return;
    }
    const double perFrame = 1.0 / static_cast<double>(frames) / (1.0 / 60.0) * 100.0;
    state.counters["percent_of_60hz_frame"] = (seconds - backendSeconds) * perFrame;
    state.counters["with_backend_percent"] = seconds * perFrame;
    state.counters["backend_us"] = backendSeconds / static_cast<double>(frames) * 1e6;
}
BENCHMARK(BM_PresentNew300DrawFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
