// The shader phase of a native PICA draw, the pipelines part's: the shader pipeline request built from the
// draw and what the earlier phases decided, the cache's answer with the per-draw diagnostics of the toon,
// reflection-material and outline features, and the draw's native program, found in the program tables or
// prepared (on the preparation queue when the renderer has one, else at once).
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shader_artifacts/PicaVertexArtifact.h"
#include "frelk/wexor/scene/PicaOutlineDrawTrace.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shaders/PicaToonTelemetry.h"

namespace Frelk {

namespace {

using Clock = std::chrono::steady_clock;
using Feature = Wexor::PicaShaderInstrumentationFeature;

// Turns a draw's view and the earlier phases' decisions into a resolved shader pair and the native
// program for it. ResolveNativePicaDrawShaders drives the phase: it rewrites one kept request,
// asks the cache, reports the answer to the observers and diagnostics, and then looks the program
// up by the identities in the result. A miss creates a program whose texts may still be compiling
// when it enters the table, so the program and the running task share one preparation record. The
// returned structure points at the cache's result and the table's program and owns neither.
constexpr std::uint32_t kSpirvMagicNumber = 0x07230203;
// The draw counters compared with these limits are function statics, so the limits hold for the
// whole process and not per frame.
constexpr std::uint32_t kToonLineDraws = 24;
constexpr std::uint32_t kReflectionLineDraws = 24;
constexpr std::uint64_t kToonSummaryTotal = 512;

// Takes both ends so that one clock reading can close one span and open the next without a gap.
double MillisecondsSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The whole value must be "1": "10" or "true" leaves the diagnostics off, and so does an unset
// variable.
bool EnvironmentExactlyOne(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool ToonDiagnosticsEnabled() {
    // Read once and kept, so the per-draw test costs no environment lookup and later changes to
    // the variable are not seen.
    static const bool enabled = EnvironmentExactlyOne("WEXOR_GRAPHICS_TOON_DIAGNOSTICS");
    return enabled;
}

bool ReflectionDiagnosticsEnabled() {
    static const bool enabled = EnvironmentExactlyOne("WEXOR_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS");
    return enabled;
}

// A dependency flush renders with the game's own look: native surface lighting and every effect off. One
// long-lived record, so whatever keys on its address sees one record for every flush.
const Wexor::EffectsSettings& DependencyFlushEffects() {
    // Settings not named here keep the defaults of EffectsSettings. An effect added later that is
    // on by default needs a line here to stay off in a flush.
    static const Wexor::EffectsSettings effects = [] {
        Wexor::EffectsSettings flush;
        flush.SurfaceLighting = Wexor::SurfaceLightingMode::Native;
        flush.DirectionalShadows.Mode = Wexor::DirectionalShadowMode::Off;
        flush.PointShadows.Mode = Wexor::PointShadowMode::Off;
        flush.GlobalIllumination.Mode = Wexor::GlobalIlluminationMode::Off;
        flush.AO.Mode = Wexor::AmbientOcclusionMode::Off;
        flush.AO.TextureRelief = Wexor::AoReliefLevel::Off;
        flush.Reflections.Mode = Wexor::ReflectionMode::Off;
        flush.Toon.Mode = Wexor::ToonMode::Off;
        return flush;
    }();
    return effects;
}

}  // namespace

// Every member is written, the ones a draw may leave off included, so that a request kept from an earlier
// draw becomes wholly this draw's: the members are listed against the request's size below.
void WriteNativePicaShaderRequest(const RendererDuomar::PicaDrawView& v, const NativePicaDrawShaderInputs& in,
                                  Wexor::PicaShaderPipelineRequest& r) {
    // The check trips when the structure grows. A member that fits into existing padding leaves
    // the size at 512, so such a member has to be added below without a reminder.
    static_assert(sizeof(Wexor::PicaShaderPipelineRequest) == 512, "a new request member is written here too");
    r.vertex_source = v.vertexShaderSource;
    r.vertex_key = v.vertexShaderKey;
    r.fragment_source = v.fragmentShaderSource;
    r.fragment_key = v.fragmentShaderKey;
    r.framebuffer_width = v.framebufferWidth;
    r.framebuffer_height = v.framebufferHeight;
    r.fragment_mode = v.fragmentOperationMode;
    r.depth_test = v.depthTestEnabled ? 1 : 0;
    r.depth_write = v.depthWriteEnabled ? 1 : 0;
    r.depth_compare = v.depthCompare;
    r.blend.enabled = v.blendEnabled ? 1 : 0;
    r.blend.equation = {v.blendColorEquation, v.blendAlphaEquation};
    r.blend.factors = {v.blendSourceColor, v.blendDestinationColor, v.blendSourceAlpha, v.blendDestinationAlpha};
    for (std::size_t i = 0; i < r.blend.constant.size(); ++i) {
        // The constant is kept as raw bits, a float 1.0 as 0x3F800000, so comparing requests is an
        // exact integer comparison. By that measure 0.0 and -0.0 are different.
        r.blend.constant[i] = std::bit_cast<std::uint32_t>(v.blendConstantColor[i]);
    }
    r.color_mask = v.colorWriteMask;
    r.perspective = in.perspective ? 1 : 0;
    r.domain = in.domain;
    r.layer = in.layer;
    r.directional_shadow_receiver = in.directionalShadowLighting ? 1 : 0;
    // Receiving point shadows also needs surface lighting: the flag is 0 for a receiver without
    // it.
    r.point_shadow_receiver = in.pointShadowReceiver && in.surfaceLighting ? 1 : 0;
    r.isolated_lighting = in.nativeSurfacePath ? 1 : 0;
    // A dependency flush overrides two inputs: it drops temporal motion here and forces native
    // fidelity below. With temporal set and nativeFidelity clear, a flush yields 0 and 1, an
    // ordinary draw 1 and 0.
    r.temporal_motion = in.temporal && !in.dependencyFlush ? 1 : 0;
    r.reflection_present = in.reflectionProfileApplied ? 1 : 0;
    // Without a profile the parameters go back to their defaults. Leaving them alone would let an
    // earlier draw's reflectivity and roughness stay in the reused request.
    r.reflection = in.reflectionProfileApplied ? Wexor::ReflectionMaterialParameters{in.reflectionProfile.reflectivity,
                                                                                     in.reflectionProfile.roughness}
                                               : Wexor::ReflectionMaterialParameters{};
    r.native_fidelity = in.nativeFidelity || in.dependencyFlush ? 1 : 0;
    r.vertex_hooks = v.temporalVertexProgram;
    r.fragment_hooks = v.fragmentHookLayout;
    r.canonical_vertex = v.vertexSourceIdentity;
    r.canonical_fragment = v.fragmentSourceIdentity;
    r.surface_lighting = in.surfaceLighting ? 1 : 0;
    // The low byte is the texture slot, so a word of 0x0105 gives slot 5. The three flags after it
    // are read from the same word through their own masks and reduced to 0 or 1.
    r.pbr.texture_slot = static_cast<std::uint8_t>(in.materialWord & 0xFF);
    r.pbr.native_lighting = (in.materialWord & kNativePicaMaterialFragmentLighting) != 0 ? 1 : 0;
    r.pbr.native_attenuation = (in.materialWord & kNativePicaMaterialLightingUsesMaterial) != 0 ? 1 : 0;
    r.pbr.seams = (in.materialWord & kNativePicaMaterialUvSeams) != 0 ? 1 : 0;
    r.relief = in.reliefUnit;
}

namespace {

// Saturates where a plain cast would wrap: 4294967296 becomes 4294967295 and not 0.
std::uint32_t Clipped(std::uint64_t count) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// A zero in any of the three fields marks the identity as unfilled, so it cannot serve as a lookup
// key.
bool Complete(const RendererDuomar::PicaShaderSourceIdentity& identity) {
    return identity.source_id != 0 && identity.secondary_hash != 0 && identity.source_size != 0;
}

// The built-in vertex program of the draw for this text: same length and both hashes, and words that
// look like a SPIR-V module; empty when the draw carries none.
std::span<const std::uint32_t> ReusableVertexSpirv(const RendererDuomar::PicaDrawView& view,
                                                   const RendererDuomar::PicaShaderSourceIdentity& identity) {
    // A blank identity must not match, or it could pair up with an artifact whose identity is just
    // as blank.
    if (identity.source_size == 0) {
        return {};
    }
    for (const RendererDuomar::PicaVertexArtifact& artifact : view.vertexArtifacts) {
        // A SPIR-V module opens with a header of five words, the first being the magic number. The
        // size test comes first, so front() is not called on an empty module.
        if (artifact.identity == identity && artifact.spirv.size() >= 5 &&
            artifact.spirv.front() == kSpirvMagicNumber) {
            // The span borrows the artifact's words, so a caller that keeps them longer than the
            // draw's view has to copy them.
            return artifact.spirv;
        }
    }
    return {};
}

// Eligibility 0 is the one value printed as applied=1. The mode comes from the effects in force
// for this draw, so a dependency flush prints toon as off.
void PrintToonLine(std::uint32_t draw, const Wexor::EffectsSettings& effects, const RendererDuomar::PicaDrawView& v,
                   const Wexor::PicaShaderPipelineResult& result) {
    std::fprintf(
        stderr, "WEXOR_TOON draw=%u mode=%u target=%ux%u depth=%u/%u blend=%u mask=%02x eligibility=%u applied=%u\n",
        draw, static_cast<unsigned>(effects.Toon.Mode), unsigned{v.framebufferWidth}, unsigned{v.framebufferHeight},
        v.depthTestEnabled ? 1u : 0u, v.depthWriteEnabled ? 1u : 0u, v.blendEnabled ? 1u : 0u,
        unsigned{v.colorWriteMask}, unsigned{result.toon_eligibility}, result.toon_eligibility == 0 ? 1u : 0u);
}

// The classifier's summary by eligibility name; eligibility 1 (toon off) cannot occur while toon is on.
void LogToonSummary() {
    // All the counts come from this one snapshot, so the numbers in the line belong to the same
    // reading.
    const Wexor::PicaToonTelemetrySnapshot snapshot = Wexor::PicaToonTelemetry::Instance().Snapshot();
    const auto count = [&](Wexor::PicaToonEligibility eligibility) {
        return snapshot.counters[static_cast<std::size_t>(eligibility)];
    };
    using E = Wexor::PicaToonEligibility;
    spdlog::info(
        "PICA toon classifier: applied={}, outside-scene={}, no-depth={}, blended={}, no-rgb={}, unsupported={}",
        count(E::Applied), count(E::OutsideScene), count(E::NoDepth), count(E::Blended), count(E::NoRgb),
        count(E::Unsupported));
}

// profile_matched and profile_applied are separate answers: the first says the inputs carried an
// applied profile, the second that the result came back with eligibility 8. A draw can print 1 and
// then 0.
void PrintReflectionLine(std::uint32_t draw, std::uint8_t eligibility, const RendererDuomar::PicaDrawView& v,
                         const Wexor::PicaShaderPipelineResult& result, const NativePicaDrawShaderInputs& in) {
    const std::string& source = result.fragment_source;
    // Looks for the marker anywhere in the effective fragment text, so a mention inside a comment
    // counts as well.
    const auto has = [&source](const char* marker) { return source.find(marker) != std::string::npos ? 1u : 0u; };
    // The applied profile's texture comes first, then the first candidate key. A printed 0 is the
    // fallback when there is neither.
    std::uint64_t texture = 0;
    if (in.reflectionProfileApplied) {
        texture = in.reflectionProfile.textureHash;
    } else if (in.reflectionKeyCount > 0) {
        texture = in.reflectionKeys[0].textureHash;
    }
    std::fprintf(stderr,
                 "WEXOR_REFLECTION_MATERIAL draw=%u eligibility=%u target=%ux%u depth=%u/%u mask=%02x guide=%u "
                 "signal=%u marker=%u secondary=%u profile_matched=%u profile_applied=%u texture=%016llx\n",
                 draw, unsigned{eligibility}, unsigned{v.framebufferWidth}, unsigned{v.framebufferHeight},
                 v.depthTestEnabled ? 1u : 0u, v.depthWriteEnabled ? 1u : 0u, unsigned{v.colorWriteMask},
                 has("pica_material_guide"), has("wexor_specular_signal"), has("WEXOR_PICA_MATERIAL_TOON_POINT"),
                 has("secondary_fragment_color"), in.reflectionProfileApplied ? 1u : 0u, eligibility == 8 ? 1u : 0u,
                 static_cast<unsigned long long>(texture));
}

}  // namespace

// The order matters: the request is written in full before the cache sees it, and the observers
// need the cache's answer. Tracing comes before the program lookup, so a draw whose identities are
// refused there has already been traced.
NativePicaDrawShaders NativePicaPipelines::ResolveNativePicaDrawShaders(const NativePicaDrawShaderFrame& frame,
                                                                        const RendererDuomar::PicaDrawView& view,
                                                                        const NativePicaDrawShaderInputs& inputs) {
    WexorVulkanDiagnostics& diagnostics = *diagnostics_;
    // The draw's CPU timings are kept only while the diagnostics sink is enabled, as the recorder decides
    // for the draw; without it the clock is not read at all.
    const bool timed = diagnostics.Enabled();
    const Clock::time_point started = timed ? Clock::now() : Clock::time_point{};
    // Only the effects are swapped for a flush. The variant observer below still gets the frame's
    // full settings next to them.
    const Wexor::EffectsSettings& effects = inputs.dependencyFlush ? DependencyFlushEffects() : frame.settings.Effects;
    // Written over the last draw's: a request made anew sets its hook layouts to their defaults first.
    Wexor::PicaShaderPipelineRequest& request = nativePicaShaderRequest_;
    WriteNativePicaShaderRequest(view, inputs, request);
    NativePicaDrawShaders shaders;
    // The result is held by reference and its address goes into the returned structure, so it must
    // stay in place for as long as the caller uses these shaders.
    const Wexor::PicaShaderPipelineResult& result = picaShaderPipelines_.Resolve(request, effects, &shaders.cacheHit);
    shaders.result = &result;
    shaderResolution_.VariantRequests().Observe(view.canonicalIdentity.pipeline, request, effects, frame.settings,
                                                frame.settingsRevision, result);
    // The domain is part of the program lookup, so instrumented and canonical programs are kept
    // apart even under equal identities.
    shaders.domain =
        result.instrumented != 0 ? Wexor::PicaShaderDomain::Instrumented : Wexor::PicaShaderDomain::Canonical;
    // Having the map is not enough: the resolved shader must really have the surface feature
    // applied, since a feature that was only requested may be missing from the result.
    shaders.bindMaterialFifthMap = inputs.materialFifthMap && (result.applied_instrumentation_features &
                                                               static_cast<std::uint32_t>(Feature::PbrSurface)) != 0;

    // The cache statistics are gathered only for an open diagnostics frame: a run without diagnostics pays
    // one test per draw here.
    if (diagnostics.FrameOpen()) {
        const Wexor::PicaShaderPipelineCacheStats stats = picaShaderPipelines_.Stats();
        // The generator writes every hook and the temporal vertex program into the program it builds: there
        // is no legacy analysis path, so both are direct whenever present.
        const bool temporalVertex =
            (result.applied_instrumentation_features & static_cast<std::uint32_t>(Feature::TemporalVertexMotion)) != 0;
        diagnostics.RecordPicaShaderSelection(
            result.instrumented == 0, result.requested_instrumentation_features != 0, Clipped(stats.canonical_entries),
            Clipped(stats.instrumentation_entries), true, temporalVertex, temporalVertex,
            Clipped(stats.output_contract_analyses), Clipped(stats.contract_violations), Clipped(stats.hook_analyses),
            Clipped(stats.native_fidelity_rejections));
    }
    Wexor::PicaEffectiveShaderInventory& inventory = shaderResolution_.EffectiveShaderInventory();
    // Unlike the statistics above, the inventory is fed on every draw, with or without an open
    // diagnostics frame.
    const std::uint32_t schema = view.canonicalIdentity.schema_version;
    inventory.Observe(Wexor::PicaAotShaderStage::Vertex, result.vertex_source, schema, view.canonicalIdentity.pipeline,
                      result.vertex_key, frame.settingsRevision);
    inventory.Observe(Wexor::PicaAotShaderStage::Fragment, result.fragment_source, schema,
                      view.canonicalIdentity.pipeline, result.fragment_key, frame.settingsRevision);
    TraceNativePicaDrawShaders(frame.frameNumber, view, inputs, result, effects);
    // One reading ends the resolution span and starts the program span. With a start at 0 ms, this
    // at 2 and the finish at 5, resolution is 2 ms and program 3. The first span includes
    // observing and tracing, the second any preparation done on this thread.
    const Clock::time_point resolved = timed ? Clock::now() : Clock::time_point{};

    shaders.program = &FindOrPrepareNativePicaDrawProgram(frame, view, result, shaders.domain);
    if (timed) {
        shaders.finished = Clock::now();
        shaders.resolutionMs = MillisecondsSince(started, resolved);
        shaders.programMs = MillisecondsSince(resolved, shaders.finished);
    }
    return shaders;
}

// Reports what was resolved and changes nothing in the result. The effects passed in are the ones
// in force for the draw, so a dependency flush adds nothing to the toon counts.
void NativePicaPipelines::TraceNativePicaDrawShaders(std::uint64_t frameNumber,
                                                     const RendererDuomar::PicaDrawView& view,
                                                     const NativePicaDrawShaderInputs& inputs,
                                                     const Wexor::PicaShaderPipelineResult& result,
                                                     const Wexor::EffectsSettings& effects) {
    WexorVulkanDiagnostics& diagnostics = *diagnostics_;
    Wexor::TraceOutlineDraw(frameNumber, view, inputs.perspective,
                            result.output_layout.writes_outline_geometry_guide != 0);
    if (ToonDiagnosticsEnabled()) {
        static std::uint32_t toonDraws = 0;
        // The count goes up before the test, so the lines are numbered 1 to 24 and the 25th draw
        // prints nothing.
        if (++toonDraws <= kToonLineDraws) {
            PrintToonLine(toonDraws, effects, view, result);
        }
    }
    if (effects.Toon.Mode != Wexor::ToonMode::Off) {
        // Record counts the draw under its eligibility and returns the running total, which the
        // summary below depends on.
        const std::uint64_t total = Wexor::PicaToonTelemetry::Instance().Record(
            static_cast<Wexor::PicaToonEligibility>(result.toon_eligibility));
        if (result.toon_eligibility == 0) {
            // Eligibility alone does not prove that the toon code is in the shader, so the flag
            // reports whether the feature was really applied.
            diagnostics.RecordToonDraw(
                (result.applied_instrumentation_features & static_cast<std::uint32_t>(Feature::Toon)) != 0);
        }
        // Equality makes the summary appear when the total reaches 512; with "at least" it would
        // be logged on each later toon draw as well.
        if (total == kToonSummaryTotal) {
            LogToonSummary();
        }
    }
    if ((result.applied_instrumentation_features & static_cast<std::uint32_t>(Feature::NormalGuide)) != 0) {
        diagnostics.RecordNormalGuideDraw(
            true, (result.applied_instrumentation_features & static_cast<std::uint32_t>(Feature::TextureRelief)) != 0);
    }
    // Only kinds 0 and 1 are recorded, and the flag is true for 0. A higher value is passed over.
    if (result.ambient_guide_kind <= 1) {
        diagnostics.RecordAmbientOcclusionAmbientGuideDraw(result.ambient_guide_kind == 0);
    }
    if (inputs.reflectionClassification) {
        const std::uint8_t e = result.reflection_eligibility;
        // The four flags are derived from one eligibility value: 8 gives true, true, false, false;
        // 0 sets only the first, 7 only the third and 6 only the fourth.
        diagnostics.RecordReflectionMaterialDraw(e == 0 || e == 8, e == 8, e == 7, e == 6);
        if (e == 0 || e == 6 || e == 7 || e == 8) {
            const Wexor::ResolvedReflectionMaterialProfile& profile = inputs.reflectionProfile;
            // At most three keys are read whatever the count says: a count of 5 still visits only
            // indices 0 to 2, and a count of 0 records nothing.
            for (std::uint8_t i = 0; i < std::min<std::uint8_t>(inputs.reflectionKeyCount, 3); ++i) {
                const Wexor::ReflectionMaterialTextureIdentity& key = inputs.reflectionKeys[i];
                // Hash and unit must both match, so the same texture bound to another unit is not
                // marked. The profile's values are passed along for every key, and this flag tells
                // whether they belong to it.
                const bool profiled = e == 8 && inputs.reflectionProfileApplied &&
                                      key.textureHash == profile.textureHash && key.unit == profile.unit;
                diagnostics.RecordReflectionTextureUsage(
                    key.textureHash, key.width, key.height, key.unit, profiled, profile.ruleId,
                    static_cast<std::uint8_t>(profile.materialKind), profile.reflectivity, profile.roughness);
            }
        }
        if (ReflectionDiagnosticsEnabled()) {
            static std::uint32_t reflectionDraws = 0;
            ++reflectionDraws;
            // Draws with an applied profile are printed past the limit too: draw 900 prints if it
            // has one, while draw 25 without one is silent. The number counts classified draws,
            // not printed lines.
            if (reflectionDraws <= kReflectionLineDraws || inputs.reflectionProfileApplied) {
                PrintReflectionLine(reflectionDraws, e, view, result, inputs);
            }
        }
    }
    if (result.instrumented != 0) {
        diagnostics.RecordReactiveWorldDraw();
    }
}

// Returns a reference to the entry in the program tables. On a hit nothing is prepared again; on a
// miss the entry is inserted even if its preparation is still queued.
NativePicaShaderProgram& NativePicaPipelines::FindOrPrepareNativePicaDrawProgram(
    const NativePicaDrawShaderFrame& frame, const RendererDuomar::PicaDrawView& view,
    const Wexor::PicaShaderPipelineResult& result, Wexor::PicaShaderDomain domain) {
    // The identities are the lookup key, so an unfilled one could make different shaders share a
    // program. The throw comes before anything is added to the tables.
    if (!Complete(result.vertex_identity) || !Complete(result.fragment_identity)) {
        throw std::invalid_argument("shader modules require effective source identities");
    }
    // Availability of the bridge goes into the key, because only programs prepared with it get the
    // separate fragment work. If it changes, the lookup misses instead of returning a program
    // prepared the other way.
    const bool nri = pipelineBridge_.Available();
    const NativePicaProgramTables::ModuleIdentity identity{
        result.vertex_identity, result.fragment_identity, view.canonicalIdentity.schema_version,
        static_cast<std::uint8_t>(nri ? 1 : 0), result.output_layout};
    NativePicaShaderProgram* found = nativePicaPrograms_.Find(domain, identity);
    if (found == nullptr) {
        NativePicaShaderProgram program;
        // These are computed from the effective texts, and the vertex one is what the draw's
        // built-in modules are matched against. A vertex text changed by instrumentation therefore
        // does not pick up the module of the plain text.
        program.vertexIdentity = Wexor::IdentifyPicaAotShaderSource(result.vertex_source);
        program.fragmentIdentity = Wexor::IdentifyPicaAotShaderSource(result.fragment_source);
        program.outputLayout = result.output_layout;
        // Shared ownership, because the queued task and the program both need the record, and the
        // program is moved into the table while the task may be running.
        auto preparation = std::make_shared<NativePicaProgramPreparation>();
        preparation->label =
            "native_pica_" + std::to_string(result.vertex_key) + "_" + std::to_string(result.fragment_key);
        const std::span<const std::uint32_t> reused = ReusableVertexSpirv(view, program.vertexIdentity);
        if (!reused.empty()) {
            // The words are copied because the span points into the draw's artifacts, while the
            // program stays in the table for later draws.
            program.vertexSpirv.assign(reused.begin(), reused.end());
            drawProgramCounters_.reusedVertexModules.fetch_add(1, std::memory_order_relaxed);
        } else {
            preparation->vertexSource = result.vertex_source;
            preparation->wantsVertexSpirv = true;
        }
        // Without the bridge no fragment text is handed to the preparation.
        if (nri) {
            preparation->fragmentSource = result.fragment_source;
            preparation->wantsNriFragment = true;
        }
        // Every field has to be set before the task is submitted, since a worker may start reading
        // the record at once.
        preparation->descriptorSchemaVersion = view.canonicalIdentity.schema_version;
        preparation->canonicalPipelineId = view.canonicalIdentity.pipeline;
        preparation->effectiveShaderKey = result.fragment_key;
        preparation->settingsRevision = frame.settingsRevision;
        // With a reused vertex module and no bridge there is nothing to compile, so no task is
        // made and the queue counter stays as it was.
        if (preparation->wantsVertexSpirv || preparation->wantsNriFragment) {
            if (frame.preparationQueue != nullptr) {
                // The lambda holds its own reference to the record but only a plain pointer to
                // this object, so the object has to outlive the queued task.
                preparation->task =
                    frame.preparationQueue->Submit([this, preparation] { PrepareNativePicaProgram(*preparation); });
                ++drawProgramCounters_.queuedPreparations;
            } else {
                // Runs on the drawing thread and ends before the program is inserted, so an
                // exception here leaves the tables without a new entry.
                PrepareNativePicaProgram(*preparation);
            }
        }
        program.preparation = std::move(preparation);
        // From here on found points at the table's entry; the local program has been moved from.
        found = &nativePicaPrograms_.Insert(domain, identity, std::move(program));
    }
    // Without a queue the preparation is already over, so adopting needs no wait. With one,
    // adoption is left to the pipeline phase, which first tries without waiting.
    if (frame.preparationQueue == nullptr) {
        AdoptNativePicaProgram(*found, false, nullptr);
    }
    return *found;
}

}  // namespace Frelk
