#include "frelk/wexor/effects/PicaExtensionGraph.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <utility>

namespace Frelk::Wexor {

namespace {

constexpr std::array<std::string_view, kPicaExtensionPassCount> kPassNames = {
    "PicaAuxiliaryOutputs", "DirectionalShadowLighting", "DirectionalShadowMap", "AmbientOcclusion",
    "Reflections",          "TemporalReconstruction",    "InteractiveGrass",     "ToonOutline",
    "SceneDistanceField",   "PointShadowLighting",       "PointShadowMap"};

std::uint16_t Bit(PicaExtensionPass pass) {
    return static_cast<std::uint16_t>(1u << static_cast<std::uint32_t>(pass));
}

// The pass of that name, or none.
std::optional<PicaExtensionPass> PassNamed(std::string_view name) {
    for (std::uint32_t pass = 0; pass < kPassNames.size(); ++pass) {
        if (kPassNames[pass] == name) {
            return static_cast<PicaExtensionPass>(pass);
        }
    }
    return std::nullopt;
}

bool PassPlanned(const CompiledEffectGraph& graph, std::string_view name) {
    const std::optional<PicaExtensionPass> pass = PassNamed(name);
    return pass.has_value() && PicaExtensionPassEnabled(graph, *pass) && (graph.plannedPasses & Bit(*pass)) != 0;
}

using Renderer::ExtensionContractKind;
using Resource = EffectResource;

CompiledEffectPass MakePass(PicaExtensionPass pass, Renderer::ExtensionStage stage, ExtensionContractKind kind,
                            std::vector<Resource> reads, std::vector<Resource> writes,
                            std::optional<Renderer::ExtensionStage> fallback = std::nullopt) {
    CompiledEffectPass compiled{std::string(kPassNames[static_cast<std::size_t>(pass)]), stage, kind, {}, fallback};
    for (const Resource resource : reads) {
        compiled.uses.push_back({resource, EffectResourceAccess::Read});
    }
    for (const Resource resource : writes) {
        compiled.uses.push_back({resource, EffectResourceAccess::Write});
    }
    return compiled;
}

// The declaration of every pass the bits enable, in declaration order.
std::vector<CompiledEffectPass> DeclaredPasses(std::uint16_t enabled,
                                               const RendererDuomar::PicaAttachmentFeatureRequests& requests) {
    using Kind = ExtensionContractKind;
    using P = PicaExtensionPass;
    std::vector<CompiledEffectPass> declared;
    const auto add = [&](P pass, CompiledEffectPass compiled) {
        if ((enabled & Bit(pass)) != 0) {
            declared.push_back(std::move(compiled));
        }
    };
    add(P::DirectionalShadowLighting, MakePass(P::DirectionalShadowLighting, 4, Kind::LightingContributor,
                                               {Resource::SceneView, Resource::DirectionalShadowMapHistory}, {}));
    add(P::DirectionalShadowMap, MakePass(P::DirectionalShadowMap, 3, Kind::AuxiliaryOutput,
                                          {Resource::ShadowCasters, Resource::DirectionalShadowMapHistory,
                                           Resource::DirectionalShadowDepthHistory},
                                          {Resource::DirectionalShadowDepth, Resource::DirectionalShadowMap}, 9));
    add(P::PointShadowLighting, MakePass(P::PointShadowLighting, 4, Kind::LightingContributor,
                                         {Resource::SceneView, Resource::PointShadowMapHistory}, {}));
    add(P::PointShadowMap,
        MakePass(P::PointShadowMap, 3, Kind::AuxiliaryOutput,
                 {Resource::ShadowCasters, Resource::PointShadowMapHistory}, {Resource::PointShadowMap}, 9));
    add(P::AmbientOcclusion,
        MakePass(P::AmbientOcclusion, 5, Kind::Composer,
                 {Resource::SceneView, Resource::SceneDepth, Resource::NormalGuide}, {Resource::AmbientOcclusion}));
    add(P::Reflections, MakePass(P::Reflections, 5, Kind::Composer,
                                 {Resource::SceneFrame, Resource::SceneView, Resource::DisplaySource,
                                  Resource::SceneDepth, Resource::NormalGuide, Resource::MaterialGuide},
                                 {Resource::Reflections}));
    add(P::TemporalReconstruction,
        MakePass(P::TemporalReconstruction, 5, Kind::Composer,
                 {Resource::SceneView, Resource::SceneDepth, Resource::MaterialGuide, Resource::RigidMotionGuide},
                 {Resource::MotionVectors, Resource::ReactiveMask}));
    CompiledEffectPass grass = MakePass(P::InteractiveGrass, 6, Kind::GeometryProvider,
                                        {Resource::SceneFrame, Resource::SceneView}, {Resource::ExtensionGeometry});
    if (requests.directionalShadows) {
        grass.uses.push_back({Resource::DirectionalShadowMapHistory, EffectResourceAccess::Read});
        grass.uses.push_back({Resource::DirectionalShadowDepthHistory, EffectResourceAccess::Read});
    }
    add(P::InteractiveGrass, std::move(grass));
    add(P::ToonOutline, MakePass(P::ToonOutline, 7, Kind::Composer,
                                 {Resource::SceneDepth, Resource::OutlineGeometryGuide, Resource::NormalGuide,
                                  Resource::RigidMotionGuide},
                                 {}));
    add(P::SceneDistanceField,
        MakePass(P::SceneDistanceField, 5, Kind::Observer, {Resource::SceneFrame, Resource::SceneView}, {}));
    return declared;
}

// The enabled passes in execution order: by stage, declaration order within a stage.
std::vector<CompiledEffectPass> CompiledPasses(std::uint16_t enabled,
                                               const RendererDuomar::PicaAttachmentFeatureRequests& requests) {
    std::vector<CompiledEffectPass> passes = DeclaredPasses(enabled, requests);
    std::stable_sort(passes.begin(), passes.end(),
                     [](const CompiledEffectPass& a, const CompiledEffectPass& b) { return a.stage < b.stage; });
    return passes;
}

}  // namespace

std::string_view PicaExtensionPassName(PicaExtensionPass pass) {
    const auto index = static_cast<std::size_t>(pass);
    return index < kPassNames.size() ? kPassNames[index] : std::string_view();
}

CompiledEffectGraph BuildPicaExtensionGraph(const RendererDuomar::PicaAttachmentFeatureRequests& requests) {
    CompiledEffectGraph graph;
    const auto enable = [&graph](bool on, PicaExtensionPass pass) {
        if (on) {
            graph.enabledPasses |= Bit(pass);
        }
    };
    enable(requests.directionalShadows, PicaExtensionPass::DirectionalShadowLighting);
    enable(requests.directionalShadows, PicaExtensionPass::DirectionalShadowMap);
    enable(requests.ambientOcclusion, PicaExtensionPass::AmbientOcclusion);
    enable(requests.toonOutlines, PicaExtensionPass::ToonOutline);
    enable(requests.reflections, PicaExtensionPass::Reflections);
    enable(requests.motionVectors, PicaExtensionPass::TemporalReconstruction);
    enable(requests.interactiveGrass, PicaExtensionPass::InteractiveGrass);
    enable(requests.globalIllumination && !requests.screenSpaceGlobalIllumination,
           PicaExtensionPass::SceneDistanceField);
    enable(requests.pointShadows, PicaExtensionPass::PointShadowLighting);
    enable(requests.pointShadows, PicaExtensionPass::PointShadowMap);
    graph.plannedPasses = graph.enabledPasses;
    graph.passes = CompiledPasses(graph.enabledPasses, requests);
    return graph;
}

const CompiledEffectPass* CompiledEffectGraph::FindPass(std::string_view name) const {
    const auto found = std::find_if(passes.begin(), passes.end(),
                                    [name](const CompiledEffectPass& pass) { return pass.name == name; });
    return found != passes.end() ? &*found : nullptr;
}

bool PicaExtensionPassEnabled(const CompiledEffectGraph& graph, PicaExtensionPass pass) {
    return static_cast<std::uint32_t>(pass) < kPicaExtensionPassCount && (graph.enabledPasses & Bit(pass)) != 0;
}

namespace {
std::atomic<EffectPassBarrierPlanTestHook> barrierPlanTestHook{nullptr};
}  // namespace

EffectPassBarrierPlan BuildEffectPassBarrierPlan(const CompiledEffectGraph& graph, std::string_view passName) {
    EffectPassBarrierPlan plan;
    plan.valid = PassPlanned(graph, passName);
    if (const EffectPassBarrierPlanTestHook hook = barrierPlanTestHook.load()) {
        hook(plan, graph, passName);
    }
    return plan;
}

void SetEffectPassBarrierPlanTestHook(EffectPassBarrierPlanTestHook hook) {
    barrierPlanTestHook.store(hook);
}

Renderer::ExtensionPassSchedulePlan BuildPicaEffectPassSchedulePlan(const CompiledEffectGraph& graph,
                                                                    std::string_view passName,
                                                                    Renderer::ExtensionContractKind kind) {
    if (!graph.message.empty()) {
        return {};
    }
    const CompiledEffectPass* pass = graph.FindPass(passName);
    if (pass == nullptr || pass->kind != kind) {
        return {};
    }
    return Renderer::BuildExtensionPassSchedulePlan(Renderer::StableExtensionPassId(pass->name), pass->stage,
                                                    pass->fallbackStage);
}

EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph& graph,
                                                           std::string_view passName) {
    return {PassPlanned(graph, passName)};
}

}  // namespace Frelk::Wexor
