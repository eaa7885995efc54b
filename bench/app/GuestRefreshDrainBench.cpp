// Cost of one guest refresh that drains 300 draws the guest submitted: the guest run (the tests' small
// guest, waiting at once) and the PICA drain over the real submission queue, with the command lists written
// through the real front end before the timing. "drain_percent_of_60hz_frame" is the drain's own time
// (pica_submit_seconds less plan building and nested guest runs) as a percentage of a 60 Hz frame
// (16.67 ms); it should stay under 2. "plan_percent_of_60hz_frame" is the plan building of the same
// refreshes beside it.
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/app/window/refresh/support/RefreshRig.h"
#include "tests/app/window/support/SessionGuestFixture.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace {

using refresh_test::RefreshRig;
using Fixture = wexor::test::PicaCaptureMemoryFixture;

constexpr std::uint64_t kDrawsPerRefresh = 300;
constexpr std::uint32_t kDrawArrays = 0x22E;

void BM_RefreshDrains300Draws(benchmark::State& state) {
    session_test::GuestFixture guest;
    guest.code.step = [](std::uint32_t pc, std::uint64_t) { return session_test::SupervisorCall(pc, 1); };
    Fixture memory;
    WexorNativeGameLaunch launch;
    RefreshRig rig(launch);
    // The guest runs the played code; the GPU reads the capture fixture's memory.
    rig.process = std::move(guest.process);
    rig.physicalMemoryView = std::make_unique<WexorNativeGame::WexorPicaPhysicalMemoryView>(memory.View());
    rig.submissionQueue =
        std::make_unique<WexorNativeGame::WexorNativePicaSubmissionQueue>(*rig.physicalMemoryView, true);
    rig.Bind();
    WexorNativeGame::WexorNativePicaFrontend frontend(rig.submissionQueue.get());
    // As the session's setup does: the front end keeps no history of what the guest submits.
    frontend.SetDiagnosticHistoryEnabled(false);

    wexor::test::PicaRegisterStateBuilder draw;
    draw.SetAttributeBase(Fixture::kHeapPhysical + 0x4000)
        .SetAttributeCount(1)
        .SetAttribute(0, 3, 1, false)
        .SetLoader(0, 0, 16, {0})
        .SetVertexCount(3)
        .SetColorBuffer(Fixture::kVramPhysical, 0)
        .SetFramebufferSize(64, 64, false)
        .SetWritesAllowed(true, true)
        .SetViewport(32.0f, 32.0f, 0, 0)
        .SetCullMode(0);
    wexor::test::PicaCommandListBuilder list;
    for (std::uint64_t d = 0; d < kDrawsPerRefresh; ++d) {
        draw.AppendTo(list);
        list.Write(kDrawArrays, 1);
    }

    const WexorA32Window::NativeHostFrameSeconds start = rig.hostFrameStats.seconds;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        if (!wexor::test::SubmitList(frontend, list, Fixture::kVramPhysical + 0x8000, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.ResumeTiming();
        rig.refresh.RunGuestRefresh();
    }
    const auto spent = WexorA32Window::Difference(rig.hostFrameStats.seconds, start);
    const double refreshes = static_cast<double>(state.iterations());
    const double frame = 1.0 / 60.0;
    const double drain = spent.pica_submit_seconds - spent.pica_plan_seconds - spent.nested_guest_seconds;
    state.counters["drain_percent_of_60hz_frame"] = drain / refreshes / frame * 100.0;
    state.counters["plan_percent_of_60hz_frame"] = spent.pica_plan_seconds / refreshes / frame * 100.0;
    state.counters["draws_per_refresh"] =
        static_cast<double>(rig.refresh.State().refreshStats.drain.draws_drained) / refreshes;
}
BENCHMARK(BM_RefreshDrains300Draws)->UseRealTime();

}  // namespace
