// The CPU planning of one displayed image with every effect on, as the display graph execution runs it per
// presenting display transfer: the display effect plan, the barrier plans of its thirteen phases, the
// transient allocation of its screen-size images and the physical plan against a bound resource table.
// Printed as a share of a 60 Hz frame; it must stay under 1%.
//
// BM_DisplayImagePlanning uses the tree's own display effect planner. BM_DisplayImagePlanningFullGraph
// compiles a graph of every display pass itself (the planner's work when every effect is on) and plans
// from it, so the transient and physical plans see the lifetimes of a whole graph.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"
#include "frelk/wexor/effects/EffectResourceClassification.h"
#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"

namespace {

using namespace Frelk::Wexor;
using R = EffectResource;
using A = EffectResourceAccess;
using P = DisplayEffectPass;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 1.0;
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kHalf4 = 97;  // VK_FORMAT_R16G16B16A16_SFLOAT
constexpr std::uint32_t kHalf1 = 76;  // VK_FORMAT_R16_SFLOAT
constexpr std::uint32_t kR32 = 100;   // VK_FORMAT_R32_SFLOAT
constexpr std::uint32_t kSampledStorage = 0xC;

// The display graph execution's phases, in the order it builds their barrier plans.
constexpr std::array<P, 13> kBarrierPlanOrder = {
    P::Motion, P::AmbientOcclusion, P::HiZ, P::WorkingColor, P::Reflections, P::Composite,       P::GlobalIllumination,
    P::TAA,    P::TemporalUpscaler, P::NIS, P::SMAA,         P::Scanout,     P::SceneComposition};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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
    if (plan.Enabled(P::NIS) || plan.Enabled(P::TemporalUpscaler)) {
        want(R::UpscaledColor, kHalf4);
    }
    return wanted;
}

// Every resource bound as the frame binds it: images with a colour encoding where they carry one, the
// scene frame and view as semantic objects.
DisplayEffectResourceTable BoundTable() {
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
        table.BindImage(resource, 0x1000 + value, 0x2000 + value, kHalf4, kWidth, kHeight, 1, encoding);
    }
    return table;
}

struct PlanningResult {
    std::uint64_t barrierOutputs = 0;
    EffectTransientAllocationPlan transient;
    EffectGraphPhysicalPlan physical;
};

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
    const DisplayEffectResourceTable table = BoundTable();
    PlanningResult last;
    std::size_t passes = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        const DisplayEffectPlan plan = BuildDisplayEffectPlan(input);
        last = PlanImage(plan, table);
        benchmark::DoNotOptimize(last);
        cpuSeconds += ThreadCpuSeconds() - start;
        passes = plan.graph.passes.size();
    }
    Report(state, cpuSeconds, last, passes);
}
BENCHMARK(BM_DisplayImagePlanning);

// Every display pass with the uses its phase declares, each after the passes it reads from.
CompiledEffectGraph FullDisplayGraph() {
    EffectGraph graph;
    std::vector<std::string> earlier;
    const auto add = [&](P pass, std::uint8_t stage, std::vector<EffectResourceUse> uses,
                         EffectPassKind kind = EffectPassKind::Composer) {
        const std::string name(DisplayEffectPassName(pass));
        graph.Add({name, earlier, true, stage, kind, std::move(uses), std::nullopt});
        earlier.push_back(name);
    };
    add(P::Guides, 4,
        {{R::NormalGuide, A::Write},
         {R::MaterialGuide, A::Write},
         {R::RigidMotionGuide, A::Write},
         {R::OutlineGeometryGuide, A::Write}},
        EffectPassKind::AuxiliaryOutput);
    add(P::Motion, 5,
        {{R::SceneView, A::Read},
         {R::SceneDepth, A::Read},
         {R::RigidMotionGuide, A::Read},
         {R::MotionVectors, A::Write},
         {R::ReactiveMask, A::Write}});
    add(P::HiZ, 5, {{R::SceneDepth, A::Read}, {R::HiZPyramid, A::Write}});
    add(P::AmbientOcclusion, 5,
        {{R::SceneView, A::Read},
         {R::SceneDepth, A::Read},
         {R::NormalGuide, A::Read},
         {R::HiZPyramid, A::Read},
         {R::AmbientOcclusion, A::Write}});
    add(P::WorkingColor, 5, {{R::DisplaySource, A::Read}, {R::LinearSceneColor, A::Write}});
    add(P::Reflections, 5,
        {{R::SceneFrame, A::Read},
         {R::SceneView, A::Read},
         {R::LinearSceneColor, A::Read},
         {R::SceneDepth, A::Read},
         {R::NormalGuide, A::Read},
         {R::MaterialGuide, A::Read},
         {R::HiZPyramid, A::Read},
         {R::Reflections, A::Write}});
    add(P::GlobalIllumination, 5,
        {{R::SceneView, A::Read},
         {R::SceneDepth, A::Read},
         {R::NormalGuide, A::Read},
         {R::LinearSceneColor, A::Read},
         {R::MotionVectors, A::Read},
         {R::GlobalIlluminationDiffuse, A::Write},
         {R::GlobalIlluminationSpecular, A::Write}});
    add(P::Composite, 5,
        {{R::LinearSceneColor, A::Read},
         {R::AmbientOcclusion, A::Read},
         {R::Reflections, A::Read},
         {R::GlobalIlluminationDiffuse, A::Read},
         {R::GlobalIlluminationSpecular, A::Read},
         {R::CompositeColor, A::Write}});
    add(P::Outline, 7,
        {{R::SceneDepth, A::Read},
         {R::OutlineGeometryGuide, A::Read},
         {R::NormalGuide, A::Read},
         {R::CompositeColor, A::ReadWrite}});
    add(P::TemporalUpscaler, 8,
        {{R::CompositeColor, A::Read},
         {R::MotionVectors, A::Read},
         {R::ReactiveMask, A::Read},
         {R::SceneDepth, A::Read},
         {R::UpscaledColor, A::Write}});
    add(P::SMAA, 9, {{R::UpscaledColor, A::Read}, {R::SmaaColor, A::Write}});
    add(P::Scanout, 10, {{R::SmaaColor, A::Read}, {R::PresentationTarget, A::Write}});
    return graph.Compile();
}

void BM_DisplayImagePlanningFullGraph(benchmark::State& state) {
    const DisplayEffectResourceTable table = BoundTable();
    PlanningResult last;
    std::size_t passes = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        DisplayEffectPlan plan;
        plan.graph = FullDisplayGraph();
        last = PlanImage(plan, table);
        benchmark::DoNotOptimize(last);
        cpuSeconds += ThreadCpuSeconds() - start;
        passes = plan.graph.passes.size();
        if (!plan.graph.error.empty()) {
            state.SkipWithError(plan.graph.error.c_str());
            return;
        }
    }
    if (!last.transient.Complete() || last.transient.SlotCount() >= last.transient.ResourceCount()) {
        state.SkipWithError("the full graph's transient plan is incomplete or aliases nothing");
        return;
    }
    Report(state, cpuSeconds, last, passes);
}
BENCHMARK(BM_DisplayImagePlanningFullGraph);

}  // namespace
