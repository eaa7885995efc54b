// The CPU phase scopes: nothing while the probe is off; while it is on, each change of phase (a scope's
// start and its end) is one failed read of the missing thread CPU clock, nested scopes resume the phase they
// interrupted, and no interval is charged. A scope the run's end switched off leaves the probe alone.
#include "tools/diagnostics/CpuPhaseProbe.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using WexorNativeGame::CpuPhaseProbe;
using WexorNativeGame::CpuPhaseScope;

static_assert(CpuPhaseProbe::Phase("host_other") == 0);
static_assert(CpuPhaseProbe::Phase("dsp") == 10);
static_assert(CpuPhaseProbe::Phase("pacing_excluded") == CpuPhaseProbe::kCpuPhaseCount - 1);

// Each case on a thread of its own: the probe is the thread's.
template <typename Body>
void OnFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

TEST(CpuPhaseScopeTest, AnInactiveProbeIsLeftAsItWas) {
    OnFreshThread([] {
        {
            const CpuPhaseScope scope(CpuPhaseProbe::Phase("guest_scheduler"));
            EXPECT_EQ(CpuPhaseProbe::Thread().phase, 0u);
        }
        EXPECT_EQ(CpuPhaseProbe::Thread().read_failures, 0u);
    });
}

TEST(CpuPhaseScopeTest, NestedScopesResumeTheInterruptedPhaseAndEachChangeIsOneFailedRead) {
    OnFreshThread([] {
        CpuPhaseProbe& probe = CpuPhaseProbe::Thread();
        probe.active = true;
        {
            const CpuPhaseScope queue(CpuPhaseProbe::Phase("pica_queue"));
            EXPECT_EQ(probe.phase, CpuPhaseProbe::Phase("pica_queue"));
            {
                const CpuPhaseScope guest(CpuPhaseProbe::Phase("guest_scheduler"));
                EXPECT_EQ(probe.phase, CpuPhaseProbe::Phase("guest_scheduler"));
            }
            EXPECT_EQ(probe.phase, CpuPhaseProbe::Phase("pica_queue"));
        }
        EXPECT_EQ(probe.phase, CpuPhaseProbe::Phase("host_other"));
        EXPECT_EQ(probe.read_failures, 4u);
        for (const WexorNativeGame::CpuPhaseTotals& totals : probe.totals) {
            EXPECT_EQ(totals.intervals, 0u);
            EXPECT_EQ(totals.wall_seconds, 0.0);
            EXPECT_EQ(totals.cpu_seconds[0] + totals.cpu_seconds[1], 0.0);
            EXPECT_EQ(totals.thread_cycles, 0u);
        }

        // The run ends inside a scope: its end changes nothing more.
        {
            const CpuPhaseScope present(CpuPhaseProbe::Phase("present_excluded"));
            probe.active = false;
        }
        EXPECT_EQ(probe.read_failures, 5u);
        EXPECT_EQ(probe.phase, CpuPhaseProbe::Phase("present_excluded"));
    });
}

}  // namespace
