// The CPU planning of one displayed image with every effect on, as the display graph execution runs it per
// presenting display transfer: the display effect plan, the barrier plans of its thirteen phases, the
// transient allocation of its screen-size images and the physical plan against a bound resource table.
// Printed as a share of a 60 Hz frame; it must stay under 1%.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"
#include "frelk/wexor/effects/EffectResourceClassification.h"
#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace Frelk::Wexor;
using R = EffectResource;
using P = DisplayEffectPass;

// One frame is about 16.7 ms, so the 1% target allows about 167 us of planning per image.
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 1.0;
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kHalf4 = 97;  // VK_FORMAT_R16G16B16A16_SFLOAT
constexpr std::uint32_t kHalf1 = 76;  // VK_FORMAT_R16_SFLOAT
constexpr std::uint32_t kR32 = 100;   // VK_FORMAT_R32_SFLOAT
// VK_IMAGE_USAGE_SAMPLED_BIT (4) together with VK_IMAGE_USAGE_STORAGE_BIT (8).
constexpr std::uint32_t kSampledStorage = 0xC;

// The display graph execution's phases, in the order it builds their barrier plans.
constexpr std::array<P, 13> kBarrierPlanOrder = {
    P::Motion, P::AmbientOcclusion, P::HiZ, P::WorkingColor, P::Reflections, P::Composite,       P::GlobalIllumination,
    P::TAA,    P::TemporalUpscaler, P::NIS, P::SMAA,         P::Scanout,     P::SceneComposition};

using wexor::bench::ThreadCpuSeconds;

// These are requests to the planner, not a list of passes. Requirements asks the finished plan
// which passes are enabled, so an effect the planner leaves out adds no transient image.
DisplayEffectPlanInput EveryEffectOn() {
    DisplayEffectPlanInput input;
    input.nativeScene = true;
    input.sceneDepth = true;
    input.sceneGuides = true;
    input.smaaAvailable = true;
    input.forceMotion = true;
    input.ambientOcclusionMode = 1;
    input.reflectionMode = 2;
    input.globalIlluminationAvailable = true;
    input.globalIlluminationSpecular = true;
    input.toon = true;
    input.toonOutline = true;
    input.antiAliasingMode = 5;
    input.upscalerProvider = 1;
    input.upscalerAvailable = true;
    input.upscalerSourceBound = true;
    return input;
}

// Counts the levels down to a single texel by halving the longer side and rounding down. 1920 goes
// through 960, 480, 240, 120, 60, 30, 15, 7 and 3 to 1, ten halvings, which gives 11 levels. A
// size of 0 or 1 gives one level.
std::uint32_t HiZMips(std::uint32_t width, std::uint32_t height) {
    std::uint32_t mips = 1;
    for (std::uint32_t size = std::max(width, height); size > 1; size /= 2) {
        ++mips;
    }
    return mips;
}

// One requirement per transient image of an enabled pass, as the display graph's setup lists them.
std::vector<EffectTransientImageRequirement> Requirements(const DisplayEffectPlan& plan) {
    std::vector<EffectTransientImageRequirement> wanted;
    const auto want = [&](R resource, std::uint32_t format, std::uint32_t mips = 1) {
        // Only the resource, format and mip count differ between requirements; each image has the
        // full 1920 x 1080 size and the same usage.
        wanted.push_back({resource, format, kWidth, kHeight, mips, 1, 1, kSampledStorage});
    };
    if (plan.Enabled(P::Motion)) {
        want(R::MotionVectors, kHalf4);
        want(R::ReactiveMask, kHalf1);
    }
    if (plan.Enabled(P::AmbientOcclusion)) {
        want(R::AmbientOcclusion, kR32);
    }
    if (plan.Enabled(P::HiZ)) {
        want(R::HiZPyramid, kR32, HiZMips(kWidth, kHeight));
    }
    if (plan.Enabled(P::WorkingColor)) {
        want(R::LinearSceneColor, kHalf4);
    }
    if (plan.Enabled(P::Reflections)) {
        want(R::Reflections, kHalf4);
    }
    // Both images are listed once the pass is enabled, without a separate test for specular.
    if (plan.Enabled(P::GlobalIllumination)) {
        want(R::GlobalIlluminationDiffuse, kHalf4);
        want(R::GlobalIlluminationSpecular, kHalf4);
    }
    if (plan.Enabled(P::Composite)) {
        want(R::CompositeColor, kHalf4);
    }
    if (plan.Enabled(P::SMAA)) {
        want(R::SmaaColor, kHalf4);
    }
    // Both upscaling passes map to the same resource, so one test covers them and the image is
    // listed once even if both are enabled.
    if (plan.Enabled(P::NIS) || plan.Enabled(P::TemporalUpscaler)) {
        want(R::UpscaledColor, kHalf4);
    }
    return wanted;
}

// Every resource bound as the frame binds it: images with a colour encoding where they carry one, the
// scene frame and view as semantic objects.
DisplayEffectResourceTable BoundTable() {
    // Static, so that the address handed to the table stays valid after this function returns.
    static const int sceneObject = 0;
    DisplayEffectResourceTable table;
    for (std::uint32_t value = 0; value < kEffectResourceCount; ++value) {
        const auto resource = static_cast<R>(value);
        if (ClassifyEffectResourceResidency(resource) == EffectResourceResidency::Semantic) {
            table.BindSemanticObject(resource, &sceneObject, sizeof(sceneObject), 1);
            continue;
        }
        const SceneColorEncoding encoding =
            EffectResourceIsColor(resource) ? SceneColorEncoding::HighDynamicRange : SceneColorEncoding{};
        // The handles are made-up numbers, not Vulkan objects: value 3 gives 0x1003 and 0x2003.
        // They serve only to tell the resources apart, so this table must not be used for
        // recording. Every image is bound as kHalf4 here, whatever format Requirements asks for.
        table.BindImage(resource, 0x1000 + value, 0x2000 + value, kHalf4, kWidth, kHeight, 1, encoding);
    }
    return table;
}

// Keeps something from each planning step, so that handing the whole result to DoNotOptimize stops
// the compiler from dropping any of the work.
struct PlanningResult {
    std::uint64_t barrierOutputs = 0;
    EffectTransientAllocationPlan transient;
    EffectGraphPhysicalPlan physical;
};

// All the steps read the same graph. A barrier plan is built for each listed phase without asking
// whether it is enabled, and only its output count is kept. Building the requirement list is part
// of the planning and so falls within the measured time.
PlanningResult PlanImage(const DisplayEffectPlan& plan, const DisplayEffectResourceTable& table) {
    PlanningResult result;
    for (const P pass : kBarrierPlanOrder) {
        result.barrierOutputs += BuildEffectPassBarrierPlan(plan.graph, DisplayEffectPassName(pass)).OutputCount();
    }
    const std::vector<EffectTransientImageRequirement> wanted = Requirements(plan);
    result.transient = BuildEffectTransientAllocationPlan(plan.graph, wanted);
    result.physical = BuildEffectGraphPhysicalPlan(plan.graph, table);
    return result;
}

// cpuSeconds is the sum over all iterations, so it is divided by their number first: a mean of 50
// us is 0.3% of a frame. The comparison is strict, so exactly 1% counts as missed. The slot and
// resource counts come from the last iteration alone.
void Report(benchmark::State& state, double cpuSeconds, const PlanningResult& last, std::size_t passes) {
    const double percent = cpuSeconds / static_cast<double>(state.iterations()) / kFrameSeconds * 100.0;
    state.counters["percent_of_60hz_frame"] = percent;
    state.counters["target_percent"] = kTargetPercent;
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["transient_slots"] = static_cast<double>(last.transient.SlotCount());
    state.counters["physical_resources"] = static_cast<double>(last.physical.ResourceCount());
    state.SetLabel(percent < kTargetPercent ? "target met (under 1% of a 60 Hz frame)"
                                            : "TARGET MISSED (1% of a 60 Hz frame)");
}

void BM_DisplayImagePlanning(benchmark::State& state) {
    const DisplayEffectPlanInput input = EveryEffectOn();
    // The input and the table are built once, outside the clock; the effect plan is rebuilt in
    // every iteration.
    const DisplayEffectResourceTable table = BoundTable();
    PlanningResult last;
    std::size_t passes = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        const DisplayEffectPlan plan = BuildDisplayEffectPlan(input);
        // Assigning here also releases the previous iteration's result, so that cost is inside the
        // measured time. The effect plan itself is destroyed after the clock has been read.
        last = PlanImage(plan, table);
        benchmark::DoNotOptimize(last);
        cpuSeconds += ThreadCpuSeconds() - start;
        passes = plan.graph.passes.size();
    }
    Report(state, cpuSeconds, last, passes);
}
BENCHMARK(BM_DisplayImagePlanning);

}  // namespace
