#include "frelk/wexor/effects/PicaExtensionGraph.h"

#include <array>
#include <optional>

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
    return graph;
}

bool PicaExtensionPassEnabled(const CompiledEffectGraph& graph, PicaExtensionPass pass) {
    return static_cast<std::uint32_t>(pass) < kPicaExtensionPassCount && (graph.enabledPasses & Bit(pass)) != 0;
}

EffectPassBarrierPlan BuildEffectPassBarrierPlan(const CompiledEffectGraph& graph, std::string_view passName) {
    EffectPassBarrierPlan plan;
    plan.valid = PassPlanned(graph, passName);
    return plan;
}

EffectPassSchedulePlan BuildPicaEffectPassSchedulePlan(const CompiledEffectGraph& graph, std::string_view passName,
                                                       std::uint32_t) {
    return {PassPlanned(graph, passName)};
}

EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph& graph,
                                                           std::string_view passName) {
    return {PassPlanned(graph, passName)};
}

}  // namespace Frelk::Wexor
