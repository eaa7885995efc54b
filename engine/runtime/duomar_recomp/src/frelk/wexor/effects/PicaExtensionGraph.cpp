/*
 * Turns the set of requested rendering features into a compiled graph of extension passes, and
 * derives schedule plans from that graph. BuildPicaExtensionGraph adds each pass with its stage,
 * resource uses and dependencies, including those that are switched off, then exports the results
 * meant to leave the graph. BuildPicaEffectPassSchedulePlan later finds a compiled pass by name
 * and hashes that name into its schedule id. Names therefore tie the dependencies, lookups and ids
 * together.
 */
#include "frelk/wexor/effects/PicaExtensionGraph.h"

#include <array>
#include <utility>

namespace Frelk::Wexor {

namespace {

// Indexed by PicaExtensionPass value, so the order must follow the enum. Changing a string also
// changes the id that StableExtensionPassId derives from it.
constexpr std::array<std::string_view, kPicaExtensionPassCount> kPassNames = {
    "PicaAuxiliaryOutputs", "DirectionalShadowLighting", "DirectionalShadowMap", "AmbientOcclusion",
    "Reflections",          "TemporalReconstruction",    "InteractiveGrass",     "ToonOutline",
    "SceneDistanceField",   "PointShadowLighting",       "PointShadowMap"};

using Resource = EffectResource;
using Kind = EffectPassKind;
using P = PicaExtensionPass;

constexpr EffectResourceAccess kRead = EffectResourceAccess::Read;
constexpr EffectResourceAccess kWrite = EffectResourceAccess::Write;

// The pass the graph compiled under that name, when the graph compiled without fault.
const CompiledEffectPass* CompiledPass(const CompiledEffectGraph& graph, std::string_view name) {
    return graph.error.empty() ? graph.FindPass(name) : nullptr;
}

// A use that is declared only under its condition.
void UseIf(std::vector<EffectResourceUse>& uses, bool condition, Resource resource, EffectResourceAccess access) {
    if (condition) {
        uses.push_back({resource, access});
    }
}

std::vector<EffectResourceUse> Reads(std::initializer_list<Resource> resources) {
    std::vector<EffectResourceUse> uses;
    for (const Resource resource : resources) {
        uses.push_back({resource, kRead});
    }
    return uses;
}

// The last member, the fallback stage, starts out unset; the two shadow map passes fill it in
// afterwards.
EffectPass MakePass(P pass, bool enabled, Renderer::ExtensionStage stage, Kind kind,
                    std::vector<EffectResourceUse> uses, std::vector<std::string> dependencies = {}) {
    return {std::string(kPassNames[static_cast<std::size_t>(pass)]),
            std::move(dependencies),
            enabled,
            stage,
            kind,
            std::move(uses),
            std::nullopt};
}

// The guides the PICA draws write beside their colour, in declaration order.
EffectPass AuxiliaryOutputs(const RendererDuomar::PicaAttachmentFeatureRequests& r) {
    std::vector<EffectResourceUse> writes;
    // The conditions in this block must cover the guide reads declared in AddScenePasses. Toon
    // outlines, for example, read the normal, rigid motion and outline geometry guides, so
    // toonOutlines appears in all three conditions. A reader without a matching condition would
    // use a guide that nobody writes.
    UseIf(writes, r.ambientOcclusion || r.toonOutlines || r.reflections || r.globalIllumination, Resource::NormalGuide,
          kWrite);
    UseIf(writes, r.reflections || r.motionVectors || r.globalIllumination, Resource::MaterialGuide, kWrite);
    UseIf(writes, r.toonOutlines || r.motionVectors, Resource::RigidMotionGuide, kWrite);
    UseIf(writes, r.ambientOcclusion, Resource::AmbientGuide, kWrite);
    UseIf(writes, r.toonOutlines, Resource::FogGuide, kWrite);
    UseIf(writes, r.toonOutlines || r.normals, Resource::OutlineGeometryGuide, kWrite);
    UseIf(writes, r.globalIllumination, Resource::DiffuseAlbedoGuide, kWrite);
    // Computed before the call because argument evaluation order is unspecified, and the move
    // could empty the list first. A request for motion vectors alone gives two writes, material
    // and rigid motion, and enables the pass; no request at all leaves it disabled.
    const bool enabled = !writes.empty();
    return MakePass(P::PicaAuxiliaryOutputs, enabled, 4, Kind::AuxiliaryOutput, std::move(writes));
}

// The shadow passes: the lighting reads last frame's maps at native lighting; the maps themselves may be
// drawn after the frame (fallback stage 9), so their outputs reach the lighting only through the histories.
void AddShadowPasses(EffectGraph& graph, const RendererDuomar::PicaAttachmentFeatureRequests& r) {
    // Contact shadows add to directional shadows, so asking for them alone declares no auxiliary
    // use.
    const bool auxiliary = r.directionalShadows && r.contactShadows;
    std::vector<EffectResourceUse> lighting = Reads({Resource::SceneView, Resource::DirectionalShadowMapHistory});
    UseIf(lighting, auxiliary, Resource::DirectionalShadowAuxiliaryHistory, kRead);
    graph.Add(MakePass(P::DirectionalShadowLighting, r.directionalShadows, 4, Kind::LightingContributor,
                       std::move(lighting)));
    // The map pass reads the previous results through the history resources and writes the current
    // ones under separate names, so it never reads and writes the same resource.
    std::vector<EffectResourceUse> map = Reads(
        {Resource::ShadowCasters, Resource::DirectionalShadowMapHistory, Resource::DirectionalShadowDepthHistory});
    map.push_back({Resource::DirectionalShadowDepth, kWrite});
    map.push_back({Resource::DirectionalShadowMap, kWrite});
    UseIf(map, auxiliary, Resource::DirectionalShadowAuxiliaryHistory, kRead);
    UseIf(map, auxiliary, Resource::DirectionalShadowAuxiliary, kWrite);
    EffectPass directional = MakePass(P::DirectionalShadowMap, r.directionalShadows, 3, Kind::AuxiliaryOutput, map);
    // Has to be later than the pass's own stage 3, or BuildExtensionPassSchedulePlan would return
    // an invalid plan.
    directional.fallbackStage = 9;
    graph.Add(std::move(directional));
    graph.Add(MakePass(P::PointShadowLighting, r.pointShadows, 4, Kind::LightingContributor,
                       Reads({Resource::SceneView, Resource::PointShadowMapHistory})));
    std::vector<EffectResourceUse> point = Reads({Resource::ShadowCasters, Resource::PointShadowMapHistory});
    point.push_back({Resource::PointShadowMap, kWrite});
    EffectPass pointMap = MakePass(P::PointShadowMap, r.pointShadows, 3, Kind::AuxiliaryOutput, std::move(point));
    pointMap.fallbackStage = 9;
    graph.Add(std::move(pointMap));
}

void AddScenePasses(EffectGraph& graph, const RendererDuomar::PicaAttachmentFeatureRequests& r) {
    // Passes that read a guide name PicaAuxiliaryOutputs as a dependency, so it runs before them.
    // Each request that enables such a pass also enables that one, so the dependency is present
    // whenever it is needed. Grass and the distance field read no guides and leave it out.
    const std::vector<std::string> guides = {std::string(kPassNames[0])};
    std::vector<EffectResourceUse> occlusion =
        Reads({Resource::SceneView, Resource::SceneDepth, Resource::NormalGuide});
    occlusion.push_back({Resource::AmbientOcclusion, kWrite});
    graph.Add(MakePass(P::AmbientOcclusion, r.ambientOcclusion, 5, Kind::Composer, std::move(occlusion), guides));
    std::vector<EffectResourceUse> reflections =
        Reads({Resource::SceneFrame, Resource::SceneView, Resource::DisplaySource, Resource::SceneDepth,
               Resource::NormalGuide, Resource::MaterialGuide});
    reflections.push_back({Resource::Reflections, kWrite});
    graph.Add(MakePass(P::Reflections, r.reflections, 5, Kind::Composer, std::move(reflections), guides));
    std::vector<EffectResourceUse> temporal =
        Reads({Resource::SceneView, Resource::SceneDepth, Resource::MaterialGuide, Resource::RigidMotionGuide});
    temporal.push_back({Resource::MotionVectors, kWrite});
    temporal.push_back({Resource::ReactiveMask, kWrite});
    graph.Add(MakePass(P::TemporalReconstruction, r.motionVectors, 5, Kind::Composer, std::move(temporal), guides));
    std::vector<EffectResourceUse> grass = Reads({Resource::SceneFrame, Resource::SceneView});
    grass.push_back({Resource::ExtensionGeometry, kWrite});
    // Grass runs at stage 6, while the shadow maps may be drawn as late as stage 9, so it samples
    // the histories and not the current maps. Without directional shadows no pass fills these
    // histories, and the reads are left undeclared.
    UseIf(grass, r.directionalShadows, Resource::DirectionalShadowMapHistory, kRead);
    UseIf(grass, r.directionalShadows, Resource::DirectionalShadowDepthHistory, kRead);
    graph.Add(MakePass(P::InteractiveGrass, r.interactiveGrass, 6, Kind::GeometryProvider, std::move(grass)));
    graph.Add(MakePass(P::ToonOutline, r.toonOutlines, 7, Kind::Composer,
                       Reads({Resource::SceneDepth, Resource::OutlineGeometryGuide, Resource::NormalGuide,
                              Resource::RigidMotionGuide}),
                       guides));
    // Needed only when global illumination does not use the screen-space variant. The guides in
    // AuxiliaryOutputs are requested for both variants. As an observer it declares no writes.
    graph.Add(MakePass(P::SceneDistanceField, r.globalIllumination && !r.screenSpaceGlobalIllumination, 5,
                       Kind::Observer, Reads({Resource::SceneFrame, Resource::SceneView})));
}

}  // namespace

std::string_view PicaExtensionPassName(PicaExtensionPass pass) {
    const auto index = static_cast<std::size_t>(pass);
    // The empty view for an out-of-range value is what PicaExtensionPassEnabled relies on to
    // answer false without a lookup.
    return index < kPassNames.size() ? kPassNames[index] : std::string_view();
}

CompiledEffectGraph BuildPicaExtensionGraph(const RendererDuomar::PicaAttachmentFeatureRequests& requests) {
    EffectGraph graph;
    graph.Add(AuxiliaryOutputs(requests));
    AddShadowPasses(graph, requests);
    AddScenePasses(graph, requests);
    // Exports repeat the conditions under which the passes write, so nothing is exported that no
    // enabled pass produces. The auxiliary map needs both directional and contact shadows, as in
    // AddShadowPasses.
    if (requests.directionalShadows) {
        graph.Export(Resource::DirectionalShadowMap);
        graph.Export(Resource::DirectionalShadowDepth);
        if (requests.contactShadows) {
            graph.Export(Resource::DirectionalShadowAuxiliary);
        }
    }
    if (requests.pointShadows) {
        graph.Export(Resource::PointShadowMap);
    }
    if (requests.interactiveGrass) {
        graph.Export(Resource::ExtensionGeometry);
    }
    return graph.Compile();
}

bool PicaExtensionPassEnabled(const CompiledEffectGraph& graph, PicaExtensionPass pass) {
    const std::string_view name = PicaExtensionPassName(pass);
    return !name.empty() && graph.FindPass(name) != nullptr;
}

std::string_view DirectionalShadowPlanStatusName(DirectionalShadowPlanStatus status) {
    // Leaving out a default case lets the compiler warn when an enumerator is added without a
    // name. The text after the switch serves values outside the enum.
    switch (status) {
        case DirectionalShadowPlanStatus::Disabled:
            return "disabled";
        case DirectionalShadowPlanStatus::InvalidCamera:
            return "invalid_camera";
        case DirectionalShadowPlanStatus::InvalidLightDirection:
            return "invalid_light_direction";
        case DirectionalShadowPlanStatus::Ready:
            return "ready";
    }
    return "unknown";
}

Renderer::ExtensionPassSchedulePlan BuildPicaEffectPassSchedulePlan(const CompiledEffectGraph& graph,
                                                                    std::string_view passName,
                                                                    Renderer::ExtensionContractKind kind) {
    const CompiledEffectPass* pass = CompiledPass(graph, passName);
    // A failed graph, an absent pass or one of another kind all give a default plan, which Resolve
    // reports as InvalidPlan. The kind test keeps a caller from scheduling, say, a composer under
    // the contract of a geometry provider.
    if (pass == nullptr || pass->kind != kind) {
        return {};
    }
    // For DirectionalShadowMap this passes stage 3 and fallback 9, so the plan accepts a boundary
    // at either stage.
    return Renderer::BuildExtensionPassSchedulePlan(Renderer::StableExtensionPassId(pass->name), pass->stage,
                                                    pass->fallbackStage);
}

}  // namespace Frelk::Wexor
