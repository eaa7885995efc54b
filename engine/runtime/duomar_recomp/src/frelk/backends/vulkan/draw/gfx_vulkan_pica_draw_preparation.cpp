// Sequence-draw preparation: right after a composition sequence is published and before any of its draws
// is submitted, each wanted draw publishes its grass surfaces (terrain drawn later can carry interactive
// grass) and, while directional or point shadow lighting is on, an eligible opaque world draw becomes a
// virtual shadow caster recorded into the caster scene frame, so that shadow maps rendered in the middle
// of the frame hold the casters that are submitted after them. A draw that cannot cast is skipped and
// counted: one odd draw must not end the presentation.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometrySources.h"
#include "frelk/backends/vulkan/NativePicaSceneRecordStates.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/backends/vulkan/PicaGrassMaskDiagnostics.h"
#include "frelk/backends/vulkan/PicaSequenceDrawPreparationRule.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/shadows/PicaShadowCaster.h"

namespace Frelk {

using RendererDuomar::PicaDrawView;

namespace {

constexpr std::uint8_t kOpaqueWorldLayer = 1;
constexpr std::size_t kVertexFloatRegisterOffset = 80;  // the boolean word, then the float registers
// The constant is odd, so multiplying by it modulo 2^64 maps distinct layout hashes to distinct
// products before they are folded into a cache key.
constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t kTransientAlignment = 16;
constexpr std::uint8_t kTextureTypeShadow2d = 3;

// Divides instead of masking, so the alignment need not be a power of two, and an alignment of 0
// counts as 1. With alignment 16, 20 becomes (20 + 15) / 16 * 16 = 32, while 32 stays 32.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    const std::uint64_t step = std::max<std::uint64_t>(alignment, 1);
    return (value + step - 1) / step * step;
}

// The function-local static is built on first use and kept for the process, so its counts carry
// over from one frame to the next.
PicaGrassMaskDiagnostics& GrassMaskDiagnostics() {
    static PicaGrassMaskDiagnostics diagnostics;
    return diagnostics;
}

// The identity a caster's texture is known by: the view's content identity, else the hash of its base level.
std::uint64_t TextureIdentity(const RendererDuomar::PicaTextureView& texture) {
    if (texture.contentIdentityValid) {
        return texture.contentIdentity;
    }
    // A texture without a hash gets 0, so two such textures look alike to the material hash.
    return ResolveNativeTextureBaseLevelContentHash(texture).value_or(0);
}

}  // namespace

// What one prepared caster gathers on its way into the caster scene frame.
struct GfxRenderingAPIVulkan::NativePicaCasterPreparation {
    // Holds the draw by reference, so a preparation must not outlive the view it was made from. It
    // lives on the stack of PrepareNativePicaSequenceCaster, and the later steps fill its fields
    // in turn.
    explicit NativePicaCasterPreparation(const PicaDrawView& view) : draw(view) {}

    const PicaDrawView& draw;
    bool alphaTested = false;
    Wexor::DirectionalShadowMatrix inverseView{};
    RendererDuomar::PicaNriVertexInputLayout layout;
    Wexor::PicaGeometryResolveResult geometry;
    NativePicaGeometryPlacement placement;
    // Offsets here count from the start of the placed buffer, not from the start of the geometry's
    // payload.
    std::vector<RendererDuomar::PicaSceneVertexBufferBinding> vertexBindings;
    // Borrowed pointers, filled for alpha-tested casters alone. They stay null for an opaque one,
    // so code that reads them must test alphaTested first.
    std::array<TextureRecord*, RendererDuomar::kPicaDrawMaxTextures> unitTextures{};
    TextureRecord* lightingTable = nullptr;
    // Both offsets are byte positions in the current frame slot's uniform arena. The fragment one
    // keeps 0 for an opaque caster, where it means unused rather than the arena's start.
    std::uint64_t vertexUniformOffset = 0;
    std::uint64_t fragmentUniformOffset = 0;
    RendererDuomar::VirtualShadowCaster caster;
    std::array<RendererDuomar::PicaSceneTextureBinding, RendererDuomar::kPicaDrawMaxTextures> textureBindings{};
};

// False means the sequence or the preparation itself failed, with the reason in error when the
// caller passed one. A draw that is not wanted, or that turns out unable to cast, still returns
// true.
bool GfxRenderingAPIVulkan::PreparePicaSequenceDraw(const PicaDrawView& draw, std::string* error) {
    // An active caster frame is not enough: its id must equal the current frame number, or casters
    // would be added to the scene of another frame.
    const bool casterFrame = casterSceneFrame_.Active() && casterSceneFrame_.FrameId() == frameState_.frameNumber;
    if (!frameState_.frameActive || !drawRecorder_.compositionSchedule_.Valid() || !casterFrame) {
        if (error != nullptr) {
            *error = "native PICA draw prepared outside its published sequence";
        }
        return false;
    }
    if (!WantsPicaSequenceDrawPreparation(RendererDuomar::BuildPicaCompositionDrawReference(draw))) {
        return true;
    }
    // Exceptions from either step end here and become a false result with their message. Grass
    // published before a caster failure is not withdrawn.
    try {
        // Actor geometry is kept out of the grass step but goes on to the caster step below.
        if (geometryProviderPlan_.Valid() && !draw.nativeActorGeometry) {
            PrepareNativePicaSequenceGrass(draw);
        }
        const PicaSequenceDrawPreparationState state = SequenceDrawPreparationState();
        // One kind of shadow lighting is enough to go on. With point lighting on and directional
        // off, a draw in layer 1 is prepared and a draw in any other layer returns here as a
        // success.
        if ((!state.directionalShadowLighting && !state.pointShadowLighting) || draw.layer != kOpaqueWorldLayer) {
            return true;
        }
        PrepareNativePicaSequenceCaster(draw);
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

// Looks up the draw's place in the published sequence and hands it to the grass publication. The
// publication's result feeds the diagnostics alone; a surface that was not published is no error.
void GfxRenderingAPIVulkan::PrepareNativePicaSequenceGrass(const PicaDrawView& draw) {
    // Taken before the lookup, so the reported time covers the lookup, the context and the
    // publication.
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const auto position = drawRecorder_.sequenceDrawPositions_.find(draw.drawId);
    if (position == drawRecorder_.sequenceDrawPositions_.end()) {
        // The scheduler offered a draw its own sequence does not list: not the guest's doing.
        throw std::runtime_error("native PICA draw is missing from its published sequence");
    }
    // The grass layer publishes in mask mode here, with the draw's place in the sequence.
    const NativePicaDrawContext context(draw);
    const bool published = PublishNativePicaGrassSurface(context, position->second, true);
    if (!PicaGrassMaskDiagnosticsEnabled()) {
        return;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Each call is counted, but text is printed just when the counter hands back a line.
    if (const std::optional<std::string> line =
            GrassMaskDiagnostics().Count(frameState_.frameNumber, published, elapsed)) {
        std::fputs(line->c_str(), stderr);
    }
}

// Checks everything that can refuse the draw before PlaceNativePicaGeometry and the uniform write,
// so a skipped draw leaves no vertex or uniform bytes behind in the frame's arenas. Each early
// return records one failed preparation, and the last step records the outcome of the others.
void GfxRenderingAPIVulkan::PrepareNativePicaSequenceCaster(const PicaDrawView& draw) {
    NativePicaCasterPreparation preparation(draw);
    // The refusal test runs first, so the matrix is inverted just for draws that passed it. The
    // inverse is needed later to build the caster, and a view matrix that cannot be inverted rules
    // the draw out.
    if (PicaSequenceCasterRefusalOf(draw) != PicaSequenceCasterRefusal::None ||
        !Wexor::InvertDirectionalShadowMatrix(draw.lightBinding.worldToView, preparation.inverseView)) {
        diagnostics_.RecordNriDirectionalShadowPreparation(false, false);
        return;
    }
    preparation.alphaTested = PicaSequenceCasterAlphaTested(draw);

    NativePicaDrawGeometrySources sources;
    // Fails when the draw has more vertex bindings or attributes than the fixed arrays of the
    // record hold. The described streams point into the draw's own bytes, which must stay alive
    // until the geometry is resolved.
    if (!DescribeNativePicaDrawGeometrySources(draw, sources)) {
        diagnostics_.RecordNriDirectionalShadowPreparation(false, false);
        return;
    }
    preparation.layout = Wexor::BuildPicaNriVertexInputLayout(sources.Bindings(), sources.Attributes());
    // The caster builder reads the packed streams.
    preparation.geometry = ResolveNativePicaGeometry(draw, sources, true);
    const Wexor::PicaPreparedGeometry* geometry = preparation.geometry.geometry;
    if (geometry == nullptr) {
        // Geometry the registry cannot lay out is the guest's; the draw itself is skipped when submitted.
        diagnostics_.RecordNriDirectionalShadowPreparation(false, false);
        return;
    }
    // An opaque caster needs no textures. An alpha-tested one does, because its texels decide
    // which parts cast, so a missing texture drops the whole caster instead of giving it a wrong
    // outline.
    if (preparation.alphaTested) {
        const bool resolved = ResolveNativePicaCasterTextures(preparation);
        diagnostics_.RecordNriDirectionalShadowPreparedAlpha(resolved);
        if (!resolved) {
            diagnostics_.RecordNriDirectionalShadowPreparation(false, false);
            return;
        }
    }
    const FrameResources& slot = frameResources_[frameState_.frameSlot];
    // Persistent geometry passes without a look at the arena. For transient geometry with 1000
    // bytes used and a 500 byte payload, the start rounds up to 1008 and the end is 1508, so an
    // arena of 1508 bytes fits and one of 1507 does not.
    const bool fits =
        preparation.geometry.persistent ||
        AlignUp(slot.vertexBytesUsed, kTransientAlignment) + geometry->payload.size() <= slot.vertexArena.size;
    const RendererDuomar::PicaNriVertexInputLayout& layout = preparation.layout;
    if (!fits || !geometry->packed || geometry->payload.empty() || !layout.error.empty() || layout.bindings.empty() ||
        layout.attributes.empty()) {
        diagnostics_.RecordNriDirectionalShadowPreparation(false, false);
        return;
    }
    // From here on the draw takes arena space, so any new reason to refuse it belongs above this
    // line.
    preparation.placement = PlaceNativePicaGeometry(preparation.geometry);
    // Moves each binding from payload-relative to buffer-relative: a binding at 256 in a payload
    // placed at 4096 is bound at 4352.
    for (const RendererDuomar::PicaSceneVertexBufferBinding& binding : geometry->bindings) {
        preparation.vertexBindings.push_back(
            {binding.binding, preparation.placement.offset + binding.offset, binding.size, binding.stride});
    }
    // The order matters: recording reads the uniform offsets written by the first step and copies
    // the caster finished by the second.
    WriteNativePicaCasterUniforms(preparation);
    BuildNativePicaPreparedCaster(preparation);
    RecordNativePicaPreparedCaster(preparation);
}

bool GfxRenderingAPIVulkan::ResolveNativePicaCasterTextures(NativePicaCasterPreparation& preparation) {
    const PicaDrawView& draw = preparation.draw;
    // Every unit starts at the fallback texture, because BuildNativePicaPreparedCaster
    // dereferences all of them, including those the draw never names.
    preparation.unitTextures.fill(&fallbackTexture_);
    // The unit number indexes fixed arrays here and again when the bindings are built, so it must
    // stay below kPicaDrawMaxTextures. If two views name the same unit, the later one wins.
    for (const RendererDuomar::PicaTextureView& texture : draw.textures) {
        TextureRecord* record =
            GetOrCreateNativePicaTexture(texture, nullptr, texturePackGeneration_, draw.namespaceId,
                                         texture.contentIdentityValid ? &texture.contentIdentity : nullptr);
        if (record == nullptr) {
            return false;
        }
        preparation.unitTextures[texture.unit] = record;
    }
    // A table without entries leaves lightingTable null, which the recording step takes as no
    // auxiliary texture. A table that has entries but gets no record fails the caster.
    if (draw.lightingLut.entryCount != 0) {
        preparation.lightingTable = GetOrCreateNativePicaLightingLut(draw.lightingLut, nullptr);
        if (preparation.lightingTable == nullptr) {
            return false;
        }
    }
    return true;
}

// Copies the vertex block, then for alpha-tested casters the fragment block, into the frame slot's
// uniform arena. With alignment 64, 10 bytes used, a vertex block of 100 and a fragment block of
// 50, they land at 64 to 164 and 192 to 242, and the used count ends at 242.
void GfxRenderingAPIVulkan::WriteNativePicaCasterUniforms(NativePicaCasterPreparation& preparation) {
    const PicaDrawView& draw = preparation.draw;
    const std::uint64_t alignment = uniformBufferAlignment_;
    const std::uint64_t vertexBytes = draw.vertexUniformBytes.size();
    const std::uint64_t fragmentBytes = preparation.alphaTested ? draw.fragmentUniformBytes.size() : 0;
    // Capacity for both blocks is asked for at once, before the mapped pointer and the used count
    // are read, so both writes go to the same arena.
    EnsureFrameUniformCapacity(AlignUp(vertexBytes, alignment) + AlignUp(fragmentBytes, alignment), alignment);
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    auto* base = static_cast<std::uint8_t*>(slot.uniformArena.mapped);
    preparation.vertexUniformOffset = AlignUp(slot.uniformBytesUsed, alignment);
    std::memcpy(base + preparation.vertexUniformOffset, draw.vertexUniformBytes.data(), vertexBytes);
    // The count stops at the last written byte without padding, so whoever writes next must align
    // its own start.
    slot.uniformBytesUsed = preparation.vertexUniformOffset + vertexBytes;
    if (preparation.alphaTested) {
        preparation.fragmentUniformOffset = AlignUp(slot.uniformBytesUsed, alignment);
        std::memcpy(base + preparation.fragmentUniformOffset, draw.fragmentUniformBytes.data(), fragmentBytes);
        slot.uniformBytesUsed = preparation.fragmentUniformOffset + fragmentBytes;
    }
}

void GfxRenderingAPIVulkan::BuildNativePicaPreparedCaster(NativePicaCasterPreparation& preparation) {
    const PicaDrawView& draw = preparation.draw;
    const Wexor::PicaPreparedGeometry& geometry = *preparation.geometry.geometry;
    // Filled by position, so the order must follow the struct's fields. The packed bindings locate
    // the streams in the payload, while the layout's bindings and attributes say how to read them.
    const RendererDuomar::PicaShadowGeometryView view{
        geometry.payload,     geometry.packedBindings, preparation.layout.attributes, preparation.layout.bindings,
        geometry.indexOffset, draw.baseVertex,         geometry.elementCount,         geometry.indexed};
    // The first word of the vertex uniforms is copied out with memcpy, which needs no alignment of
    // the byte span. The float registers start at byte 80, so the block must be at least that long
    // for the subspan to be valid.
    std::uint32_t booleans = 0;
    std::memcpy(&booleans, draw.vertexUniformBytes.data(), sizeof(booleans));
    const std::span<const std::uint8_t> floats = draw.vertexUniformBytes.subspan(kVertexFloatRegisterOffset);
    const RendererDuomar::PicaVertexShaderHookLayout& hooks = draw.temporalVertexProgram.hook_layout;
    if (preparation.geometry.persistent) {
        // The caster cache lives with the geometry's persistent buffers and goes when the registry evicts it.
        std::shared_ptr<RendererDuomar::PicaShadowCasterCache>& cache =
            drawRecorder_.nativePicaGeometryCache_[geometry.identity].casterCache;
        if (!cache) {
            cache = std::make_shared<RendererDuomar::PicaShadowCasterCache>();
        }
        // Changing just the content version, the vertex shader or the layout always changes the
        // key, so a caster built from older content is not found under it.
        const std::uint64_t key =
            geometry.identity ^ geometry.contentVersion ^ draw.vertexShaderKey ^ (geometry.layoutHash * kGoldenRatio);
        RendererDuomar::PicaShadowCasterAnchor* anchor = drawRecorder_.ShadowCasterAnchor(
            geometry.identity, draw.temporalIdentity, draw.drawId, frameState_.frameNumber);
        preparation.caster = RendererDuomar::BuildPicaShadowCaster(view, hooks, booleans, floats,
                                                                   preparation.inverseView, key, *cache, anchor);
    } else {
        // Transient geometry gets a throwaway cache, key 0 and no anchor, so nothing about it is
        // remembered past this call.
        RendererDuomar::PicaShadowCasterCache none;
        preparation.caster = RendererDuomar::BuildPicaShadowCaster(view, hooks, booleans, floats,
                                                                   preparation.inverseView, 0, none, nullptr);
    }
    // World geometry is never dynamic, and an actor is dynamic unless it is marked as a static
    // shadow actor. This and the identity are set after the build, which assigns the whole caster
    // and would overwrite them.
    preparation.caster.dynamic = draw.nativeActorGeometry && !draw.staticShadowActor;
    preparation.caster.objectIdentity = draw.nativeActorIdentity;
    if (!preparation.alphaTested) {
        return;
    }
    std::array<std::uint64_t, RendererDuomar::kPicaDrawMaxTextures> identities{};
    // First pass: every unit gets the image and size of its record, the fallback included. The
    // second pass adds the sampler and format state and sets bound, for the units the draw names.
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
        // The hash input falls back to the base level's hash when the view has no valid identity,
        // whereas the binding below carries the view's raw identity along with its validity flag.
        identities[texture.unit] = TextureIdentity(texture);
        binding.physicalAddress = texture.physicalAddress;
        binding.width = texture.width;
        binding.height = texture.height;
        binding.lodBiasRaw = texture.lodBiasRaw;
        binding.format = texture.format;
        binding.type = texture.type;
        binding.wrapS = texture.wrapS;
        binding.wrapT = texture.wrapT;
        binding.minMipLevel = texture.minMipLevel;
        binding.maxMipLevel = texture.maxMipLevel;
        binding.minLinear = texture.minLinear;
        binding.magLinear = texture.magLinear;
        binding.mipLinear = texture.mipLinear;
        binding.r32Uint = texture.type == kTextureTypeShadow2d ? 1 : 0;
        binding.contentIdentity = texture.contentIdentity;
        binding.contentIdentityValid = texture.contentIdentityValid ? 1 : 0;
        binding.bound = 1;
    }
    std::uint64_t& key = preparation.caster.materialKey;
    // A key of 0 is left as it is, so the mix cannot turn it into a usable-looking one. Otherwise
    // the textures and fragment state enter the key, and casters that share a shape but differ in
    // material are told apart. For a key of 8 the shifts add 512 and 2, giving 8 ^ (hash +
    // constant + 514).
    if (key != 0) {
        const std::uint64_t hash = HashAlphaCasterMaterial(draw, identities);
        key = key ^ (hash + kGoldenRatio + (key << 6) + (key >> 2));
    }
}

// Describes the caster as a full scene draw and adds it to the caster scene frame. The buffer
// offsets come from the preparation and the shader and state fields from the draw, since no
// pipeline or pass has been set up for it.
void GfxRenderingAPIVulkan::RecordNativePicaPreparedCaster(NativePicaCasterPreparation& preparation) {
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
    surfaces.msaaSampleCount = sampleCount_;

    desc.canonicalIdentity = draw.canonicalIdentity;
    // The plain and effective fields get the same value, as no replacement shader has been chosen
    // for the draw here.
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
        // The uber fragment shader is preferred when it has a source and its hook layout is valid
        // for that source. Key, source, identity and layout are replaced together, because a
        // layout from one shader would not fit the text of the other.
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

    const FrameResources& slot = frameResources_[frameState_.frameSlot];
    // The whole arena is named as the buffer, and the ranges below pick out this draw's blocks by
    // offset and size.
    desc.uniformBuffer = slot.uniformArena.buffer;
    desc.uniformBufferSize = slot.uniformArena.size;
    desc.vertexUniformRange = {preparation.vertexUniformOffset, draw.vertexUniformBytes.size()};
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
    // The index data lies in the same buffer as the vertices, so its offset is moved by the
    // placement like the bindings: 4096 plus an index offset of 1200 gives 5296.
    desc.indexOffset = preparation.placement.offset + geometry.indexOffset;
    // Indexed draws take the count from the resolved geometry, the others straight from the draw.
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

    // The size before recording is the index the new draw will get: with 7 draws stored, the new
    // one is number 7.
    const std::size_t index = casterSceneFrame_.Draws().size();
    // The eligibility query runs only after a successful record, since otherwise no draw stands at
    // that index.
    const bool stored = casterSceneFrame_.Record(desc) == Wexor::PicaSceneRecordStatus::Recorded &&
                        casterSceneFrame_.DirectionalShadowCaster(index);
    if (stored) {
        // Filed under the draw id once the frame has accepted the caster. Preparing the same id
        // again replaces the earlier entry.
        drawRecorder_.preparedShadowCasters_.insert_or_assign(draw.drawId, preparation.caster);
    }
    // The second flag marks a stored caster whose geometry is transient; it is false for
    // persistent geometry and for a caster that was not stored.
    diagnostics_.RecordNriDirectionalShadowPreparation(stored, stored && !preparation.geometry.persistent);
}

}  // namespace Frelk
