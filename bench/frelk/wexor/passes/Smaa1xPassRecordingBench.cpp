// The CPU cost of the SMAA 1x pass in one 1280 x 720 frame on lavapipe (set VK_ICD_FILENAMES when the
// machine has another driver): its unchanged Configure, as the display graph calls it every frame, then its
// Execute (the batch of three barriers, the descriptor sets of the slot, three dispatches with their
// transitions) into a command buffer that is never submitted, after the first Execute uploaded the
// lookups. Target: under 0.3% of a 60 Hz frame (50 us), printed beside the figure as target_us and
// frame_percent. The payload's decoding, once per Initialize, is timed beside it for reference.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/frelk/wexor/passes/support/PassBenchRig.h"
#include "bench/support/ThreadCpuClock.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/Smaa1xPass.h"
#include "frelk/wexor/passes/SmaaLookupData.h"

namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using nri_bench::Fail;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr double kFrameMicroseconds = 1e6 / 60.0;
constexpr double kTargetMicroseconds = kFrameMicroseconds * 0.003;
constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// The pass configured on a 1280 x 720 output bound as the graph's transient arena binds it, the lookups
// uploaded by a first Execute.
struct SmaaRig : wexor::bench::PassBenchRig {
    Frelk::Wexor::Smaa1xPass smaa;
    Frelk::Wexor::ResourceStateTracker tracker;
    NriEffectGraphTransientImageBinding output;
    VkImage colour = VK_NULL_HANDLE;
    EffectPassBarrierPlan plan = wexor::bench::SampledComputeOutputPlan(EffectResource::SmaaColor);
    std::uint64_t serial = 0;

    SmaaRig() {
        if (!smaa.Initialize(physicalDevice, device, context)) {
            Fail("the SMAA pass is unavailable: " + smaa.UnavailableReason());
        }
        output = wexor::bench::TransientOutput(EffectResource::SmaaColor, Image(kWidth, kHeight, kHalf4, kUsage),
                                               kHalf4, kWidth, kHeight, kUsage, tracker);
        colour = Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM, kUsage).image;
        Record();
        if (!smaa.LookupUploadOwnedByNri()) {
            Fail("the first Execute did not upload the lookups");
        }
        Recorded();
    }

    ~SmaaRig() { smaa.Shutdown(); }

    void Record() {
        if (!smaa.Configure(output)) {
            Fail("the SMAA pass refused its binding: " + smaa.UnavailableReason());
        }
        if (!smaa.Execute(VK_NULL_HANDLE, 0, ++serial, colour, VK_FORMAT_R8G8B8A8_UNORM,
                          Frelk::Wexor::SceneColorEncoding::Srgb, plan)) {
            Fail("the SMAA pass refused to record");
        }
    }
};

SmaaRig& TheSmaaRig() {
    static SmaaRig rig;
    return rig;
}

void BM_Smaa1xConfigureAndExecutePerFrame1280x720(benchmark::State& state) {
    SmaaRig& rig = TheSmaaRig();
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = wexor::bench::ThreadCpuSeconds();
        rig.Record();
        seconds += wexor::bench::ThreadCpuSeconds() - start;
        rig.Recorded();
    }
    const double microseconds = seconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["record_us"] = microseconds;
    state.counters["target_us"] = kTargetMicroseconds;
    state.counters["frame_percent"] = 100.0 * microseconds / kFrameMicroseconds;
    state.counters["graph_transitions"] =
        static_cast<double>(rig.smaa.LastBarrierExecution().EmittedGraphTransitionCount());
    state.counters["private_transitions"] =
        static_cast<double>(rig.smaa.LastBarrierExecution().EmittedPrivateTransitionCount());
}
BENCHMARK(BM_Smaa1xConfigureAndExecutePerFrame1280x720);

// For reference: what each Initialize spends inflating the compiled lookup payload.
void BM_SmaaLookupPayloadDecode(benchmark::State& state) {
    for (auto _ : state) {
        const Frelk::Wexor::SmaaLookupData data = Frelk::Wexor::DecodeSmaaLookupData();
        if (!data.Valid()) {
            Fail("the compiled lookup payload did not decode");
        }
        benchmark::DoNotOptimize(data.area.data());
    }
    state.counters["payload_characters"] = static_cast<double>(Frelk::Wexor::kSmaaLookupRgbaZlibBase64.size());
}
BENCHMARK(BM_SmaaLookupPayloadDecode)->Unit(benchmark::kMillisecond);

}  // namespace
