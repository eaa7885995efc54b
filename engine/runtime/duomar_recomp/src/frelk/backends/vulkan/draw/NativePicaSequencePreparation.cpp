// Sequence-draw preparation: right after a composition sequence is published and before any of its draws
// is submitted, each wanted draw publishes its grass surfaces (terrain drawn later can carry interactive
// grass) and, while directional or point shadow lighting is on, an eligible opaque world draw becomes a
// virtual shadow caster recorded into the caster scene frame, so that shadow maps rendered in the middle
// of the frame hold the casters that are submitted after them. A draw that cannot cast is skipped and
// counted: one odd draw must not end the presentation.
#include "frelk/backends/vulkan/draw/NativePicaSequencePreparation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometrySources.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaGeometryPlacement.h"
#include "frelk/backends/vulkan/NativePicaSceneRecordStates.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/backends/vulkan/PicaGrassMaskDiagnostics.h"
#include "frelk/backends/vulkan/PicaSequenceDrawPreparationRule.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "frelk/wexor/shadows/PicaShadowCaster.h"

namespace Frelk {

using RendererDuomar::PicaDrawView;

namespace {

constexpr std::uint8_t kOpaqueWorldLayer = 1;
// Counted in bytes from the start of the draw's vertex uniform block.
constexpr std::size_t kVertexFloatRegisterOffset = 80;  // the boolean word, then the float registers
constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;
// Used here just to round the arena's fill level when testing whether transient geometry still
// fits.
constexpr std::uint64_t kTransientAlignment = 16;
constexpr std::uint8_t kTextureTypeShadow2d = 3;

// Rounds up by division, so the alignment need not be a power of two, and an alignment of 0 counts
// as 1. With value 100 and alignment 64, (100 + 63) / 64 gives 2 and the result is 128; a value
// already on a multiple is returned unchanged.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    const std::uint64_t step = std::max<std::uint64_t>(alignment, 1);
    return (value + step - 1) / step * step;
}

// One per process, as the line's switch is (a later renderer of the same process goes on counting).
PicaGrassMaskDiagnostics& GrassMaskDiagnostics() {
    static PicaGrassMaskDiagnostics diagnostics;
    return diagnostics;
}

// The identity a caster's texture is known by: the view's content identity, else the hash of its base level.
std::uint64_t TextureIdentity(const RendererDuomar::PicaTextureView& texture) {
    if (texture.contentIdentityValid) {
        return texture.contentIdentity;
    }
    // A texture without a computable hash gets 0, the same value an unused unit keeps in the
    // identity array that feeds the material key.
    return ResolveNativeTextureBaseLevelContentHash(texture).value_or(0);
}

}  // namespace

// What one prepared caster gathers on its way into the caster scene frame, in the frame it is prepared in.
struct NativePicaSequencePreparation::NativePicaCasterPreparation {
    NativePicaCasterPreparation(const PicaDrawView& view, const NativePicaSequencePreparationFrame& current)
        : draw(view), frame(current) {}

    // Both members are references: the frame is a local of PreparePicaSequenceDraw and the draw
    // belongs to its caller, so a preparation must not be kept beyond that call.
    const PicaDrawView& draw;
    const NativePicaSequencePreparationFrame& frame;
    // Decides whether the fragment side is filled at all. For an opaque caster the unit textures
    // stay null, no fragment uniforms are written and the texture bindings keep their defaults, so
    // later steps must test this flag before reading any of them.
    bool alphaTested = false;
    Wexor::DirectionalShadowMatrix inverseView{};
    RendererDuomar::PicaNriVertexInputLayout layout;
    Wexor::PicaGeometryResolveResult geometry;
    NativePicaGeometryPlacement placement;
    std::vector<RendererDuomar::PicaSceneVertexBufferBinding> vertexBindings;
    std::array<const TextureRecord*, RendererDuomar::kPicaDrawMaxTextures> unitTextures{};
    const TextureRecord* lightingTable = nullptr;
    std::uint64_t vertexUniformOffset = 0;
    std::uint64_t fragmentUniformOffset = 0;
    RendererDuomar::VirtualShadowCaster caster;
    std::array<RendererDuomar::PicaSceneTextureBinding, RendererDuomar::kPicaDrawMaxTextures> textureBindings{};
};

// The result tells a broken call from a draw that merely casts nothing. False means the call came
// outside its sequence or something threw, with the reason in error when one is given; an
// unwanted, ineligible or refused draw returns true, so a caller cannot take true as proof that a
// caster was recorded.
bool NativePicaSequencePreparation::PreparePicaSequenceDraw(const PicaDrawView& draw, std::string* error) {
    const NativePicaSequencePreparationFrame frame = host_->SequencePreparationFrame();
    // Being active is not enough: a caster frame still carrying another frame's number would take
    // in casters whose buffer offsets belong to this frame's arenas.
    const bool casterFrame = casterSceneFrame_->Active() && casterSceneFrame_->FrameId() == frame.frameNumber;
    if (!frame.frameActive || !schedule_.Valid() || !casterFrame) {
        if (error != nullptr) {
            *error = "native PICA draw prepared outside its published sequence";
        }
        return false;
    }
    // The state the rule reads is the state the caster decision reads: nothing below changes it.
    const PicaSequenceDrawPreparationState state = host_->SequenceDrawPreparationState();
    if (!PicaSequenceDrawPreparationWanted(state, RendererDuomar::BuildPicaCompositionDrawReference(draw))) {
        return true;
    }
    try {
        // Grass comes before the layer and lighting test below, so a draw in another layer, or one
        // prepared with shadow lighting off, still publishes its surfaces. If this step throws,
        // the catch below ends the call and the draw gets no caster either.
        if (state.geometryProvider && !draw.nativeActorGeometry) {
            PrepareNativePicaSequenceGrass(draw, frame.frameNumber);
        }
        if ((!state.directionalShadowLighting && !state.pointShadowLighting) || draw.layer != kOpaqueWorldLayer) {
            return true;
        }
        PrepareNativePicaSequenceCaster(draw, frame);
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

void NativePicaSequencePreparation::PrepareNativePicaSequenceGrass(const PicaDrawView& draw,
                                                                   std::uint32_t frameNumber) {
    // The clock starts before the position lookup, so the reported milliseconds cover both the
    // lookup and the publishing.
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const auto position = drawPositions_.find(draw.drawId);
    if (position == drawPositions_.end()) {
        // The scheduler offered a draw its own sequence does not list: not the guest's doing.
        throw std::runtime_error("native PICA draw is missing from its published sequence");
    }
    const bool published = host_->PublishNativePicaMaskGrassSurface(draw, position->second);
    if (!PicaGrassMaskDiagnosticsEnabled()) {
        return;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Count is fed on each publish while diagnostics are on, but text is printed just when it
    // hands back a line.
    if (const std::optional<std::string> line = GrassMaskDiagnostics().Count(frameNumber, published, elapsed)) {
        std::fputs(line->c_str(), stderr);
    }
}

// Every step that can refuse the draw runs before the first step that consumes arena space: the
// refusal rule, the view inversion, the geometry, the textures and the fit test all precede
// PlaceNativePicaGeometry. Each early return records a failed preparation, so the diagnostics
// account for every draw that enters here without throwing. After placement the order is uniforms,
// caster, record, because each reads what the one before it stored in the preparation.
void NativePicaSequencePreparation::PrepareNativePicaSequenceCaster(const PicaDrawView& draw,
                                                                    const NativePicaSequencePreparationFrame& frame) {
    NativePicaCasterPreparation preparation(draw, frame);
    // The short circuit matters: the matrix is inverted just for draws the rule accepts. A view
    // matrix that cannot be inverted rules the caster out, because the caster builder needs the
    // inverse.
    if (PicaSequenceCasterRefusalOf(draw) != PicaSequenceCasterRefusal::None ||
        !Wexor::InvertDirectionalShadowMatrix(draw.lightBinding.worldToView, preparation.inverseView)) {
        diagnostics_->RecordNriDirectionalShadowPreparation(false, false);
        return;
    }
    preparation.alphaTested = PicaSequenceCasterAlphaTested(draw);

    NativePicaDrawGeometrySources sources;
    if (!DescribeNativePicaDrawGeometrySources(draw, sources)) {
        diagnostics_->RecordNriDirectionalShadowPreparation(false, false);
        return;
    }
    preparation.layout = Wexor::BuildPicaNriVertexInputLayout(sources.Bindings(), sources.Attributes());
    // The caster builder reads the packed streams.
    preparation.geometry = host_->ResolveNativePicaGeometry(draw, sources, true);
    const Wexor::PicaPreparedGeometry* geometry = preparation.geometry.geometry;
    if (geometry == nullptr) {
        // Geometry the registry cannot lay out is the guest's; the draw itself is skipped when submitted.
        diagnostics_->RecordNriDirectionalShadowPreparation(false, false);
        return;
    }
    // An opaque caster needs no textures, so a texture that cannot be resolved costs an
    // alpha-tested draw its shadow but never an opaque one.
    if (preparation.alphaTested) {
        const bool resolved = ResolveNativePicaCasterTextures(preparation);
        diagnostics_->RecordNriDirectionalShadowPreparedAlpha(resolved);
        if (!resolved) {
            diagnostics_->RecordNriDirectionalShadowPreparation(false, false);
            return;
        }
    }
    // Persistent geometry takes nothing from the frame's vertex arena and passes at once.
    // Transient geometry must fit into what is left: with 100 bytes used and a payload of 50, the
    // start rounds up to 112 and the arena must hold at least 162 bytes. A draw that does not fit
    // is skipped here, before placement.
    const bool fits =
        preparation.geometry.persistent ||
        AlignUp(*frame.vertexBytesUsed, kTransientAlignment) + geometry->payload.size() <= frame.vertexArena->size;
    const RendererDuomar::PicaNriVertexInputLayout& layout = preparation.layout;
    if (!fits || !geometry->packed || geometry->payload.empty() || !layout.error.empty() || layout.bindings.empty() ||
        layout.attributes.empty()) {
        diagnostics_->RecordNriDirectionalShadowPreparation(false, false);
        return;
    }
    preparation.placement = host_->PlaceNativePicaGeometry(preparation.geometry, nullptr);
    // Binding offsets count from the start of the payload, while the recorded draw needs them from
    // the start of the buffer. A payload placed at 112 with a binding at 32 is therefore bound at
    // 144.
    for (const RendererDuomar::PicaSceneVertexBufferBinding& binding : geometry->bindings) {
        preparation.vertexBindings.push_back(
            {binding.binding, preparation.placement.offset + binding.offset, binding.size, binding.stride});
    }
    WriteNativePicaCasterUniforms(preparation);
    BuildNativePicaPreparedCaster(preparation);
    RecordNativePicaPreparedCaster(preparation);
}

bool NativePicaSequencePreparation::ResolveNativePicaCasterTextures(NativePicaCasterPreparation& preparation) {
    const PicaDrawView& draw = preparation.draw;
    // Every unit starts on the fallback texture, so BuildNativePicaPreparedCaster can dereference
    // all units even when the draw uses one or none.
    preparation.unitTextures.fill(&host_->FallbackTexture());
    for (const RendererDuomar::PicaTextureView& texture : draw.textures) {
        // The content identity is handed over just when the view marks it valid; otherwise null is
        // passed, so a stale value in the field is not taken for an identity.
        const TextureRecord* record = host_->GetOrCreateNativePicaTexture(
            texture, nullptr, preparation.frame.texturePackGeneration, draw.namespaceId,
            texture.contentIdentityValid ? &texture.contentIdentity : nullptr);
        if (record == nullptr) {
            return false;
        }
        // The unit indexes a fixed array without a check, so it must be below
        // kPicaDrawMaxTextures.
        preparation.unitTextures[texture.unit] = record;
    }
    // A draw without table entries leaves lightingTable null, which RecordNativePicaPreparedCaster
    // reads as "bind no auxiliary texture". A table that exists but cannot be created fails the
    // whole caster instead.
    if (draw.lightingLut.entryCount != 0) {
        preparation.lightingTable = host_->GetOrCreateNativePicaLightingLut(draw.lightingLut, nullptr);
        if (preparation.lightingTable == nullptr) {
            return false;
        }
    }
    return true;
}

void NativePicaSequencePreparation::WriteNativePicaCasterUniforms(NativePicaCasterPreparation& preparation) {
    const PicaDrawView& draw = preparation.draw;
    const std::uint64_t alignment = preparation.frame.uniformAlignment;
    const std::uint64_t vertexBytes = draw.vertexUniformBytes.size();
    const std::uint64_t fragmentBytes = preparation.alphaTested ? draw.fragmentUniformBytes.size() : 0;
    // Room for both blocks is requested in one go, so the arena is not replaced between the two
    // copies. Each size is rounded up by itself: 300 vertex bytes and 100 fragment bytes at
    // alignment 256 ask for 512 + 256 = 768 bytes.
    host_->EnsureFrameUniformCapacity(AlignUp(vertexBytes, alignment) + AlignUp(fragmentBytes, alignment), alignment);
    // Read after the growth: it may have replaced the slot's arena.
    std::uint64_t& used = *preparation.frame.uniformBytesUsed;
    auto* base = static_cast<std::uint8_t*>(preparation.frame.uniformArena->mapped);
    // Offsets are aligned but the fill level is not, so each writer must round up first. With 700
    // bytes used and alignment 256, 300 vertex bytes go to 768 and end at 1068; 100 fragment bytes
    // then go to 1280 and leave the level at 1380. The level is a reference into the frame's
    // state, so later users of the arena start behind these bytes.
    preparation.vertexUniformOffset = AlignUp(used, alignment);
    std::memcpy(base + preparation.vertexUniformOffset, draw.vertexUniformBytes.data(), vertexBytes);
    used = preparation.vertexUniformOffset + vertexBytes;
    if (preparation.alphaTested) {
        preparation.fragmentUniformOffset = AlignUp(used, alignment);
        std::memcpy(base + preparation.fragmentUniformOffset, draw.fragmentUniformBytes.data(), fragmentBytes);
        used = preparation.fragmentUniformOffset + fragmentBytes;
    }
}

void NativePicaSequencePreparation::BuildNativePicaPreparedCaster(NativePicaCasterPreparation& preparation) {
    const PicaDrawView& draw = preparation.draw;
    const Wexor::PicaPreparedGeometry& geometry = *preparation.geometry.geometry;
    const RendererDuomar::PicaShadowGeometryView view{
        geometry.payload,     geometry.packedBindings, preparation.layout.attributes, preparation.layout.bindings,
        geometry.indexOffset, draw.baseVertex,         geometry.elementCount,         geometry.indexed};
    std::uint32_t booleans = 0;
    // Copied rather than cast, because the byte span promises no alignment for a 32-bit read.
    std::memcpy(&booleans, draw.vertexUniformBytes.data(), sizeof(booleans));
    // The vertex uniform block must be at least kVertexFloatRegisterOffset bytes long; a shorter
    // span would break the precondition of subspan.
    const std::span<const std::uint8_t> floats = draw.vertexUniformBytes.subspan(kVertexFloatRegisterOffset);
    const RendererDuomar::PicaVertexShaderHookLayout& hooks = draw.temporalVertexProgram.hook_layout;
    if (preparation.geometry.persistent) {
        // The caster cache lives with the geometry's persistent buffers and goes when the registry evicts it.
        std::shared_ptr<RendererDuomar::PicaShadowCasterCache>& cache = geometryCache_[geometry.identity].casterCache;
        if (!cache) {
            cache = std::make_shared<RendererDuomar::PicaShadowCasterCache>();
        }
        // The key mixes what the cached result depends on across draws: which geometry, which
        // version of its content, which vertex shader and which layout. The layout hash is
        // multiplied by an odd constant, which spreads its bits without merging two different
        // hashes, since the product wraps modulo 2^64.
        const std::uint64_t key =
            geometry.identity ^ geometry.contentVersion ^ draw.vertexShaderKey ^ (geometry.layoutHash * kGoldenRatio);
        RendererDuomar::PicaShadowCasterAnchor* anchor = RendererDuomar::LookUpShadowCasterAnchor(
            casterAnchors_, geometry.identity, draw.temporalIdentity, preparation.frame.frameNumber, draw.drawId);
        preparation.caster = RendererDuomar::BuildPicaShadowCaster(view, hooks, booleans, floats,
                                                                   preparation.inverseView, key, *cache, anchor);
    } else {
        // Transient geometry gets a throwaway cache, key 0 and no anchor, so nothing computed for
        // it outlives this call.
        RendererDuomar::PicaShadowCasterCache none;
        preparation.caster = RendererDuomar::BuildPicaShadowCaster(view, hooks, booleans, floats,
                                                                   preparation.inverseView, 0, none, nullptr);
    }
    // Actor geometry counts as dynamic unless the draw marks the actor as static; geometry that is
    // not an actor's is never dynamic.
    preparation.caster.dynamic = draw.nativeActorGeometry && !draw.staticShadowActor;
    preparation.caster.objectIdentity = draw.nativeActorIdentity;
    if (!preparation.alphaTested) {
        return;
    }
    std::array<std::uint64_t, RendererDuomar::kPicaDrawMaxTextures> identities{};
    // The first pass gives every unit a valid image, the fallback included. The second pass adds
    // sampling, identity and the bound flag just for units the draw really textures, so an unused
    // unit has an image but stays unbound.
    for (std::uint8_t unit = 0; unit < RendererDuomar::kPicaDrawMaxTextures; ++unit) {
        const TextureRecord& record = *preparation.unitTextures[unit];
        RendererDuomar::PicaSceneTextureBinding& binding = preparation.textureBindings[unit];
        binding.image = record.image;
        binding.imageWidth = record.width;
        binding.imageHeight = record.height;
        binding.mipLevels = record.mipLevels;
        binding.unit = unit;
    }
    for (const RendererDuomar::PicaTextureView& texture : draw.textures) {
        RendererDuomar::PicaSceneTextureBinding& binding = preparation.textureBindings[texture.unit];
        identities[texture.unit] = TextureIdentity(texture);
        RendererDuomar::CopyPicaTextureSampling(texture, binding);
        binding.r32Uint = texture.type == kTextureTypeShadow2d ? 1 : 0;
        binding.contentIdentity = texture.contentIdentity;
        binding.contentIdentityValid = texture.contentIdentityValid ? 1 : 0;
        binding.bound = 1;
    }
    std::uint64_t& key = preparation.caster.materialKey;
    // Casters with the same geometry but different alpha material need different keys, so the
    // material hash is folded in. A zero key stays zero instead of turning into a key made from
    // the material alone. With key 4 the shifts contribute 256 and 1, giving 4 ^ (hash +
    // kGoldenRatio + 257). The right side is computed in full before the assignment through the
    // reference.
    if (key != 0) {
        const std::uint64_t hash = HashAlphaCasterMaterial(draw, identities);
        key = key ^ (hash + kGoldenRatio + (key << 6) + (key >> 2));
    }
}

// Copies everything the record needs from the draw and the preparation into one description. It
// reports no result to the caller: the outcome shows up in preparedCasters_ and in the
// diagnostics.
void NativePicaSequencePreparation::RecordNativePicaPreparedCaster(NativePicaCasterPreparation& preparation) {
    const PicaDrawView& draw = preparation.draw;
    const Wexor::PicaPreparedGeometry& geometry = *preparation.geometry.geometry;
    const bool alpha = preparation.alphaTested;
    Wexor::PicaSceneDrawRecordDesc desc = DescribeNativePicaSceneDraw(draw, draw.domain);
    desc.shadowCaster = preparation.caster;
    // No render target is involved: the raster state holds only the guest viewport.
    desc.resolvedRasterState = NativePicaResolvedRasterState(
        draw, {draw.viewportCornerX, draw.viewportCornerY, draw.viewportWidth, draw.viewportHeight}, {});
    RendererDuomar::PicaResolvedRenderTargetState& surfaces = desc.resolvedRenderTargetState;
    surfaces.kind = RendererDuomar::kPicaSceneStateResolved;
    surfaces.namespaceId = draw.namespaceId;
    surfaces.colorPhysicalAddress = draw.colorPhysicalAddress;
    surfaces.framebufferWidth = draw.framebufferWidth;
    surfaces.framebufferHeight = draw.framebufferHeight;
    surfaces.colorFormat = draw.colorFormat;
    surfaces.depthFormat = draw.depthFormat;
    surfaces.msaaSampleCount = preparation.frame.sampleCount;

    desc.canonicalIdentity = draw.canonicalIdentity;
    // Plain and effective shader fields get the same values, so the record describes the draw's
    // own shaders without a substitution.
    desc.vertexShaderKey = desc.effectiveVertexShaderKey = draw.vertexShaderKey;
    desc.vertexShaderSource = desc.effectiveVertexShaderSource = draw.vertexShaderSource;
    desc.vertexSourceIdentity = desc.effectiveVertexSourceIdentity = draw.vertexSourceIdentity;
    desc.fragmentShaderKey = desc.effectiveFragmentShaderKey = draw.fragmentShaderKey;
    desc.fragmentShaderSource = desc.effectiveFragmentShaderSource = draw.fragmentShaderSource;
    desc.fragmentSourceIdentity = desc.effectiveFragmentSourceIdentity = draw.fragmentSourceIdentity;
    desc.vertexHookLayout = draw.temporalVertexProgram.hook_layout;
    desc.fragmentHookLayout.tag = 0;  // an opaque caster leaves the frame's fragment layouts alone
    if (alpha) {
        desc.fragmentHookLayout = draw.fragmentHookLayout;
        // The uber shader is taken over just when it has source and its hook layout is valid for
        // that very source. Key, source, identity and layout change together, because a layout
        // paired with another source would describe the wrong text. Otherwise the draw's own
        // fragment shader stays in place.
        if (!draw.uberFragmentSource.empty() && draw.uberFragmentHookLayout.ValidFor(draw.uberFragmentSource)) {
            desc.fragmentShaderKey = desc.effectiveFragmentShaderKey = draw.uberFragmentKey;
            desc.fragmentShaderSource = desc.effectiveFragmentShaderSource = draw.uberFragmentSource;
            desc.fragmentSourceIdentity = desc.effectiveFragmentSourceIdentity = draw.uberFragmentSourceIdentity;
            desc.fragmentHookLayout = draw.uberFragmentHookLayout;
        }
    }
    desc.geometryIdentity = draw.geometryIdentity;
    desc.geometryContentVersion = draw.geometryContentVersion;
    desc.geometryIdentityAvailable = draw.geometryIdentityAvailable;
    desc.packedBindings = preparation.layout.bindings;
    desc.packedAttributes = preparation.layout.attributes;
    desc.resolvedMaterialState = NativePicaResolvedMaterialState(draw, geometry.topology);

    // Must be read after WriteNativePicaCasterUniforms, whose capacity request may replace the
    // arena; the offsets stored in the preparation belong to the arena as it stands now.
    const BufferAllocation& uniforms = *preparation.frame.uniformArena;
    desc.uniformBuffer = uniforms.buffer;
    desc.uniformBufferSize = uniforms.size;
    desc.vertexUniformRange = {preparation.vertexUniformOffset, draw.vertexUniformBytes.size()};
    // An opaque caster leaves the fragment range and bytes at their defaults, since no fragment
    // block was written for it.
    if (alpha) {
        desc.fragmentUniformRange = {preparation.fragmentUniformOffset, draw.fragmentUniformBytes.size()};
        desc.fragmentUniformBytes = draw.fragmentUniformBytes;
    }
    desc.vertexUniformBytes = draw.vertexUniformBytes;
    desc.vertexBuffer = preparation.placement.buffer;
    desc.vertexBufferSize = preparation.placement.size;
    desc.vertexBufferBindings = preparation.vertexBindings;
    desc.indexed = draw.indexed;
    desc.baseVertex = draw.baseVertex;
    // Made absolute like the vertex bindings: a payload placed at 4096 with its indices at 512
    // gives 4608.
    desc.indexOffset = preparation.placement.offset + geometry.indexOffset;
    // An indexed draw takes its count from the resolved geometry, a non-indexed one from the draw
    // itself.
    desc.elementCount = draw.indexed ? geometry.elementCount : draw.vertexCount;
    if (alpha) {
        desc.textureBindings = preparation.textureBindings;
        if (preparation.lightingTable != nullptr) {
            desc.auxiliaryTexture.image = preparation.lightingTable->image;
            desc.auxiliaryTexture.imageWidth = preparation.lightingTable->width;
            desc.auxiliaryTexture.imageHeight = preparation.lightingTable->height;
            desc.auxiliaryTexture.mipLevels = preparation.lightingTable->mipLevels;
            desc.auxiliaryTexture.r32Uint = 1;
            desc.auxiliaryTexture.bound = 1;
        }
    }
    desc.perspective = true;
    desc.directionalShadowEligible = true;

    // Taken before recording, so it is the position the new draw gets when it is appended: with
    // five draws stored, the index is 5. The caster query comes second in the condition, so it is
    // not asked about a position that Record did not fill.
    const std::size_t index = casterSceneFrame_->Draws().size();
    const bool stored = casterSceneFrame_->Record(desc) == Wexor::PicaSceneRecordStatus::Recorded &&
                        casterSceneFrame_->DirectionalShadowCaster(index);
    if (stored) {
        // Preparing the same draw id again replaces the earlier caster instead of keeping the old
        // one. A caster that was not stored leaves the map untouched.
        preparedCasters_.insert_or_assign(draw.drawId, preparation.caster);
    }
    // The second flag marks a stored caster built from transient geometry, so it can never be true
    // when the first is false.
    diagnostics_->RecordNriDirectionalShadowPreparation(stored, stored && !preparation.geometry.persistent);
}

}  // namespace Frelk
