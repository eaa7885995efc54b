// The CPU cost of the scene composite in one 1280 x 720 frame on lavapipe (set VK_ICD_FILENAMES when the
// machine has another driver) with every effect on (ambient occlusion, the GI bounce, reflections, toon
// outlines): its unchanged Configure, as the display graph calls it every frame, then its Execute (the
// barriers, a descriptor set of the slot, the push block and the dispatch) into a command buffer that is
// never submitted. Target: under 0.3% of a 60 Hz frame (50 us), printed beside the figure as target_us
// and frame_percent, with no heap allocation after the first frame: this binary counts every call of the
// global operator new, and allocations_per_frame is what the timed frames made.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench/frelk/wexor/passes/support/PassBenchRig.h"
#include "bench/support/ThreadCpuClock.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/SceneCompositePass.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace {

std::atomic<std::uint64_t> gAllocations{0};

}  // namespace

// Counting replacements of the global allocation functions; the array and nothrow forms of the library
// call these, so every C++ allocation of the process is counted (the driver allocates with malloc).
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::SceneCompositeInputs;
using Frelk::Wexor::SceneCompositeParameters;
using nri_bench::Fail;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr double kFrameMicroseconds = 1e6 / 60.0;
constexpr double kTargetMicroseconds = kFrameMicroseconds * 0.003;
constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kUint4 = VK_FORMAT_R32G32B32A32_UINT;
constexpr std::uint32_t kUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
// The outline geometry guide's place among the twelve inputs: the one unsigned image.
constexpr std::size_t kGeometryInput = 9;

// The pass configured on a 1280 x 720 output bound as the graph's transient arena binds it, its twelve
// inputs made once, a first frame recorded.
struct CompositeRig : wexor::bench::PassBenchRig {
    Frelk::Wexor::SceneCompositePass composite;
    Frelk::Wexor::ResourceStateTracker tracker;
    NriEffectGraphTransientImageBinding output;
    SceneCompositeInputs inputs{};
    Frelk::Wexor::ToonStyleSettings toon;
    SceneCompositeParameters parameters;
    EffectPassBarrierPlan plan = wexor::bench::SampledComputeOutputPlan(EffectResource::CompositeColor);
    std::uint64_t serial = 0;

    CompositeRig() {
        if (!composite.Initialize(physicalDevice, device, context)) {
            Fail("the scene composite is unavailable: " + composite.UnavailableReason());
        }
        output = wexor::bench::TransientOutput(EffectResource::CompositeColor, Image(kWidth, kHeight, kHalf4, kUsage),
                                               kHalf4, kWidth, kHeight, kUsage, tracker);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const VkFormat format = i == kGeometryInput ? kUint4 : kHalf4;
            const NriOwnedTexture2D texture = Image(kWidth, kHeight, format, kUsage);
            inputs[i] = {texture.image, texture.shaderResourceView, format};
        }
        toon.OutlineWidth = 1.5f;
        toon.OutlineOpacity = 1.0f;
        parameters.globalIlluminationRan = true;
        parameters.globalIlluminationIntensity = 1.0f;
        parameters.ambientOcclusionBound = true;
        parameters.reflectionsBound = true;
        parameters.reflectionStrength = 0.5f;
        parameters.outlineActive = true;
        parameters.toon = &toon;
        parameters.colorEncoding = Frelk::Wexor::SceneColorEncoding::Srgb;
        Record();  // the first frame: the slot's descriptor block is made here
        Recorded();
    }

    ~CompositeRig() { composite.Shutdown(); }

    void Record() {
        if (!composite.Configure(output)) {
            Fail("the scene composite refused its binding: " + composite.UnavailableReason());
        }
        if (!composite.Execute(VK_NULL_HANDLE, 0, ++serial, inputs, parameters, plan)) {
            Fail("the scene composite refused to record: " + composite.UnavailableReason());
        }
    }
};

CompositeRig& TheCompositeRig() {
    static CompositeRig rig;
    return rig;
}

void BM_SceneCompositeConfigureAndExecutePerFrame1280x720(benchmark::State& state) {
    CompositeRig& rig = TheCompositeRig();
    double seconds = 0.0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t allocationsBefore = gAllocations.load(std::memory_order_relaxed);
        const double start = wexor::bench::ThreadCpuSeconds();
        rig.Record();
        seconds += wexor::bench::ThreadCpuSeconds() - start;
        allocations += gAllocations.load(std::memory_order_relaxed) - allocationsBefore;
        rig.Recorded();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double microseconds = seconds / iterations * 1e6;
    state.counters["record_us"] = microseconds;
    state.counters["target_us"] = kTargetMicroseconds;
    state.counters["frame_percent"] = 100.0 * microseconds / kFrameMicroseconds;
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / iterations;
    state.counters["target_allocations"] = 0.0;
}
BENCHMARK(BM_SceneCompositeConfigureAndExecutePerFrame1280x720);

}  // namespace
