#include "frelk/wexor/effects/DisplayEffectPlan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "frelk/wexor/effects/DisplayEffectResourceTable.h"

namespace Frelk::Wexor {

namespace {

constexpr std::array<std::string_view, kDisplayEffectPassCount> kPassNames = {
    "Guides",    "AmbientOcclusion", "HiZ",          "Reflections",      "Outline",
    "Composite", "Motion",           "TAA",          "TemporalUpscaler", "NIS",
    "SMAA",      "Scanout",          "WorkingColor", "SceneComposition", "GlobalIllumination",
};

std::atomic<DisplayEffectPlanTestHook> testHook{nullptr};

}  // namespace

std::string_view DisplayEffectPassName(DisplayEffectPass pass) {
    const auto index = static_cast<std::size_t>(pass);
    return index < kPassNames.size() ? kPassNames[index] : std::string_view{};
}

const CompiledEffectPass* DisplayEffectPlan::FindPass(DisplayEffectPass pass) const {
    const std::string_view name = DisplayEffectPassName(pass);
    return name.empty() ? nullptr : graph.FindPass(name);
}

std::vector<EffectResourceUse> DisplayEffectPlan::Bindings(DisplayEffectPass pass) const {
    const CompiledEffectPass* compiled = FindPass(pass);
    return compiled == nullptr ? std::vector<EffectResourceUse>{} : compiled->uses;
}

EffectResource DisplayEffectPlan::FirstColorRead(DisplayEffectPass pass) const {
    const CompiledEffectPass* compiled = FindPass(pass);
    if (compiled == nullptr) {
        return EffectResource::None;
    }
    for (const EffectResourceUse& use : compiled->uses) {
        if (use.access != EffectResourceAccess::Write && EffectResourceIsColor(use.resource)) {
            return use.resource;
        }
    }
    return EffectResource::None;
}

void PlanDisplayEffectPass(DisplayEffectPlan& plan, DisplayEffectPass pass, std::vector<EffectResourceUse> uses) {
    const std::string_view name = DisplayEffectPassName(pass);
    if (name.empty()) {
        return;
    }
    auto& passes = plan.graph.passes;
    passes.erase(std::remove_if(passes.begin(), passes.end(),
                                [name](const CompiledEffectPass& compiled) { return compiled.name == name; }),
                 passes.end());
    CompiledEffectPass compiled;
    compiled.name = std::string(name);
    compiled.uses = std::move(uses);
    // The scanout and the copy composition end the graph; every other pass runs before them.
    const auto last = std::find_if(passes.begin(), passes.end(), [](const CompiledEffectPass& other) {
        return other.name == DisplayEffectPassName(DisplayEffectPass::Scanout) ||
               other.name == DisplayEffectPassName(DisplayEffectPass::SceneComposition);
    });
    const bool final = pass == DisplayEffectPass::Scanout || pass == DisplayEffectPass::SceneComposition;
    passes.insert(final ? passes.end() : last, std::move(compiled));
    plan.graph.order.clear();
    for (const CompiledEffectPass& planned : passes) {
        plan.graph.order.push_back(planned.name);
    }
}

DisplayEffectPlan BuildDisplayEffectPlan(const DisplayEffectPlanInput& input) {
    DisplayEffectPlan plan;
    plan.reflectionMode = input.reflectionMode;
    plan.upscalerProvider = input.upscalerProvider;
    if (input.importPresent) {
        plan.sceneCompositionMode = 2;
        PlanDisplayEffectPass(plan, DisplayEffectPass::SceneComposition,
                              {{EffectResource::DisplaySource, EffectResourceAccess::Read}});
    } else {
        PlanDisplayEffectPass(plan, DisplayEffectPass::Scanout,
                              {{EffectResource::DisplaySource, EffectResourceAccess::Read},
                               {EffectResource::PresentationTarget, EffectResourceAccess::Write}});
    }
    if (const DisplayEffectPlanTestHook hook = testHook.load()) {
        hook(plan, input);
    }
    return plan;
}

void SetDisplayEffectPlanTestHook(DisplayEffectPlanTestHook hook) {
    testHook.store(hook);
}

}  // namespace Frelk::Wexor
