/*
 * Decides which display passes run for one input and compiles them into a graph of resource uses.
 * The input is reduced to Conditions, passes are added from those, and for a composition or an
 * already composed display the compiled graph is projected down to a subset.
 * BuildDisplayEffectPlan repeats this while the compile fails or a planned pass is refused,
 * switching off one input setting per round and recording it. PlanDisplayEffectPass edits a
 * finished plan instead. Pass names tie the enum, the graph and the error texts together.
 */
#include "frelk/wexor/effects/DisplayEffectPlan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace Frelk::Wexor {

namespace {

using R = EffectResource;
using P = DisplayEffectPass;

// Indexed by enum value, so the order must match DisplayEffectPass. No name may contain a space,
// because PassNamedBy takes the text after the last space of an error as a pass name.
constexpr std::array<std::string_view, kDisplayEffectPassCount> kPassNames = {
    "Guides",    "AmbientOcclusion", "HiZ",          "Reflections",      "Outline",
    "Composite", "Motion",           "TAA",          "TemporalUpscaler", "NIS",
    "SMAA",      "Scanout",          "WorkingColor", "SceneComposition", "GlobalIllumination",
};

// The colour a composed display already holds: what the scene stages wrote of these is not redone.
constexpr std::array<R, 13> kComposedResources = {
    R::DisplaySource,
    R::AmbientOcclusion,
    R::Reflections,
    R::ReservedImage,
    R::CompositeColor,
    R::TaaColor,
    R::UpscaledColor,
    R::SmaaColor,
    R::PresentationTarget,
    R::ReservedSemantic,
    R::GlobalIlluminationDiffuse,
    R::GlobalIlluminationSpecular,
    R::UpscalerSource,
};

// Shared by the whole process and atomic, so it can be set while another thread builds a plan.
// Null means no hook.
std::atomic<DisplayEffectPlanTestHook> testHook{nullptr};

bool Reads(EffectResourceAccess access) {
    return access == EffectResourceAccess::Read || access == EffectResourceAccess::ReadWrite;
}
bool Writes(EffectResourceAccess access) {
    return access == EffectResourceAccess::Write || access == EffectResourceAccess::ReadWrite;
}
bool WritesResource(const CompiledEffectPass& pass, R resource) {
    return std::any_of(pass.uses.begin(), pass.uses.end(), [resource](const EffectResourceUse& use) {
        return use.resource == resource && Writes(use.access);
    });
}
bool Contains(std::span<const R> resources, R resource) {
    return std::find(resources.begin(), resources.end(), resource) != resources.end();
}

// The declaration of one display pass: name, stage, kind, whether it runs, and its dependencies and uses
// added in order.
class PassBuilder {
public:
    PassBuilder(P pass, Renderer::ExtensionStage stage, bool enabled, EffectPassKind kind = EffectPassKind::Composer) {
        pass_.name = std::string(DisplayEffectPassName(pass));
        pass_.stage = stage;
        pass_.enabled = enabled;
        pass_.kind = kind;
    }
    // With when false the call adds nothing, so conditional entries fit in one chain. Callers also
    // name passes that are disabled for this input, as Composite does with Outline.
    PassBuilder& After(P dependency, bool when = true) {
        if (when) {
            pass_.dependencies.emplace_back(DisplayEffectPassName(dependency));
        }
        return *this;
    }
    PassBuilder& Read(R resource, bool when = true) {
        if (when) {
            pass_.uses.push_back({resource, EffectResourceAccess::Read});
        }
        return *this;
    }
    PassBuilder& Write(R resource, bool when = true) {
        if (when) {
            pass_.uses.push_back({resource, EffectResourceAccess::Write});
        }
        return *this;
    }
    bool Writes() const {
        return std::any_of(pass_.uses.begin(), pass_.uses.end(),
                           [](const EffectResourceUse& use) { return use.access != EffectResourceAccess::Read; });
    }
    // Moves the pass out, so the builder must not be used afterwards.
    EffectPass Take() { return std::move(pass_); }

private:
    EffectPass pass_;
};

// The conditions the fifteen passes are planned by, derived once from the input.
struct Conditions {
    bool scene, ao, outline, depthScene, guided, screenReflections, sssr, gi, ssgi, aoMotion, aoOutline;
    bool giSpecularWanted, giSpecular, reflections, allowed, taa, smaa, fsr, dlss, nis, temporal;
    bool useUpscalerSource, motion, anyGuide, composite, working, hiz;
    R source, compositeInput, color, final;

    // Later members are computed from earlier ones, so the order of these assignments matters: a
    // member used above its own line would be read uninitialised.
    explicit Conditions(const DisplayEffectPlanInput& in) {
        // The effect flags below all rest on this one, directly or through others, so clearing
        // nativeScene is enough to switch every effect off. Withdraw relies on that.
        scene = in.nativeScene && in.compositionPurpose == 0;
        ao = scene && in.ambientOcclusionMode != 0 && in.sceneDepth;
        outline = scene && in.toon && in.toonOutline;
        depthScene = scene && in.sceneDepth;
        guided = depthScene && in.sceneGuides;
        screenReflections = depthScene && in.reflectionMode != 0;
        sssr = depthScene && in.reflectionMode == 2;
        gi = guided && in.globalIlluminationAvailable;
        ssgi = gi && in.screenSpaceGlobalIllumination;
        aoMotion = guided && ao && in.ambientOcclusionUsesMotion;
        aoOutline = ao && in.ambientOcclusionUsesOutlineGuide;
        giSpecularWanted = gi && !ssgi && in.globalIlluminationSpecular;
        // In reflection mode 2 the specular result is wanted but not used: GlobalIllumination then
        // declares no specular write and Reflections no read of it. Modes 0 and 1 use it.
        giSpecular = giSpecularWanted && (!screenReflections || in.reflectionMode == 1);
        reflections = screenReflections || giSpecularWanted;
        // A scene composition gets TAA or SMAA only with compositionEffects set, and it never gets
        // an upscaler, as the next conditions show.
        allowed = !in.sceneComposition || in.compositionEffects;
        taa = guided && allowed && (in.antiAliasingMode == 4 || in.forceTaa);
        smaa = scene && allowed && in.antiAliasingMode == 2 && in.smaaAvailable;
        const bool upscaling = scene && !in.sceneComposition && in.antiAliasingMode == 5 && in.upscalerAvailable;
        // The three upscaler flags test different provider values, so at most one of them is true.
        // The two temporal ones also need the scene guides, which NIS does not.
        fsr = upscaling && guided && in.upscalerProvider == 1;
        dlss = upscaling && guided && in.upscalerProvider == 3;
        nis = upscaling && in.upscalerProvider == 0;
        temporal = fsr || dlss;
        useUpscalerSource =
            in.nativeScene && in.upscalerSourceBound && in.displayComposed && !in.sceneComposition && (nis || temporal);
        source = useUpscalerSource ? R::UpscalerSource : R::DisplaySource;
        motion = guided && (taa || temporal || gi || aoMotion || sssr || (!in.sceneComposition && in.forceMotion));
        anyGuide = ao || outline || gi || reflections;
        // Occlusion, outline or reflections alone need no composite on a plain display, because
        // Scanout reads them itself. Add SMAA, which reads a finished colour, and the composite
        // becomes necessary.
        composite = anyGuide && (taa || temporal || smaa || nis || in.sceneComposition || gi);
        // TAA with no guide effect shows the second case: composite is false, so working is true
        // and color becomes LinearSceneColor, which TAA reads directly.
        working = sssr || ((taa || temporal) && !composite);
        compositeInput = working ? R::LinearSceneColor : source;
        color = composite ? R::CompositeColor : compositeInput;
        hiz = screenReflections || fsr;
        // Several of these can be on at once, for example SMAA together with a forced TAA. SMAA is
        // then taken first, next the upscaled colour, next TAA.
        final = smaa ? R::SmaaColor : (nis || temporal) ? R::UpscaledColor : taa ? R::TaaColor : color;
    }
};

// The reads SceneComposition and Scanout share: the final colour, and what the composite did not compose.
void AddFinalReads(PassBuilder& pass, const Conditions& c, const DisplayEffectPlanInput& in) {
    pass.Read(c.final);
    if (c.composite) {
        return;
    }
    pass.Read(R::AmbientOcclusion, c.ao).Read(R::AmbientGuide, c.ao);
    pass.Read(R::Reflections, c.reflections).Read(R::MaterialGuide, c.reflections);
    // The outline branch already reads the depth and normal guide, so the diagnostic view adds its
    // two reads only when there is no outline. This keeps the uses free of duplicates.
    if (c.outline) {
        pass.Read(R::SceneDepth).Read(R::NormalGuide).Read(R::OutlineGeometryGuide).Read(R::RigidMotionGuide);
        pass.Read(R::FogGuide);
    } else if (in.guideDiagnosticView && c.ao) {
        pass.Read(R::SceneDepth).Read(R::NormalGuide);
    }
}

EffectPass ReflectionsPass(const Conditions& c) {
    PassBuilder pass(P::Reflections, 5, c.reflections);
    // Screen reflections need the depth pyramid, and mode 2 also needs motion and the linear
    // colour. The other branch takes its reflections from the global illumination specular alone.
    // It also fills in the pass when reflections are off, where the enabled flag keeps it out.
    if (c.screenReflections) {
        pass.After(P::Guides).After(P::HiZ).After(P::WorkingColor, c.sssr).After(P::Motion, c.sssr);
        pass.After(P::GlobalIllumination, c.giSpecular);
        pass.Read(R::SceneFrame, c.sssr).Read(R::SceneView).Read(c.sssr ? R::LinearSceneColor : R::DisplaySource);
        pass.Read(R::SceneDepth, c.sssr).Read(R::NormalGuide).Read(R::MaterialGuide).Read(R::HiZPyramid);
        pass.Read(R::MotionVectors, c.sssr).Read(R::GlobalIlluminationSpecular, c.giSpecular);
    } else {
        pass.After(P::Guides).After(P::GlobalIllumination);
        pass.Read(R::SceneView).Read(R::NormalGuide).Read(R::MaterialGuide).Read(R::GlobalIlluminationSpecular);
    }
    return pass.Write(R::Reflections).Take();
}

// The two reads of the display and its scene-before-UI image an upscaler that re-lays the UI makes.
void AddUpscalerSourceReads(PassBuilder& pass, const Conditions& c) {
    // The callers have already read c.color. When NIS runs without a composite or a working
    // colour, that is UpscalerSource itself, and a second read of it would be a duplicate.
    if (c.useUpscalerSource) {
        pass.Read(R::DisplaySource).Read(R::UpscalerSource, c.color != R::UpscalerSource);
    }
}

void AddScenePasses(EffectGraph& graph, const Conditions& c) {
    PassBuilder guides(P::Guides, 4, true, EffectPassKind::AuxiliaryOutput);
    // Each write condition must cover the passes that read the guide. MaterialGuide, for example,
    // is written for reflections and motion, which also covers global illumination because gi
    // implies motion. A new reader of a guide may need its condition widened here.
    guides.Write(R::NormalGuide, c.anyGuide).Write(R::MaterialGuide, c.reflections || c.motion);
    guides.Write(R::RigidMotionGuide, c.motion || c.outline).Write(R::AmbientGuide, c.ao).Write(R::FogGuide, c.outline);
    guides.Write(R::OutlineGeometryGuide, c.outline || c.aoOutline || c.ssgi).Write(R::DiffuseAlbedoGuide, c.gi);
    EffectPass guidesPass = guides.Take();
    // The builder was given true as a placeholder; the pass really runs only if some guide is
    // written. Occlusion alone yields NormalGuide and AmbientGuide, so it is enabled.
    guidesPass.enabled = !guidesPass.uses.empty();
    graph.Add(std::move(guidesPass));

    graph.Add(PassBuilder(P::WorkingColor, 5, c.working).Read(c.source).Write(R::LinearSceneColor).Take());
    graph.Add(PassBuilder(P::AmbientOcclusion, 5, c.ao)
                  .After(P::Guides)
                  .After(P::Motion, c.aoMotion)
                  .Read(R::SceneView)
                  .Read(R::SceneDepth)
                  .Read(R::NormalGuide)
                  .Read(R::MotionVectors, c.aoMotion)
                  .Read(R::OutlineGeometryGuide, c.aoOutline)
                  .Write(R::AmbientOcclusion)
                  .Take());
    graph.Add(PassBuilder(P::HiZ, 5, c.hiz).Read(R::SceneDepth).Write(R::HiZPyramid).Take());
    graph.Add(PassBuilder(P::Motion, 5, c.motion)
                  .After(P::Guides)
                  .Read(R::SceneView)
                  .Read(R::SceneDepth)
                  .Read(R::MaterialGuide)
                  .Read(R::RigidMotionGuide)
                  .Write(R::MotionVectors)
                  .Write(R::ReactiveMask)
                  .Take());
    graph.Add(ReflectionsPass(c));
    PassBuilder gi(P::GlobalIllumination, 5, c.gi);
    // The motion condition is true whenever gi is, so the Motion dependency and the MotionVectors
    // read further down have a planned writer.
    gi.After(P::Guides).After(P::Motion).Read(R::SceneView).Read(R::DiffuseAlbedoGuide).Read(R::SceneDepth);
    if (c.ssgi) {
        gi.Read(R::OutlineGeometryGuide).Read(R::NormalGuide);
    } else {
        gi.Read(R::NormalGuide).Read(R::MaterialGuide);
    }
    gi.Read(R::MotionVectors).Write(R::GlobalIlluminationDiffuse).Write(R::GlobalIlluminationSpecular, c.giSpecular);
    graph.Add(gi.Take());
    // This pass declares reads but no write, so no resource links it to later passes. In this
    // graph the After(P::Outline) calls of the composite and the final passes state that order.
    graph.Add(PassBuilder(P::Outline, 7, c.outline)
                  .After(P::Guides)
                  .Read(R::SceneDepth)
                  .Read(R::OutlineGeometryGuide)
                  .Read(R::NormalGuide)
                  .Read(R::RigidMotionGuide)
                  .Read(R::FogGuide)
                  .Take());
}

void AddCompositionPasses(EffectGraph& graph, const Conditions& c, const DisplayEffectPlanInput& in) {
    PassBuilder composite(P::Composite, 7, c.composite);
    composite.After(P::AmbientOcclusion).After(P::Reflections).After(P::Outline).After(P::WorkingColor);
    composite.After(P::GlobalIllumination).Read(c.compositeInput).Read(R::AmbientOcclusion, c.ao);
    composite.Read(R::Reflections, c.reflections).Read(R::MaterialGuide, c.reflections);
    composite.Read(R::GlobalIlluminationDiffuse, c.gi).Read(R::DiffuseAlbedoGuide, c.gi);
    composite.Read(R::SceneDepth, c.outline).Read(R::NormalGuide, c.outline).Read(R::OutlineGeometryGuide, c.outline);
    composite.Read(R::RigidMotionGuide, c.outline).Read(R::FogGuide, c.outline);
    graph.Add(composite.Write(R::CompositeColor).Take());

    graph.Add(PassBuilder(P::TAA, 7, c.taa)
                  .After(P::Composite)
                  .After(P::Motion)
                  .After(P::WorkingColor)
                  .Read(c.color)
                  .Read(R::SceneDepth)
                  .Read(R::MotionVectors)
                  .Write(R::TaaColor)
                  .Take());
    PassBuilder upscaler(P::TemporalUpscaler, 9, c.temporal);
    upscaler.After(P::Composite).After(P::Motion).After(P::HiZ).After(P::WorkingColor);
    // The hiz condition is true whenever fsr is, so the pyramid read here has a writer. The other
    // temporal provider reads the scene depth directly.
    upscaler.Read(R::SceneView).Read(c.color).Read(c.fsr ? R::HiZPyramid : R::SceneDepth);
    upscaler.Read(R::MotionVectors).Read(R::ReactiveMask);
    AddUpscalerSourceReads(upscaler, c);
    graph.Add(upscaler.Write(R::UpscaledColor).Take());
    PassBuilder nis(P::NIS, 9, c.nis);
    nis.After(P::Composite).Read(c.color);
    AddUpscalerSourceReads(nis, c);
    // NIS and TemporalUpscaler both write UpscaledColor. That does not clash because they need
    // different provider values and are never enabled together.
    graph.Add(nis.Write(R::UpscaledColor).Take());
    graph.Add(PassBuilder(P::SMAA, 7, c.smaa).After(P::Composite).Read(c.color).Write(R::SmaaColor).Take());

    PassBuilder composition(P::SceneComposition, 7, in.sceneComposition);
    // The upscalers are absent from this list because they are not planned for a scene
    // composition; the Scanout list further down includes them.
    for (const P dependency :
         {P::AmbientOcclusion, P::Reflections, P::Outline, P::Composite, P::TAA, P::SMAA, P::WorkingColor}) {
        composition.After(dependency);
    }
    AddFinalReads(composition, c, in);
    graph.Add(composition.Write(R::ComposedScene).Take());
    // Scanout and SceneComposition take opposite values of one flag, so exactly one of them is
    // enabled and ends the graph.
    PassBuilder scanout(P::Scanout, 10, !in.sceneComposition);
    for (const P dependency : {P::AmbientOcclusion, P::Reflections, P::Outline, P::Composite, P::TAA,
                               P::TemporalUpscaler, P::NIS, P::SMAA, P::WorkingColor}) {
        scanout.After(dependency);
    }
    AddFinalReads(scanout, c, in);
    graph.Add(scanout.Write(R::PresentationTarget).Take());
}

// Re-plans a compiled display (or composition) graph for a display that already holds its composed scene,
// or for the scene half of a composition.
void Project(DisplayEffectPlan& plan, const Conditions& c, const DisplayEffectPlanInput& in) {
    const bool composed = in.displayComposed && in.nativeScene;
    std::vector<R> suppressed;
    R replacement = c.source;
    if (composed) {
        for (const CompiledEffectPass& pass : plan.graph.passes) {
            for (const EffectResourceUse& use : pass.uses) {
                // Only resources this plan would write by stage 7 are suppressed. With SMAA on a
                // composed display, SmaaColor lands in the list, so the SMAA pass is dropped and
                // Scanout's read of it turns to the replacement. Guides and motion vectors are not
                // in kComposedResources and can still be produced.
                if (pass.stage <= 7 && Writes(use.access) && Contains(kComposedResources, use.resource) &&
                    !Contains(suppressed, use.resource)) {
                    suppressed.push_back(use.resource);
                }
            }
        }
        // Finds out whether the pass that writes the final input colour worked from linear colour,
        // as the composite does in reflection mode 2. Its readers are then pointed at
        // LinearSceneColor, and WorkingColor survives the projection to write it because that
        // resource is not suppressed.
        const auto colorFromLinear = [&](const CompiledEffectPass& pass) {
            return WritesResource(pass, c.color) && pass.ReadsResource(R::LinearSceneColor);
        };
        if (std::any_of(plan.graph.passes.begin(), plan.graph.passes.end(), colorFromLinear)) {
            replacement = R::LinearSceneColor;
        }
    }
    const DisplayEffectDomain domain =
        in.sceneComposition ? DisplayEffectDomain::Scene : DisplayEffectDomain::Presentation;
    EffectGraph projected;
    // The projection returns copies of the passes, so plan.graph can be replaced by its own
    // projection below.
    for (EffectPass& pass : ProjectDisplayEffectPasses(plan.graph, domain, suppressed, replacement)) {
        projected.Add(std::move(pass));
    }
    if (in.sceneComposition) {
        projected.Export(R::ComposedScene);
    }
    plan.graph = projected.Compile();
    // Replaces the value PlanOnce set before projecting. A composition built from scratch outputs
    // its last colour; a display that already holds its scene outputs DisplaySource.
    plan.outputResource = in.sceneComposition && !composed ? c.final : R::DisplaySource;
}

// Restates the plan as flat flags. It must run after any projection, since FindPass searches
// plan.graph and a pass that was projected away should not be found.
void FillCompatibilityBytes(DisplayEffectPlan& plan, const DisplayEffectPlanInput& in) {
    plan.ambientOcclusion = plan.Enabled(P::AmbientOcclusion);
    plan.outline = plan.Enabled(P::Outline);
    plan.reflections = plan.Enabled(P::Reflections);
    plan.globalIllumination = plan.Enabled(P::GlobalIllumination);
    // With mode 0 the Reflections pass is planned only because global illumination specular is
    // wanted, so this pair of tests identifies that case.
    plan.globalIlluminationReflections = plan.reflections && plan.reflectionMode == 0;
    plan.hiZReflectionsWithGlobalIllumination = plan.globalIllumination && plan.reflectionMode == 1 &&
                                                plan.reflections && in.globalIlluminationSpecular &&
                                                !in.screenSpaceGlobalIllumination;
    plan.fidelityFxReflections = plan.reflections && plan.reflectionMode == 2;
    // Taken from the input and not from the graph, so it can be true even when no planned pass
    // reads a guide.
    plan.sceneGuidesUsable = in.nativeScene && in.sceneDepth && in.sceneGuides && in.compositionPurpose == 0;
    plan.taa = plan.Enabled(P::TAA);
    plan.smaa = plan.Enabled(P::SMAA);
    plan.nis = plan.Enabled(P::NIS);
    plan.temporalUpscaler = plan.Enabled(P::TemporalUpscaler);
    plan.fsrUpscaler = plan.temporalUpscaler && plan.upscalerProvider == 1;
    plan.dlssUpscaler = plan.temporalUpscaler && plan.upscalerProvider == 3;
    const CompiledEffectPass* upscaler = plan.FindPass(P::TemporalUpscaler);
    if (upscaler == nullptr) {
        upscaler = plan.FindPass(P::NIS);
    }
    plan.upscalerReadsSource = upscaler != nullptr && upscaler->ReadsResource(R::UpscalerSource);
    plan.motion = plan.Enabled(P::Motion);
    plan.usesGuideOutputs = plan.graph.guideOutputs != 0;
}

// The plan of one input, without the fallback.
DisplayEffectPlan PlanOnce(const DisplayEffectPlanInput& input) {
    DisplayEffectPlan plan;
    plan.reflectionMode = input.reflectionMode;
    plan.upscalerProvider = input.upscalerProvider;
    EffectGraph graph;
    // The last fallback: a lone Scanout that copies the display, with no Conditions evaluated. No
    // effect setting can influence this graph.
    if (input.passThrough) {
        graph.Add(PassBuilder(P::Scanout, 10, true).Read(R::DisplaySource).Write(R::PresentationTarget).Take());
        plan.graph = graph.Compile();
    } else {
        const Conditions conditions(input);
        AddScenePasses(graph, conditions);
        AddCompositionPasses(graph, conditions, input);
        plan.outputResource = conditions.color;
        plan.graph = graph.Compile();
        // A graph that failed to compile is not projected, so its error text stays in the plan for
        // FindDropCause to read.
        if (plan.graph.error.empty() && (input.sceneComposition || (input.displayComposed && input.nativeScene))) {
            Project(plan, conditions, input);
        }
    }
    FillCompatibilityBytes(plan, input);
    // This is the input after any withdrawals, not necessarily the one the caller gave.
    // FindDropCause uses it to choose the fallback pass.
    plan.plannedInput = input;
    return plan;
}

// One input byte that asks for a pass: whether it does for this input, and how it is switched off.
struct Asker {
    // The Conditions must be derived from the same input, since some askers combine both. Plain
    // function pointers let the tables below be constexpr.
    bool (*asks)(const Conditions& c, const DisplayEffectPlanInput& in);
    // Must make asks return false for the changed input. Otherwise Withdraw would pick the same
    // asker again and use up the limited rounds.
    void (*withdraw)(DisplayEffectPlanInput& in);
    const char* setting;
};

constexpr const char* kAntiAliasingMode = "Graphics.AA.Mode";
constexpr const char* kReflectionMode = "Graphics.Effects.Reflections.Mode";
constexpr const char* kGlobalIlluminationMode = "Graphics.Effects.GlobalIllumination.Mode";
// What the last resort switches off when no setting asked for the failing pass.
constexpr const char* kEverySceneEffect = "every scene effect";

constexpr Asker kForcedTaa{[](const Conditions& c, const DisplayEffectPlanInput& in) { return c.taa && in.forceTaa; },
                           [](DisplayEffectPlanInput& in) { in.forceTaa = false; }, "WEXOR_GRAPHICS_TAA"};
// TAA can be asked for by this mode and by the forced flag together. Each round withdraws one
// asker, so removing a refused TAA then takes two rounds.
constexpr Asker kTaaMode{
    [](const Conditions& c, const DisplayEffectPlanInput& in) { return c.taa && in.antiAliasingMode == 4; },
    [](DisplayEffectPlanInput& in) { in.antiAliasingMode = 0; }, kAntiAliasingMode};
constexpr Asker kSmaaMode{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.smaa; },
                          [](DisplayEffectPlanInput& in) { in.antiAliasingMode = 0; }, kAntiAliasingMode};
constexpr Asker kNisMode{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.nis; },
                         [](DisplayEffectPlanInput& in) { in.antiAliasingMode = 0; }, kAntiAliasingMode};
constexpr Asker kTemporalUpscalerMode{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.temporal; },
                                      [](DisplayEffectPlanInput& in) { in.antiAliasingMode = 0; }, kAntiAliasingMode};
// Used for HiZ in place of kTemporalUpscalerMode, because only this provider reads the pyramid.
// Switching off the other one would not remove the HiZ pass.
constexpr Asker kFsrMode{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.fsr; },
                         [](DisplayEffectPlanInput& in) { in.antiAliasingMode = 0; }, kAntiAliasingMode};
constexpr Asker kForcedMotion{[](const Conditions& c, const DisplayEffectPlanInput& in) {
                                  return c.motion && in.forceMotion && !in.sceneComposition;
                              },
                              [](DisplayEffectPlanInput& in) { in.forceMotion = false; }, "WEXOR_GRAPHICS_MOTION"};
constexpr Asker kAmbientOcclusion{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.ao; },
                                  [](DisplayEffectPlanInput& in) { in.ambientOcclusionMode = 0; },
                                  "Graphics.Effects.AO.Mode"};
// Drops just the motion input of the occlusion. The occlusion pass itself stays planned, without
// its Motion dependency and MotionVectors read.
constexpr Asker kAmbientOcclusionMotion{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.aoMotion; },
                                        [](DisplayEffectPlanInput& in) { in.ambientOcclusionUsesMotion = false; },
                                        "Graphics.Effects.AO.Mxao.Temporal"};
constexpr Asker kScreenReflections{
    [](const Conditions& c, const DisplayEffectPlanInput&) { return c.screenReflections; },
    [](DisplayEffectPlanInput& in) { in.reflectionMode = 0; }, kReflectionMode};
constexpr Asker kTracedReflections{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.sssr; },
                                   [](DisplayEffectPlanInput& in) { in.reflectionMode = 0; }, kReflectionMode};
// Clears the availability flag because that is the input gi tests, while the name reported is that
// of the mode setting.
constexpr Asker kGlobalIllumination{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.gi; },
                                    [](DisplayEffectPlanInput& in) { in.globalIlluminationAvailable = false; },
                                    kGlobalIlluminationMode};
// Tests giSpecularWanted and not giSpecular, because the wanted flag is what keeps the Reflections
// condition true once screen reflections are gone.
constexpr Asker kGlobalIlluminationSpecular{
    [](const Conditions& c, const DisplayEffectPlanInput&) { return c.giSpecularWanted; },
    [](DisplayEffectPlanInput& in) { in.globalIlluminationSpecular = false; },
    "Graphics.Effects.GlobalIllumination.Specular"};
constexpr Asker kOutline{[](const Conditions& c, const DisplayEffectPlanInput&) { return c.outline; },
                         [](DisplayEffectPlanInput& in) { in.toonOutline = false; },
                         "Graphics.Effects.Toon.OutlineEnabled"};

// In these tables the order is the priority: Withdraw switches off the first asker that holds and
// leaves the others for later rounds.
constexpr Asker kTaaAskers[] = {kForcedTaa, kTaaMode};
constexpr Asker kAmbientOcclusionAskers[] = {kAmbientOcclusion};
constexpr Asker kHiZAskers[] = {kScreenReflections, kFsrMode};
// Suppose Reflections is refused in mode 1 with global illumination specular on. The first round
// sets the mode to 0, but the specular still wants the pass, so a second round clears that flag
// too.
constexpr Asker kReflectionAskers[] = {kScreenReflections, kGlobalIlluminationSpecular};
constexpr Asker kOutlineAskers[] = {kOutline};
// The composite is asked for by what reads it (the anti-aliasing and upscaling, global illumination), and
// in a copy composition by what it composes.
constexpr Asker kCompositeAskers[] = {kSmaaMode,
                                      kForcedTaa,
                                      kTaaMode,
                                      kNisMode,
                                      kTemporalUpscalerMode,
                                      kGlobalIllumination,
                                      kAmbientOcclusion,
                                      kScreenReflections,
                                      kGlobalIlluminationSpecular,
                                      kOutline};
// Covers each term of the motion condition. A term added there needs an asker here, or a refused
// Motion pass could fall through to dropping every scene effect.
constexpr Asker kMotionAskers[] = {kForcedMotion,         kForcedTaa,          kTaaMode,
                                   kTemporalUpscalerMode, kGlobalIllumination, kAmbientOcclusionMotion,
                                   kTracedReflections};
constexpr Asker kTemporalUpscalerAskers[] = {kTemporalUpscalerMode};
constexpr Asker kNisAskers[] = {kNisMode};
constexpr Asker kSmaaAskers[] = {kSmaaMode};
// Follows the working condition: mode 2 reflections, TAA from either source and the temporal
// upscalers.
constexpr Asker kWorkingColorAskers[] = {kTracedReflections, kForcedTaa, kTaaMode, kTemporalUpscalerMode};
constexpr Asker kGlobalIlluminationAskers[] = {kGlobalIllumination};

std::span<const Asker> AskersOf(P pass) {
    switch (pass) {
        case P::AmbientOcclusion:
            return kAmbientOcclusionAskers;
        case P::HiZ:
            return kHiZAskers;
        case P::Reflections:
            return kReflectionAskers;
        case P::Outline:
            return kOutlineAskers;
        case P::Composite:
            return kCompositeAskers;
        case P::Motion:
            return kMotionAskers;
        case P::TAA:
            return kTaaAskers;
        case P::TemporalUpscaler:
            return kTemporalUpscalerAskers;
        case P::NIS:
            return kNisAskers;
        case P::SMAA:
            return kSmaaAskers;
        case P::WorkingColor:
            return kWorkingColorAskers;
        case P::GlobalIllumination:
            return kGlobalIlluminationAskers;
        default:  // the guides, the scanout and the composition are planned whatever is set
            return {};
    }
}

// The nine bytes an asker switches off, the native scene, the pass-through, and the round that finds
// nothing left to drop.
constexpr std::size_t kDropRounds = 12;

// Switches off the first byte that asks for the pass; without one, the native scene's effects, and after
// them everything but the plain scanout. Returns the setting switched off.
std::string Withdraw(DisplayEffectPlanInput& input, P pass) {
    // Computed afresh from the input as earlier rounds left it, so an asker that was already
    // withdrawn no longer holds.
    const Conditions conditions(input);
    for (const Asker& asker : AskersOf(pass)) {
        if (asker.asks(conditions, input)) {
            asker.withdraw(input);
            return asker.setting;
        }
    }
    // Clearing nativeScene turns off every effect condition but still plans through the normal
    // path. Only if that is already cleared, and a cause remains, does the pass-through replace
    // the whole graph.
    if (input.nativeScene && !input.passThrough) {
        input.nativeScene = false;
    } else {
        input.passThrough = true;
    }
    return kEverySceneEffect;
}

std::optional<P> PassNamed(std::string_view name) {
    for (std::uint32_t value = 0; value < kDisplayEffectPassCount; ++value) {
        if (kPassNames[value] == name) {
            return static_cast<P>(value);
        }
    }
    return std::nullopt;
}

// The compiler's messages end in the pass (or the dependent pass) they are about.
std::optional<P> PassNamedBy(std::string_view error) {
    // An error ending in " Motion" gives P::Motion. Text without a space is tried whole, and an
    // unknown last word gives nothing, so the caller uses its fallback pass.
    const std::size_t space = error.find_last_of(' ');
    return PassNamed(space == std::string_view::npos ? error : error.substr(space + 1));
}

// Why the plan cannot be shown as it is: the graph's compile error (about the pass it names, else the
// final pass), or the last planned pass that cannot run (the readers before what they read, so the
// setting that asked for the whole chain is the one named). None when the plan can be shown.
std::optional<DroppedDisplayEffectPass> FindDropCause(const DisplayEffectPlan& plan,
                                                      const DisplayEffectPassAvailability& availability) {
    // A compile error is handled before availability, since the passes of a failed graph say
    // nothing reliable about what would run. The setting stays empty here and is filled in from
    // Withdraw's result.
    if (!plan.graph.error.empty()) {
        const P fallback = plan.plannedInput.sceneComposition ? P::SceneComposition : P::Scanout;
        return DroppedDisplayEffectPass{PassNamedBy(plan.graph.error).value_or(fallback), {}, plan.graph.error};
    }
    // With SMAA and Composite both refused, the reverse walk meets SMAA first. If only SMAA needed
    // the composite, switching SMAA off removes both passes and costs one setting.
    for (auto compiled = plan.graph.passes.rbegin(); compiled != plan.graph.passes.rend(); ++compiled) {
        const std::optional<P> pass = PassNamed(compiled->name);
        if (!pass.has_value()) {
            continue;
        }
        if (const std::string* refusal = availability.Refusal(*pass)) {
            return DroppedDisplayEffectPass{*pass, {}, *refusal};
        }
    }
    return std::nullopt;
}

}  // namespace

// An out-of-range value gives an empty view, which callers test for. Valid names point at static
// text and never expire.
std::string_view DisplayEffectPassName(DisplayEffectPass pass) {
    const auto index = static_cast<std::size_t>(pass);
    return index < kPassNames.size() ? kPassNames[index] : std::string_view{};
}

const CompiledEffectPass* DisplayEffectPlan::FindPass(DisplayEffectPass pass) const {
    const std::string_view name = DisplayEffectPassName(pass);
    return name.empty() ? nullptr : graph.FindPass(name);
}

// The span points into this plan's graph, so it must not be kept across a change to that graph,
// such as a call to PlanDisplayEffectPass. An unplanned pass gives an empty span.
std::span<const EffectResourceUse> DisplayEffectPlan::Bindings(DisplayEffectPass pass) const {
    const CompiledEffectPass* compiled = FindPass(pass);
    return compiled == nullptr ? std::span<const EffectResourceUse>{}
                               : std::span<const EffectResourceUse>(compiled->uses);
}

// Cuts a compiled graph down to one domain plus the earlier passes it still needs. A backward walk
// chooses the passes and redirects suppressed reads to the replacement; a forward walk then
// rebuilds the dependencies. A graph with an error yields no passes.
std::vector<EffectPass> ProjectDisplayEffectPasses(const CompiledEffectGraph& graph, DisplayEffectDomain domain,
                                                   std::span<const EffectResource> suppressed,
                                                   EffectResource replacement) {
    std::vector<EffectPass> survivors;
    if (!graph.error.empty()) {
        return survivors;
    }
    std::vector<R> needed;
    // Going backwards, the needs of the readers are known before their writers are reached. For a
    // presentation with a temporal upscaler at stage 9, its MotionVectors read keeps Motion at
    // stage 5, and Motion's guide reads in turn keep Guides.
    for (auto compiled = graph.passes.rbegin(); compiled != graph.passes.rend(); ++compiled) {
        // Stages up to 7 make up the scene half and stages from 9 the presentation half.
        const bool inside = domain == DisplayEffectDomain::Scene ? compiled->stage <= 7 : compiled->stage >= 9;
        const auto writesSuppressed = [&](const EffectResourceUse& use) {
            return Writes(use.access) && Contains(suppressed, use.resource);
        };
        const auto writesNeeded = [&](const EffectResourceUse& use) {
            return Writes(use.access) && Contains(needed, use.resource);
        };
        // Suppression outranks both domain and need: one suppressed write drops the whole pass,
        // including anything else it writes.
        if (std::any_of(compiled->uses.begin(), compiled->uses.end(), writesSuppressed)) {
            continue;
        }
        // A pass without uses writes nothing, so outside the domain it never survives.
        if (!inside && std::none_of(compiled->uses.begin(), compiled->uses.end(), writesNeeded)) {
            continue;
        }
        // Dependencies are deliberately left out of the copy, since they may name passes that are
        // dropped. They are worked out again below.
        EffectPass pass;
        pass.name = compiled->name;
        pass.stage = compiled->stage;
        pass.kind = compiled->kind;
        for (EffectResourceUse use : compiled->uses) {
            // A pass that writes a suppressed resource was skipped above, so what is redirected
            // here is a plain read. The redirected resource is also the one entered in needed.
            if (Reads(use.access) && Contains(suppressed, use.resource)) {
                use.resource = replacement;
            }
            // Redirecting can make uses equal. A Scanout that read both AmbientOcclusion and
            // Reflections ends up with two reads of the replacement, and only the first is kept.
            if (std::find(pass.uses.begin(), pass.uses.end(), use) != pass.uses.end()) {
                continue;
            }
            pass.uses.push_back(use);
            if (Reads(use.access) && !Contains(needed, use.resource)) {
                needed.push_back(use.resource);
            }
        }
        survivors.push_back(std::move(pass));
    }
    std::reverse(survivors.begin(), survivors.end());
    // Holds pointers to names inside survivors, so that vector must not grow or be reordered from
    // here on. The extra last slot catches resource values beyond the known range.
    std::array<const std::string*, kEffectResourceCount + 1> lastWriter{};
    for (EffectPass& pass : survivors) {
        for (const EffectResourceUse& use : pass.uses) {
            // Reads are resolved before this pass's own writes are noted. A pass that reads and
            // writes one resource therefore depends on the previous writer and not on itself.
            const std::string* writer =
                lastWriter[std::min<std::size_t>(static_cast<std::size_t>(use.resource), kEffectResourceCount)];
            if (Reads(use.access) && writer != nullptr && *writer != pass.name &&
                std::find(pass.dependencies.begin(), pass.dependencies.end(), *writer) == pass.dependencies.end()) {
                pass.dependencies.push_back(*writer);
            }
        }
        for (const EffectResourceUse& use : pass.uses) {
            if (Writes(use.access)) {
                lastWriter[std::min<std::size_t>(static_cast<std::size_t>(use.resource), kEffectResourceCount)] =
                    &pass.name;
            }
        }
    }
    return survivors;
}

DisplayEffectPlan BuildDisplayEffectPlan(const DisplayEffectPlanInput& input,
                                         const DisplayEffectPassAvailability& availability) {
    // The rounds change this copy only, so the test hook can still be given the caller's original
    // input.
    DisplayEffectPlanInput planned = input;
    DisplayEffectPlan plan = PlanOnce(planned);
    std::vector<DroppedDisplayEffectPass> dropped;
    // Each round switches one input byte off, or at last the native scene, then the pass-through: the
    // rounds end, with a plan whose passes all compile and can run.
    for (std::size_t round = 0; round < kDropRounds; ++round) {
        // Take a refused TemporalUpscaler: the cause names it, Withdraw sets the anti-aliasing
        // mode to 0, and the new plan no longer contains it. The next round then finds no cause
        // and the loop stops, or goes on to the next refused pass.
        std::optional<DroppedDisplayEffectPass> cause = FindDropCause(plan, availability);
        if (!cause.has_value()) {
            break;
        }
        cause->setting = Withdraw(planned, cause->pass);
        dropped.push_back(std::move(*cause));
        plan = PlanOnce(planned);
    }
    // Stored only after the loop, because each replan returns a fresh plan whose own list is
    // empty.
    plan.dropped = std::move(dropped);
    // The hook is loaded once into a local, so resetting it from another thread between the test
    // and the call cannot lead to a call through null.
    if (const DisplayEffectPlanTestHook hook = testHook.load()) {
        hook(plan, input);
    }
    return plan;
}

// Refusals of these three passes are ignored, because no setting asks for them and Withdraw would
// go straight to dropping all scene effects. An out-of-range pass is ignored too, and a second
// refusal of a pass replaces its reason.
void DisplayEffectPassAvailability::Refuse(DisplayEffectPass pass, std::string reason) {
    const auto index = static_cast<std::size_t>(pass);
    if (index < refusals_.size() && pass != P::Guides && pass != P::Scanout && pass != P::SceneComposition) {
        refusals_[index] = std::move(reason);
    }
}

// Null means the pass is available. Otherwise the pointer refers to text held by this object, so
// it must not outlive the object or a later Refuse of the same pass.
const std::string* DisplayEffectPassAvailability::Refusal(DisplayEffectPass pass) const {
    const auto index = static_cast<std::size_t>(pass);
    return index < refusals_.size() && refusals_[index].has_value() ? &*refusals_[index] : nullptr;
}

namespace {

// Must list every guide that AddScenePasses lets the Guides pass write. A guide left out here
// would be given no writer in a scripted graph.
bool IsGuide(EffectResource resource) {
    switch (resource) {
        case R::NormalGuide:
        case R::MaterialGuide:
        case R::RigidMotionGuide:
        case R::AmbientGuide:
        case R::FogGuide:
        case R::OutlineGeometryGuide:
        case R::DiffuseAlbedoGuide:
            return true;
        default:
            return false;
    }
}

// Gives a script's guide reads their writer: the Guides pass, first in the graph, writing every guide a
// scripted pass reads.
void PlanScriptedGuides(std::vector<CompiledEffectPass>& passes) {
    const std::string_view guidesName = DisplayEffectPassName(P::Guides);
    auto guides = std::find_if(passes.begin(), passes.end(),
                               [guidesName](const CompiledEffectPass& pass) { return pass.name == guidesName; });
    // Starts from what Guides already writes, so its existing outputs are kept and the listed test
    // below can avoid writing one resource twice.
    std::vector<EffectResourceUse> writes = guides == passes.end() ? std::vector<EffectResourceUse>{} : guides->uses;
    for (const CompiledEffectPass& pass : passes) {
        for (const EffectResourceUse& use : pass.uses) {
            const bool listed = std::any_of(writes.begin(), writes.end(), [&](const EffectResourceUse& written) {
                return written.resource == use.resource;
            });
            if (IsGuide(use.resource) && use.access == EffectResourceAccess::Read && !listed) {
                writes.push_back({use.resource, EffectResourceAccess::Write});
            }
        }
    }
    // The pass list is unchanged up to here, so the iterator found before the scan is still valid.
    // If there is no Guides pass and no guide is read, none is made.
    if (guides != passes.end()) {
        guides->uses = std::move(writes);
    } else if (!writes.empty()) {
        CompiledEffectPass made;
        made.name = std::string(guidesName);
        made.uses = std::move(writes);
        passes.insert(passes.begin(), std::move(made));
    }
}

}  // namespace

// Declares or redeclares one pass of a finished plan. An earlier pass of that name is removed
// first, and an out-of-range value leaves the plan untouched. Only the graph changes; the flat
// flags keep the values the planner gave them.
void PlanDisplayEffectPass(DisplayEffectPlan& plan, DisplayEffectPass pass, std::vector<EffectResourceUse> uses) {
    const std::string_view name = DisplayEffectPassName(pass);
    if (name.empty()) {
        return;
    }
    auto& passes = plan.graph.passes;
    // The removal comes before the search for the final pass, because erasing from the vector
    // would invalidate an iterator obtained earlier.
    passes.erase(std::remove_if(passes.begin(), passes.end(),
                                [name](const CompiledEffectPass& compiled) { return compiled.name == name; }),
                 passes.end());
    CompiledEffectPass compiled;
    compiled.name = std::string(name);
    compiled.uses = std::move(uses);
    // The scanout and the copy composition end the graph; every other pass runs before them.
    const auto last = std::find_if(passes.begin(), passes.end(), [](const CompiledEffectPass& other) {
        return other.name == DisplayEffectPassName(P::Scanout) ||
               other.name == DisplayEffectPassName(P::SceneComposition);
    });
    const bool final = pass == P::Scanout || pass == P::SceneComposition;
    // Adding TAA to SMAA, Scanout gives SMAA, TAA, Scanout. If no final pass is present, last is
    // the end of the list and the new pass is appended.
    passes.insert(final ? passes.end() : last, std::move(compiled));
    // Compiled again, each pass after every earlier one, so the scripted passes get the lifetimes the
    // transient and barrier plans are made from; the guides they read come from a Guides pass first, as in
    // the planner's graphs. A script the compiler refuses keeps the plain edit.
    PlanScriptedGuides(passes);
    EffectGraph graph;
    std::vector<std::string> earlier;
    for (const CompiledEffectPass& planned : passes) {
        // All passes get the same stage and kind, so the order rests on the dependencies: the
        // third pass depends on the first two, and so on. This replaces the stages the planner
        // assigned.
        graph.Add({planned.name, earlier, true, 5, EffectPassKind::Composer, planned.uses, std::nullopt});
        earlier.push_back(planned.name);
    }
    CompiledEffectGraph recompiled = graph.Compile();
    if (recompiled.error.empty()) {
        plan.graph = std::move(recompiled);
        return;
    }
    // The pass list was edited by hand and the recompiled graph is not used, so the order is
    // rebuilt from the list to agree with it.
    plan.graph.order.clear();
    for (const CompiledEffectPass& planned : passes) {
        plan.graph.order.push_back(planned.name);
    }
}

// Passing null removes the hook. A build that has already loaded the previous hook still calls it.
void SetDisplayEffectPlanTestHook(DisplayEffectPlanTestHook hook) {
    testHook.store(hook);
}

bool DisplayEffectPlanTestHookSet() {
    return testHook.load() != nullptr;
}

}  // namespace Frelk::Wexor
