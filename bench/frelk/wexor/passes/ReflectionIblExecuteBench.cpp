// The CPU cost of the reflection IBL pass per frame on lavapipe (set VK_ICD_FILENAMES when the machine has
// another driver), recorded into a command buffer that is never submitted: an Execute whose profile keeps
// the baked signature (a steady scene, every frame) against one with a new signature that bakes the cube
// (two transitions, six dispatches, two transitions), alternating in the same run. Target: the steady
// Execute at least 20x cheaper than the baking one, printed beside the figures as target_ratio.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/ThreadCpuClock.h"
#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/ReflectionIblPass.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using Frelk::Wexor::ReflectionEnvironmentProfile;
using nri_bench::Fail;

constexpr double kTargetRatio = 20.0;

// The recording device with the interop context and the pass, the lookup table baked by a first Execute.
struct IblRig : nri_bench::RecordingDevice {
    Frelk::Wexor::NriInteropContext context;
    Frelk::Wexor::ReflectionIblPass ibl;
    ReflectionEnvironmentProfile profile = ReflectionEnvironmentProfile::BuiltInDefault();

    IblRig() : RecordingDevice("frelk_passes_bench") {
        if (!context.Initialize(instance, physicalDevice, device, 0, true, true, false, false, nullptr, false)) {
            Fail("the interop context refused the device: " + context.UnavailableReason());
        }
        context.SetRecordedWorkBoundary([] { return true; });  // nothing is ever submitted
        Wrap();
        if (!ibl.Initialize(physicalDevice, device, context)) {
            Fail("the reflection IBL pass is unavailable: " + ibl.UnavailableReason());
        }
        Execute();
        Recorded();
    }

    ~IblRig() {
        ibl.Shutdown();
        context.Shutdown();
    }

    void Wrap() {
        if (!context.WrapFrameCommandBuffer(0, commandBuffer)) {
            Fail("wrapping the frame command buffer failed");
        }
    }
    void Execute() {
        if (!ibl.Execute(0, profile)) {
            Fail("the reflection IBL pass refused to record: " + ibl.UnavailableReason());
        }
    }
    // The recording device restarts its command buffer every 1024 recordings; the context wraps it again,
    // as the frame cycle does at every frame start.
    void Recorded() {
        RecordingDevice::Recorded();
        Wrap();
    }
};

IblRig& TheIblRig() {
    static IblRig rig;
    return rig;
}

// Each iteration times a batch of baking Executes, then a batch of steady ones, so the thread clock's own
// cost (a system call) stays out of the per-call figures.
void BM_ReflectionIblSteadyAgainstBakingExecute(benchmark::State& state) {
    constexpr int kBakes = 8;
    constexpr int kSteady = 256;
    IblRig& rig = TheIblRig();
    double steadySeconds = 0.0;
    double bakingSeconds = 0.0;
    bool baked = true;
    bool steadyBaked = false;
    for (auto _ : state) {
        double start = wexor::bench::ThreadCpuSeconds();
        for (int i = 0; i < kBakes; ++i) {
            ++rig.profile.signature;
            rig.Execute();
            baked = baked && rig.ibl.ProfileUpdatedLastExecute();
        }
        bakingSeconds += wexor::bench::ThreadCpuSeconds() - start;
        start = wexor::bench::ThreadCpuSeconds();
        for (int i = 0; i < kSteady; ++i) {
            rig.Execute();
            steadyBaked = steadyBaked || rig.ibl.ProfileUpdatedLastExecute();
        }
        steadySeconds += wexor::bench::ThreadCpuSeconds() - start;
        rig.Recorded();
    }
    if (!baked || steadyBaked) {
        Fail("a new signature did not bake the cube, or an unchanged one did");
    }
    const double iterations = static_cast<double>(state.iterations());
    const double steady = steadySeconds / (iterations * kSteady) * 1e6;
    const double baking = bakingSeconds / (iterations * kBakes) * 1e6;
    const double ratio = steady > 0.0 ? baking / steady : 0.0;
    state.counters["steady_us"] = steady;
    state.counters["baking_us"] = baking;
    state.counters["ratio"] = ratio;
    state.counters["target_ratio"] = kTargetRatio;
    state.SetLabel(ratio >= kTargetRatio ? "target met (steady Execute at least 20x cheaper)"
                                         : "TARGET MISSED (steady Execute 20x cheaper than baking)");
}
BENCHMARK(BM_ReflectionIblSteadyAgainstBakingExecute);

}  // namespace
