// What a native PICA draw leaves for the effect passes that run later in the frame, in the order the draw
// leaves it: before its render target is looked up, the published scene view and the grass provider's
// inspection of the draw; once the target is known, the target's reflection environment and the draw's
// motion history; after the pass is open, the directional shadow caster, the view and projection votes,
// the water records, the distance field, the texture identities, the surface emission and the scene frame
// record. A record that cannot be made is left out; only a draw the published sequence does not hold fails.
#include "frelk/backends/vulkan/draw/NativePicaDrawSceneRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/backends/vulkan/PicaScenePublicationAdapter.h"
#include "frelk/backends/vulkan/PicaTemporalHistory.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawWater.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawMaterialRules.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawTemporalValues.h"
#include "frelk/backends/vulkan/NativePicaSceneRecordStates.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/backends/vulkan/SamplePerspective.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/passes/BrixelizerScene.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"
#include "frelk/wexor/scene/PicaProjectionDecoding.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/shadows/PicaShadowCaster.h"
#include "frelk/wexor/shadows/PicaSurfaceEmission.h"
#include "runtime/pica/memory/WexorPicaByteLanes.h"

namespace Frelk {

using RendererDuomar::PicaCompositionPurpose;
using RendererDuomar::PicaDrawView;

namespace {

constexpr std::size_t kVertexFloatRegisterOffset = 80;  // the boolean word, then the float registers
constexpr std::size_t kEmissionFragmentBytes = 2224;    // the combiner state the emission reads
constexpr std::size_t kEmissionTevConstantsOffset = 0;  // six stage constants, then the buffer colour
constexpr std::size_t kEmissionBufferColorOffset = 96;
constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;
constexpr std::uint8_t kColorWriteRgb = 0x7;

// The draw's unit emission from the combiner state of its fragment block; 1.0 when the block is too
// short to carry the TEV program.
float NativePicaDrawUnitEmission(const PicaDrawView& draw) {
    const std::span<const std::uint8_t> fragment = draw.fragmentUniformBytes;
    if (fragment.size() < kEmissionFragmentBytes) {
        return 1.0f;
    }
    RendererDuomar::PicaTevProgram program;
    // Copied rather than cast, since a span of bytes promises no alignment for the program type.
    std::memcpy(&program, fragment.data() + kPicaFragmentTevProgramOffset, sizeof(program));
    // Six constants of four floats take 96 bytes from offset 0, which is exactly where the buffer
    // colour starts. Changing the number of stages means moving that offset as well.
    std::array<std::array<float, 4>, 6> constants{};
    std::memcpy(constants.data(), fragment.data() + kEmissionTevConstantsOffset, sizeof(constants));
    std::array<float, 4> bufferColor{};
    std::memcpy(bufferColor.data(), fragment.data() + kEmissionBufferColorOffset, sizeof(bufferColor));
    RendererDuomar::NativeBlendState blend = Wexor::PicaDrawBlendState(draw);
    // The constant blend colour is filled in separately, after the shared helper has built the
    // rest of the blend state.
    std::copy(draw.blendConstantColor.begin(), draw.blendConstantColor.end(), blend.constant_color);
    return RendererDuomar::PicaUnitSurfaceEmission(program, constants, bufferColor, blend);
}

// Reads the first four bytes of the vertex block. A block too short to hold them yields 0, so all
// the booleans read as false.
std::uint32_t VertexBooleans(std::span<const std::uint8_t> vertexUniforms) {
    std::uint32_t word = 0;
    if (vertexUniforms.size() >= sizeof(word)) {
        std::memcpy(&word, vertexUniforms.data(), sizeof(word));
    }
    return word;
}

// A block of 80 bytes or fewer gives an empty span; one of 96 bytes gives the 16 bytes after the
// header.
std::span<const std::uint8_t> VertexFloatRegisters(std::span<const std::uint8_t> vertexUniforms) {
    return vertexUniforms.size() >= kVertexFloatRegisterOffset ? vertexUniforms.subspan(kVertexFloatRegisterOffset)
                                                               : std::span<const std::uint8_t>();
}

// Blending is not looked at, so a blended draw that tests and writes depth still counts. A single
// colour channel in the write mask is enough.
bool OpaqueSceneWrite(const PicaDrawView& draw) {
    return draw.domain == kNativePicaSceneDomain && draw.fragmentOperationMode == 0 && draw.depthTestEnabled &&
           draw.depthWriteEnabled && (draw.colorWriteMask & kColorWriteRgb) != 0;
}

// The draw's canonical programs and those its pipeline was built from: the shader pipeline's pair, with
// the uber fragment for an uber pipeline.
void DescribeSceneRecordPrograms(const PicaDrawView& draw, const Wexor::PicaShaderPipelineResult* result, bool uber,
                                 Wexor::PicaSceneDrawRecordDesc& desc) {
    desc.canonicalIdentity = draw.canonicalIdentity;
    desc.vertexShaderKey = draw.vertexShaderKey;
    desc.vertexShaderSource = draw.vertexShaderSource;
    desc.vertexSourceIdentity = draw.vertexSourceIdentity;
    desc.fragmentShaderKey = draw.fragmentShaderKey;
    desc.fragmentShaderSource = draw.fragmentShaderSource;
    desc.fragmentSourceIdentity = draw.fragmentSourceIdentity;
    // Each effective program is written once, from the source that decides it.
    const bool built = result != nullptr && !result->vertex_source.empty() && !result->fragment_source.empty();
    // Both sources must be present. A result with just one of them is treated as not built, so the
    // draw's own vertex and fragment programs are never mixed with half of a result.
    if (built) {
        desc.effectiveVertexShaderKey = result->vertex_key;
        desc.effectiveVertexShaderSource = result->vertex_source;
        desc.effectiveVertexSourceIdentity = result->vertex_identity;
    } else {
        desc.effectiveVertexShaderKey = draw.vertexShaderKey;
        desc.effectiveVertexShaderSource = draw.vertexShaderSource;
        desc.effectiveVertexSourceIdentity = draw.vertexSourceIdentity;
    }
    // The uber program replaces the fragment side alone; the vertex side keeps what was chosen
    // above. Without an uber source the choice falls back to the built program, then to the draw's
    // own.
    if (uber && !draw.uberFragmentSource.empty()) {
        desc.effectiveFragmentShaderKey = draw.uberFragmentKey;
        desc.effectiveFragmentShaderSource = draw.uberFragmentSource;
        desc.effectiveFragmentSourceIdentity = draw.uberFragmentSourceIdentity;
    } else if (built) {
        desc.effectiveFragmentShaderKey = result->fragment_key;
        desc.effectiveFragmentShaderSource = result->fragment_source;
        desc.effectiveFragmentSourceIdentity = result->fragment_identity;
    } else {
        desc.effectiveFragmentShaderKey = draw.fragmentShaderKey;
        desc.effectiveFragmentShaderSource = draw.fragmentShaderSource;
        desc.effectiveFragmentSourceIdentity = draw.fragmentSourceIdentity;
    }
}

// The attribute views are bytes end to end, so equal bytes are equal members.
static_assert(std::has_unique_object_representations_v<RendererDuomar::PicaVertexAttributeView>);

}  // namespace

// Turns the draw's bindings and attributes into the packed vertex layout, and returns the previous
// one when the lists are unchanged. The reference points at kept state, so it should be used
// before a Build for a draw with other lists.
const RendererDuomar::PicaNriVertexInputLayout& NativePicaSceneVertexLayouts::Build(const PicaDrawView& draw) {
    // Lists beyond the limits are cut to them here, and the comparison and the copies below use
    // the same cut counts.
    const std::size_t bindingCount = std::min(draw.vertexBindings.size(), RendererDuomar::kPicaDrawMaxVertexBindings);
    const std::size_t attributeCount =
        std::min(draw.vertexAttributes.size(), RendererDuomar::kPicaDrawMaxVertexAttributes);
    const auto* attributeBytes = reinterpret_cast<const std::uint8_t*>(draw.vertexAttributes.data());
    const std::size_t attributeSize = attributeCount * sizeof(RendererDuomar::PicaVertexAttributeView);
    const auto sameBinding = [](const RendererDuomar::PicaVertexBindingView& binding,
                                const RendererDuomar::PicaNriSourceVertexBinding& known) {
        return binding.binding == known.binding && binding.stride == known.stride &&
               (binding.perInstance ? 1 : 0) == known.inputRate;
    };
    // Sizes are compared before bytes, so the byte comparison never reads past the kept copy, and
    // an empty list skips it because its data pointer may be null. The std::equal form with two
    // end iterators also fails when the binding counts differ.
    if (last_ != nullptr && attributeSize == attributeBytes_.size() &&
        (attributeSize == 0 ||
         WexorNativeGame::WexorPicaSameBytes(attributeBytes, attributeBytes_.data(), attributeSize)) &&
        std::equal(draw.vertexBindings.begin(), draw.vertexBindings.begin() + bindingCount, bindings_.begin(),
                   bindings_.end(), sameBinding)) {
        return *last_;
    }
    bindings_.resize(bindingCount);
    for (std::size_t i = 0; i < bindingCount; ++i) {
        const RendererDuomar::PicaVertexBindingView& binding = draw.vertexBindings[i];
        bindings_[i] = {binding.binding, binding.stride, static_cast<std::uint8_t>(binding.perInstance ? 1 : 0)};
    }
    std::array<RendererDuomar::PicaNriSourceVertexAttribute, RendererDuomar::kPicaDrawMaxVertexAttributes> attributes{};
    for (std::size_t i = 0; i < attributeCount; ++i) {
        const RendererDuomar::PicaVertexAttributeView& attribute = draw.vertexAttributes[i];
        attributes[i] = {attribute.location, attribute.binding, attribute.format, attribute.componentCount,
                         attribute.offset};
    }
    // Keeps the raw source bytes, not the converted attributes, because the next call compares
    // against the draw's own views.
    attributeBytes_.assign(attributeBytes, attributeBytes + attributeSize);
    sceneToken_ = {};  // the memo's layout may change now
    // The token is cleared before this call: it stands for a layout the scene frame recorded
    // earlier, and keeping it would pair the new lists with the old layout.
    last_ = &memo_.Build(bindings_, std::span(attributes.data(), attributeCount));
    return *last_;
}

// Every path that needs the attached services comes through here, so use before attachment ends in
// a logic_error instead of a null access.
const NativePicaDrawSceneRecordSinks& NativePicaDrawSceneRecords::Sinks() const {
    if (!sinks_) {
        throw std::logic_error("native PICA scene records used before they were attached");
    }
    return *sinks_;
}

// Refreshes the scene view and its publication for the current frame, then asks the geometry
// provider whether it accepts them. Only an accepted view with a perspective camera lets the draw
// be offered as a grass surface, and the ledger hears of the outcome either way.
void NativePicaDrawSceneRecords::PublishNativePicaDrawScene(NativePicaDrawContext& context) {
    const NativePicaDrawSceneRecordSinks& sinks = Sinks();
    const PicaDrawView& draw = context.draw;
    // Dependency flushes, an invalid provider and draws outside the first scene layer leave before
    // anything is published, and their phase time is not marked.
    if (schedule_.Purpose() == PicaCompositionPurpose::DependencyFlush || !sinks.geometryProvider.Valid() ||
        !context.classification.sceneLayerOne) {
        return;
    }
    // The latest known camera is only a starting point: the draw's own projection replaces its
    // projection part, then the draw's view matrix resolves the rest. If there is no camera to
    // start from, the view is still published, with an empty camera.
    std::optional<Wexor::PicaPerspectiveCameraState> camera = Wexor::SceneViewRuntime::Instance().LatestPerspective();
    if (camera) {
        if (const std::optional<Wexor::SampleProjection> projection =
                Wexor::DecodePicaPerspectiveProjection(draw.vertexUniformBytes)) {
            camera = Wexor::ApplySampleProjection(*camera, *projection);
        }
        if (draw.lightBinding.hasWorldToView) {
            camera = Wexor::ResolveSamplePerspective(*camera, draw.lightBinding.worldToView);
        }
    }
    const std::uint64_t serial = sinks.host.SceneRecordFrame().frameNumber;
    // The order is fixed by the data: the publication is made from the scene view, and the
    // provider is then asked about the publication. Swapping the two would show it an earlier
    // view.
    sinks.sceneView.Publish(serial, sinks.sceneFrame, camera);
    sinks.publication.Publish(serial, sinks.sceneFrame, sinks.sceneView);
    const Wexor::EffectGeometryProviderDecision decision =
        sinks.geometryProvider.ResolveInputs({sinks.publication.View()});
    bool published = false;
    if (decision.Accepted() && sinks.publication.ResolvePerspectiveCamera() != nullptr) {
        const auto position = drawPositions_.find(draw.drawId);
        if (position == drawPositions_.end()) {
            // The scheduler admitted a draw its own sequence does not list: not the guest's doing.
            throw std::runtime_error("native PICA draw is missing from its published sequence");
        }
        published = PublishNativePicaGrassSurface(draw, position->second, false);
    }
    // A rejected decision is recorded too, with published still false. Only the throw above skips
    // the ledger.
    sinks.geometryProviderLedger.RecordSourceInspection(decision, published);
    context.Mark(&NativePicaDrawCpuPhases::scenePublicationMs);
}

// Needs context.target, and fills in the context's motion fields: the previous uniforms and
// jitter, the rigid motion, the track status and the history flag. Draws that do not qualify
// return early and leave those fields as they were.
void NativePicaDrawSceneRecords::TrackNativePicaDrawHistory(NativePicaDrawContext& context) {
    const NativePicaDrawSceneRecordSinks& sinks = Sinks();
    const PicaDrawView& draw = context.draw;
    NativePicaRenderTarget& target = *context.target;
    const NativePicaDrawSceneRecordFrame frame = sinks.host.SceneRecordFrame();
    const std::uint64_t serial = frame.frameNumber;
    // Observed ahead of the history conditions, so flushes and draws without history still reach
    // the reflection environment. Whether the draw is an opaque scene write is passed along as a
    // flag, not used to filter here.
    target.reflectionEnvironment.Observe(serial, draw.fragmentShaderSource, draw.fragmentUniformBytes,
                                         OpaqueSceneWrite(draw), draw.fragmentShaderKey);
    context.Mark(&NativePicaDrawCpuPhases::reflectionEnvironmentMs);

    const bool flush = schedule_.Purpose() == PicaCompositionPurpose::DependencyFlush;
    if (draw.domain != kNativePicaSceneDomain || !frame.temporalHistoryWanted || flush ||
        draw.fragmentOperationMode != 0 || !draw.depthTestEnabled) {
        return;
    }
    bool matched = false;
    // A draw that tests depth without writing it is not tracked, but it still goes on to be
    // classified below, with no match.
    if (draw.depthWriteEnabled) {
        const RendererDuomar::PicaTemporalTrackResult track =
            sinks.temporalHistory.Track(draw, serial, sinks.sceneFrame.TemporalSample(), context.jitter);
        context.trackStatus = track.status;
        // Both tests are needed: a tracked status can come without a previous entry, in which case
        // there is nothing to measure motion against.
        if (track.status == RendererDuomar::kPicaTemporalTracked && track.previous != nullptr) {
            matched = true;
            context.previousVertexUniforms = track.previous->vertexUniformBytes;
            context.previousJitter = track.previous->jitter;
        }
    }
    bool rigid = false;
    // Rigid motion rests on a match, since it compares this draw's uniforms with the previous
    // ones. The program must also have the common rigid form, and the computation itself may still
    // give no value.
    if (matched && NativePicaCommonRigidForm(draw.temporalVertexProgram.hook_layout)) {
        if (const std::optional<std::array<float, 2>> motion =
                NativePicaRigidOriginMotion(draw.vertexUniformBytes, context.previousVertexUniforms, draw.flipped,
                                            context.jitter, context.previousJitter)) {
            context.rigidMotion = *motion;
            rigid = true;
        }
    }
    const Wexor::PicaShaderPipelineResult* result = context.shaderResult;
    const bool asksRigid = result != nullptr && result->rigid_motion_guide_written != 0;
    // Without a shader result the draw asks for no rigid guide and reports kind 0, so the
    // correspondence is chosen from the remaining inputs.
    const std::uint8_t kind = result != nullptr ? result->temporal_motion_ready : 0;
    const std::uint8_t correspondence =
        NativePicaCorrespondenceKind(rigid, asksRigid, kind, draw.temporalCorrespondenceMode);
    context.rigidMotionUsed = rigid;
    // Kind 3 alone sets the history flag. The diagnostics below receive kinds 3, 2 and 1 as
    // separate flags, plus the rigid flag, which does not depend on the kind.
    context.historyFlag = correspondence == 3;
    // Says that the draw went through classification, not that a previous frame was matched.
    context.tracked = true;
    sinks.diagnostics.RecordTemporalCorrespondence(context.trackStatus, correspondence);
    sinks.diagnostics.RecordTemporalDraw(rigid, correspondence == 3, correspondence == 2, correspondence == 1);
    context.Mark(&NativePicaDrawCpuPhases::temporalHistoryMs);
}

// Keeps references to the schedule, maps, registries and counters passed in, so they must all
// outlive this object. The scene description is allocated once here and reused for each draw.
NativePicaDrawSceneRecords::NativePicaDrawSceneRecords(
    const RendererDuomar::PicaCompositionSchedule& schedule,
    const std::unordered_map<std::uint64_t, std::uint64_t>& drawPositions,
    const std::unordered_map<std::uint64_t, RendererDuomar::VirtualShadowCaster>& casters,
    std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache,
    RendererDuomar::PicaShadowCasterAnchors& casterAnchors, NativePicaDrawWater& water,
    NativePicaGrassSurfaceCounts& sourceSurfaceCounts, NativePicaGrassSurfaceCounts& maskSurfaceCounts,
    Wexor::GrassGeometryRegistry& grassGeometry, Wexor::GrassDrawMemo& grassMemo)
    : schedule_(schedule),
      drawPositions_(drawPositions),
      preparedCasters_(casters),
      geometryCache_(geometryCache),
      casterAnchors_(casterAnchors),
      water_(water),
      sourceSurfaceCounts_(sourceSurfaceCounts),
      maskSurfaceCounts_(maskSurfaceCounts),
      grassGeometry_(grassGeometry),
      grassMemo_(grassMemo),
      sceneDesc_(std::make_unique<Wexor::PicaSceneDrawRecordDesc>()) {}

// Defined here, where the description type is complete, because a unique_ptr needs the full type
// to delete what it holds.
NativePicaDrawSceneRecords::~NativePicaDrawSceneRecords() = default;

// Runs the later records in an order set by what they read. The layout comes before the caster,
// the caster before the distance field, and the texture identities before the emission. The scene
// frame record is last, since it gathers the results of the layout, caster and texture steps.
void NativePicaDrawSceneRecords::RecordNativePicaDrawSceneRecords(NativePicaDrawContext& context) {
    const NativePicaDrawSceneRecordFrame frame = Sinks().host.SceneRecordFrame();
    const PicaDrawView& draw = context.draw;
    // The context holds a pointer to the kept layout, so it stays right for this draw and must be
    // set again for the next.
    context.nriLayout = &sceneVertexLayouts_.Build(draw);

    BuildNativePicaDrawCaster(context, frame);
    NativePicaRenderTarget& target = *context.target;
    const std::uint64_t serial = frame.frameNumber;
    const bool sceneLayerOne = context.classification.sceneLayerOne;
    // A draw without a world-to-view matrix casts no view vote, and one whose projection cannot be
    // decoded casts no projection vote below. Neither stops the other records.
    if (sceneLayerOne && draw.lightBinding.hasWorldToView) {
        target.viewAccumulator.Observe(serial, draw.lightBinding.worldToView);
    }
    water_.RecordNativePicaDrawWater(context, frame.frameNumber);
    if (sceneLayerOne) {
        if (const std::optional<Wexor::SampleProjection> projection =
                Wexor::DecodePicaPerspectiveProjection(draw.vertexUniformBytes)) {
            target.projectionAccumulator.Observe(serial, *projection);
        }
    }
    ObserveNativePicaSceneDistanceField(context, frame);
    ResolveNativePicaDrawTextureIdentities(context);
    ObserveNativePicaDrawEmission(context);
    RecordNativePicaSceneFrameDraw(context, frame);
}

// Finds or builds the draw's directional shadow caster. A caster prepared earlier for the same
// draw id is taken first; otherwise one is built from the packed geometry, with a cache and an
// anchor if the geometry is persistent. Whenever a condition fails, context.caster is left alone
// and the draw goes on without a new one.
void NativePicaDrawSceneRecords::BuildNativePicaDrawCaster(NativePicaDrawContext& context,
                                                           const NativePicaDrawSceneRecordFrame& frame) {
    const NativePicaDrawSceneRecordSinks& sinks = Sinks();
    const PicaDrawView& draw = context.draw;
    const RendererDuomar::PicaNriVertexInputLayout& layout = *context.nriLayout;
    // The pass is looked up by its name in the graph, so it is asked last, once the draw itself qualifies.
    context.casterCandidate =
        context.classification.sceneLayerOne && layout.error.empty() && !layout.bindings.empty() &&
        !layout.attributes.empty() && draw.fragmentOperationMode == 0 && draw.depthTestEnabled &&
        draw.depthWriteEnabled && !draw.alphaTestEnabled && (draw.colorWriteMask & kColorWriteRgb) != 0 &&
        sinks.directionalShadowBarriers.Valid() &&
        Wexor::PicaExtensionPassEnabled(sinks.effectGraph, Wexor::PicaExtensionPass::DirectionalShadowLighting);
    // The candidate flag has already been stored in the context, so a flush still passes it on to
    // the distance field check and the scene record, though it builds no caster.
    if (!context.casterCandidate || schedule_.Purpose() == PicaCompositionPurpose::DependencyFlush) {
        return;
    }
    if (const auto prepared = preparedCasters_.find(draw.drawId); prepared != preparedCasters_.end()) {
        context.caster = prepared->second;
        sinks.diagnostics.RecordNriDirectionalShadowPreparedReuse();
        return;
    }
    // Receives the inverse of the draw's world-to-view matrix. The inversion is the last condition
    // tested below, so a matrix that cannot be inverted means no caster.
    Wexor::DirectionalShadowMatrix inverse{};
    const Wexor::PicaPreparedGeometry* geometry = context.geometry.geometry;
    // The builder reads the packed streams; a geometry whose packing failed casts nothing.
    if (!draw.lightBinding.hasWorldToView || draw.vertexUniformBytes.size() < kVertexFloatRegisterOffset ||
        geometry == nullptr || !geometry->packed ||
        !Wexor::InvertDirectionalShadowMatrix(draw.lightBinding.worldToView, inverse)) {
        return;
    }
    // Pairs the packed payload and bindings with the attributes and bindings of the layout built
    // for this same draw, so the two have to describe the same streams.
    const RendererDuomar::PicaShadowGeometryView view{
        geometry->payload,     geometry->packedBindings, layout.attributes,      layout.bindings,
        geometry->indexOffset, draw.baseVertex,          geometry->elementCount, geometry->indexed};
    const RendererDuomar::PicaVertexShaderHookLayout& hooks = draw.temporalVertexProgram.hook_layout;
    // The builder gets the vertex block in two parts, the boolean word and the registers from byte
    // 80 on. The length test above ensures that both can be read.
    const std::uint32_t booleans = VertexBooleans(draw.vertexUniformBytes);
    const std::span<const std::uint8_t> floats = VertexFloatRegisters(draw.vertexUniformBytes);
    // Geometry that does not persist has no lasting cache entry to hold results. It gets a cache
    // that ends with this block, key 0 and no anchor, so nothing is remembered for later draws.
    if (!context.geometry.persistent) {
        RendererDuomar::PicaShadowCasterCache local;
        context.caster =
            RendererDuomar::BuildPicaShadowCaster(view, hooks, booleans, floats, inverse, 0, local, nullptr);
        return;
    }
    // The caster cache lives with the geometry's cache entry and goes when the registry evicts the geometry.
    std::shared_ptr<RendererDuomar::PicaShadowCasterCache>& cache = geometryCache_[geometry->identity].casterCache;
    // The lookup above adds a cache entry if the identity has none. The caster cache in it is made
    // on first use and shared by later draws of the same geometry.
    if (!cache) {
        cache = std::make_shared<RendererDuomar::PicaShadowCasterCache>();
    }
    // New content, another layout or another vertex shader changes the key, so a caster built for
    // the old combination is not taken for the new one. The layout hash is multiplied first
    // because equal values in a plain XOR would cancel each other out.
    const std::uint64_t key =
        geometry->identity ^ geometry->contentVersion ^ (geometry->layoutHash * kGoldenRatio) ^ draw.vertexShaderKey;
    // The anchor is looked up by geometry and draw identity and not by the key above, so a change
    // of content version alone does not lead to a different anchor lookup.
    RendererDuomar::PicaShadowCasterAnchor* anchor = RendererDuomar::LookUpShadowCasterAnchor(
        casterAnchors_, geometry->identity, draw.temporalIdentity, frame.frameNumber, draw.drawId);
    context.caster = RendererDuomar::BuildPicaShadowCaster(view, hooks, booleans, floats, inverse, key, *cache, anchor);
}

// Relies on casterCandidate, so BuildNativePicaDrawCaster must have run for this draw.
void NativePicaDrawSceneRecords::ObserveNativePicaSceneDistanceField(const NativePicaDrawContext& context,
                                                                     const NativePicaDrawSceneRecordFrame& frame) {
    const NativePicaDrawSceneRecordSinks& sinks = Sinks();
    const PicaDrawView& draw = context.draw;
    // The draw's own conditions first: the pass is looked up by its name in the graph.
    if (!context.casterCandidate || !draw.lightBinding.hasWorldToView ||
        draw.vertexUniformBytes.size() < kVertexFloatRegisterOffset ||
        !Wexor::PicaExtensionPassEnabled(sinks.effectGraph, Wexor::PicaExtensionPass::SceneDistanceField)) {
        return;
    }
    Wexor::BrixelizerScene& scene = sinks.sceneDistanceField;
    if (!scene.Available() && !sceneDistanceFieldInitTried_) {
        // Set before the attempt, so a failed initialisation is reported once and not tried again
        // for each later draw.
        sceneDistanceFieldInitTried_ = true;
        if (!scene.Initialize(frame.physicalDevice, frame.device, frame.frameSlots)) {
            std::fprintf(stderr, "KESTROWE_SCENE_DISTANCE_FIELD unavailable=\"%s\"\n",
                         scene.UnavailableReason().c_str());
        }
    }
    // No distance-field backend is built in: the scene never accepts work, so no instance is submitted.
}

// Builds one binding per texture view and notes a content hash for each unit. The emission step
// and the scene record both read these results, so this runs before them.
void NativePicaDrawSceneRecords::ResolveNativePicaDrawTextureIdentities(NativePicaDrawContext& context) {
    // The part's list keeps its capacity from draw to draw, so a draw's few units need no allocation.
    std::vector<RendererDuomar::PicaSceneTextureBinding>& bindings = textureBindings_;
    bindings.clear();
    // Cleared for each draw; otherwise a unit this draw leaves unused would keep the previous
    // draw's hash and could be observed for emission.
    context.unitContentHashes = {};
    for (const RendererDuomar::PicaTextureView& texture : context.draw.textures) {
        // The unit number indexes fixed arrays below, so a view that names a unit past the limit
        // is dropped from the list as well.
        if (texture.unit >= RendererDuomar::kPicaDrawMaxTextures) {
            continue;
        }
        const TextureRecord* record = context.unitTextures[texture.unit];
        RendererDuomar::PicaSceneTextureBinding binding;
        // A unit without a texture record still gets a binding marked as bound, with its sampling
        // state and identity but no image details.
        if (record != nullptr) {
            binding.image = record->image;
            binding.imageWidth = record->width;
            binding.imageHeight = record->height;
            binding.mipLevels = record->mipLevels;
            binding.r32Uint = context.unitViewFormats[texture.unit] == VK_FORMAT_R32_UINT ? 1 : 0;
        }
        RendererDuomar::CopyPicaTextureSampling(texture, binding);
        binding.unit = texture.unit;
        binding.bound = 1;
        // The full content identity wins. The base level hash is computed only when that is
        // absent, and it goes into separate fields so that a reader of the binding can tell the
        // two apart.
        if (texture.contentIdentityValid) {
            binding.contentIdentity = texture.contentIdentity;
            binding.contentIdentityValid = 1;
            context.unitContentHashes[texture.unit] = texture.contentIdentity;
        } else if (const std::optional<std::uint64_t> base = ResolveNativeTextureBaseLevelContentHash(texture)) {
            binding.baseLevelIdentity = *base;
            binding.baseLevelIdentityValid = 1;
            // Either kind of hash lands in the same per-unit slot, so the emission registry is
            // asked about both in the same way.
            context.unitContentHashes[texture.unit] = *base;
        }
        bindings.push_back(binding);
    }
    context.textureBindings = bindings;
}

// Reports the draw's emission strength to the registry for each texture it follows. The registry
// pointer is fetched on first use and kept.
void NativePicaDrawSceneRecords::ObserveNativePicaDrawEmission(const NativePicaDrawContext& context) {
    if (emissionRegistry_ == nullptr) {
        emissionRegistry_ = &RendererDuomar::PicaSurfaceEmissionRegistry::Instance();
    }
    RendererDuomar::PicaSurfaceEmissionRegistry& registry = *emissionRegistry_;
    // A frame that follows no key has no unit to observe.
    if (!registry.FollowsAny()) {
        return;
    }
    // Stays empty until a followed unit turns up, so draws without one never pay for decoding the
    // combiner state. After that the value is reused for the draw's remaining units.
    std::optional<float> strength;
    for (const std::optional<std::uint64_t>& hash : context.unitContentHashes) {
        if (!hash || !registry.Follows(*hash)) {
            continue;
        }
        // Every followed unit of the draw takes the one strength its combiners give.
        if (!strength) {
            strength = NativePicaDrawUnitEmission(context.draw);
        }
        registry.Observe(*hash, *strength);
    }
}

// Fills the kept description from the draw, its context and its target, and hands it to the scene
// frame. The member is reused between draws, so a new field set on just one branch would carry
// over into the next draw's record.
void NativePicaDrawSceneRecords::RecordNativePicaSceneFrameDraw(NativePicaDrawContext& context,
                                                                const NativePicaDrawSceneRecordFrame& frame) {
    using RendererDuomar::PicaSceneUniformRange;
    const PicaDrawView& draw = context.draw;
    const NativePicaRenderTarget& target = *context.target;
    const Wexor::PicaPreparedGeometry* geometry = context.geometry.geometry;
    // Leaves before the description is touched, so a draw without prepared geometry makes no
    // record and disturbs nothing.
    if (geometry == nullptr) {
        return;
    }
    // Every member this path sets is set for every draw, and no other member is ever written, so the kept
    // description holds what a new one filled for this draw would.
    Wexor::PicaSceneDrawRecordDesc& desc = *sceneDesc_;
    DescribeNativePicaSceneDraw(draw, context.effectiveDomain, desc);
    desc.shadowCaster = context.caster;

    // The viewport is the one the frame reports, while the scissor is the one placed for this
    // draw, with its extents converted to signed values.
    NativePicaResolvedRasterState(
        draw, {frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]},
        {context.scissor.x, context.scissor.y, static_cast<std::int32_t>(context.scissor.width),
         static_cast<std::int32_t>(context.scissor.height)},
        desc.resolvedRasterState);

    RendererDuomar::PicaResolvedRenderTargetState& surfaces = desc.resolvedRenderTargetState;
    surfaces.kind = RendererDuomar::kPicaSceneStateResolved;
    surfaces.namespaceId = target.key.namespaceId;
    surfaces.colorPhysicalAddress = target.key.colorAddress;
    // The framebuffer size comes from the target's key, whereas the image extents below come from
    // the target itself. The two may differ, so they are not interchangeable.
    surfaces.framebufferWidth = target.key.width;
    surfaces.framebufferHeight = target.key.height;
    surfaces.colorFormat = target.key.colorFormat;
    surfaces.depthFormat = target.key.depthFormat;
    surfaces.msaaSampleCount = frame.sampleCount;
    surfaces.color = {target.color.image,
                      target.colorSurfaceGeneration,
                      target.width,
                      target.height,
                      RendererDuomar::kPicaSceneColorSurfaceFormat,
                      1};
    surfaces.depth = {target.depth.image,
                      target.depthSurfaceGeneration,
                      target.width,
                      target.height,
                      static_cast<std::uint32_t>(frame.depthFormat),
                      1};

    DescribeSceneRecordPrograms(draw, context.shaderResult, context.uberPipeline, desc);
    // The draw view holds the layouts until the record is made: named, not copied.
    desc.vertexHookLayoutAt = &draw.temporalVertexProgram.hook_layout;
    desc.fragmentHookLayoutAt = &draw.fragmentHookLayout;
    desc.geometryIdentity = draw.geometryIdentity;
    desc.geometryContentVersion = draw.geometryContentVersion;
    desc.geometryIdentityAvailable = draw.geometryIdentityAvailable;
    desc.packedBindings = context.nriLayout->bindings;
    desc.packedAttributes = context.nriLayout->attributes;
    // The lists are the layout `Build` answered, unchanged since a record was made from them when a token
    // is kept: the frame takes its layout from the token rather than comparing the lists again.
    desc.vertexLayoutToken = sceneVertexLayouts_.SceneToken();

    NativePicaResolvedMaterialState(draw, geometry->topology, desc.resolvedMaterialState);

    // Turns a named slice into a range, with an empty range when the slice was not uploaded. The
    // enum value is the array index, so its order must match the way uniformRanges is filled.
    const auto range = [&](NativePicaUniformRange which) {
        const NativePicaUniformSlice& slice = context.uniformRanges[static_cast<std::size_t>(which)];
        return slice.present ? PicaSceneUniformRange{slice.offset, slice.size} : PicaSceneUniformRange{};
    };
    desc.uniformBuffer = frame.uniformBuffer;
    desc.uniformBufferSize = frame.uniformBufferSize;
    desc.vertexUniformRange = range(NativePicaUniformRange::Vertex);
    desc.fragmentUniformRange = range(NativePicaUniformRange::Fragment);
    desc.vertexUniformBytes = draw.vertexUniformBytes;
    desc.fragmentUniformBytes = draw.fragmentUniformBytes;
    desc.vertexUniformKey = draw.vertexUniformKey;
    desc.fragmentUniformKey = draw.fragmentUniformKey;
    // Previous uniforms only when the history supplied them; the stand-in copy is not a history.
    if (!context.previousVertexUniforms.empty()) {
        desc.hasPreviousVertexUniforms = true;
        // The offset comes from the uploaded slice but the size from the history's bytes, so the
        // range describes exactly the data named two lines below.
        desc.previousVertexUniformRange = {range(NativePicaUniformRange::PreviousVertex).offset,
                                           context.previousVertexUniforms.size()};
        desc.previousVertexUniformBytes = context.previousVertexUniforms;
    } else {
        // The reset is needed because the description is reused: without it, a draw with no
        // history would inherit the flag and bytes of the draw before it.
        desc.hasPreviousVertexUniforms = false;
        desc.previousVertexUniformRange = {};
        desc.previousVertexUniformBytes = {};
    }
    // The scene frame copies the bindings during Record, so one list that keeps its capacity serves every draw.
    // Sized once and written by position: no capacity check per binding.
    sceneVertexBindings_.resize(geometry->bindings.size());
    for (std::size_t i = 0; i < geometry->bindings.size(); ++i) {
        const RendererDuomar::PicaSceneVertexBufferBinding& binding = geometry->bindings[i];
        // Binding offsets are relative to the geometry's own block, so the block's place in the
        // buffer is added: a block at 4096 with a binding at 256 gives 4352.
        sceneVertexBindings_[i] = {binding.binding, context.placement.offset + binding.offset, binding.size,
                                   binding.stride};
    }
    desc.vertexBuffer = context.placement.buffer;
    desc.vertexBufferSize = context.placement.size;
    desc.vertexBufferBindings = sceneVertexBindings_;
    desc.indexed = geometry->indexed;
    desc.indexOffset = context.indexOffset;
    // Indexed draws count the indices held in the context, others the draw's vertices. The choice
    // follows the prepared geometry's indexed flag, the same one stored in the record.
    desc.elementCount = geometry->indexed ? context.indexCount : draw.vertexCount;
    desc.baseVertex = draw.baseVertex;
    desc.textureBindings = context.textureBindings;
    desc.perspective = context.classification.perspective;
    desc.directionalShadowEligible = context.casterCandidate;
    Wexor::PicaSceneFrame& sceneFrame = Sinks().sceneFrame;
    // Read before Record, so it is the count of earlier submissions: after 12 of them, this draw
    // covers the range that starts at 12 and has length 1.
    desc.sequenceFirst = static_cast<std::uint32_t>(sceneFrame.SubmittedCount());
    desc.sequenceCount = 1;
    // The record takes the description's references to the draw's snapshots rather than adding its own
    // (the draw view holds them too, so none is the last); a refused description still holds them, and lets
    // them go as a description made for the call alone would, in its order of destruction.
    if (sceneFrame.Record(std::move(desc)) == Wexor::PicaSceneRecordStatus::Recorded) {
        // Kept only after a successful record, when the last recorded layout is this draw's. The
        // next draw with the same lists can then name its layout by token, until Build sees other
        // lists and clears it.
        sceneVertexLayouts_.KeepSceneToken(sceneFrame.LastRecordedVertexLayout());
    }
    desc.lightSnapshots.roomShadowShells.reset();
    desc.lightSnapshots.directionalLights.reset();
    desc.lightSnapshots.pointLights.reset();
}

// Gathers the frame, settings and sequence values for the free function of the same name. The mask
// flag is passed on and also picks which of the two surface counters is used, so mask and source
// surfaces are counted apart.
bool NativePicaDrawSceneRecords::PublishNativePicaGrassSurface(const PicaDrawView& draw, std::uint64_t sequenceIndex,
                                                               bool mask) {
    // Bit 0 stands for texture unit 0, so this is true if the fragment program samples that unit.
    const bool sample0 = (draw.fragmentHookLayout.sampled_units & 1) != 0;
    const bool perspective = Wexor::UsesPicaPerspectiveProjection(draw.vertexUniformBytes);
    // The namespace qualifier is needed: inside the class the plain name finds this member and
    // hides the free function.
    return Frelk::PublishNativePicaGrassSurface(draw, Sinks().host.SceneRecordFrame().frameNumber,
                                                mask ? maskSurfaceCounts_ : sourceSurfaceCounts_,
                                                Sinks().settings.Grass, true, sample0, perspective, grassGeometry_,
                                                grassMemo_, schedule_.SequenceId(), sequenceIndex, mask);
}

}  // namespace Frelk
