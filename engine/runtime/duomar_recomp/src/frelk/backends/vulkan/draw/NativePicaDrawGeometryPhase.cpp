// Phase 7 of a native PICA draw: its geometry resolved through the registry and placed for the GPU, the
// index range checked against the vertex data, the UV seams of its PBR material resolved and reported, the
// uniform ranges copied into the frame slot's uniform arena (a surface lighting, vertex or fragment block
// equal to the slot's last one of its kind shared), and, for a draw recorded with plain Vulkan commands, the
// draw's descriptor set written in one update.
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometryPhase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometrySources.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawMaterialRules.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/draw/NativePicaGeometryPlacement.h"
#include "frelk/interfaces/PicaFixedFunctionCodes.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaUberEffectProgram.h"
#include "frelk/wexor/shadows/PicaPbrUniforms.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk {

using RendererDuomar::PicaDrawView;
using Range = NativePicaUniformRange;

namespace {

constexpr std::size_t kMaxGeometryBindings = RendererDuomar::kPicaDrawMaxVertexBindings;
constexpr std::size_t kGeometryVertexFloatRegisterOffset = 80;
constexpr auto kGeometryTopologyStrip = static_cast<std::uint8_t>(RendererDuomar::PicaTopology::TriangleStrip);

constexpr std::size_t RangeIndex(Range range) {
    return static_cast<std::size_t>(range);
}

// The blocks a draw may read from an earlier draw's range, by their range (and written-block kind).
constexpr std::array<Range, 3> kReusableBlocks = {Range::Vertex, Range::PreviousVertex, Range::Fragment};
static_assert(RangeIndex(Range::Vertex) == 0 && RangeIndex(Range::PreviousVertex) == 1 &&
              RangeIndex(Range::Fragment) == 2);

}  // namespace

void NativePicaDrawGeometryPhase::PlaceNativePicaDrawGeometry(NativePicaDrawContext& context) {
    // The frame stays the same through the phase: the geometry and the uniforms are placed in one slot.
    const NativePicaDrawGeometryFrame frame = host_->DrawGeometryFrame();
    ResolveNativePicaDrawGeometry(context, frame);
    host_->BuildNativePicaDrawShadowReceiverBinding(context);
    WriteNativePicaDrawUniforms(context, frame);
    context.Mark(&NativePicaDrawCpuPhases::geometryMs);
}

void NativePicaDrawGeometryPhase::ResolveNativePicaDrawGeometry(NativePicaDrawContext& context,
                                                                const NativePicaDrawGeometryFrame& frame) {
    const PicaDrawView& draw = context.draw;
    NativePicaDrawGeometrySources& sources = sources_;
    if (!DescribeNativePicaDrawGeometrySources(draw, sources)) {
        throw PicaGuestStateRefusal("native PICA draw exceeds the vertex binding limits");
    }
    const bool ownedPossible = context.pipeline != nullptr && pipelineBridge_->OwnedDrawsEnabled() &&
                               pipelineBridge_->OwnedPipelineReady(context.pipeline->id);
    context.geometry = host_->ResolveNativePicaGeometry(
        draw, sources, ownedPossible || frame.directionalCasterPass || context.uvSeamsWanted);
    const Wexor::PicaPreparedGeometry* geometry = context.geometry.geometry;
    if (geometry == nullptr) {
        // A geometry the registry cannot lay out is the guest's: the draw is skipped and counted.
        throw PicaGuestStateRefusal("native PICA geometry preparation failed");
    }
    context.packedUsable = ownedPossible && geometry->packed;

    // Every index plus the base vertex must address a record of every per-vertex stream; a draw that reads
    // past its captured data is skipped rather than drawn from whatever follows it.
    const std::int64_t last = geometry->indexed ? std::int64_t{geometry->maxIndex} + draw.baseVertex
                                                : std::int64_t{draw.vertexCount} - 1 + draw.baseVertex;
    for (const RendererDuomar::PicaVertexBindingView& binding : draw.vertexBindings) {
        if (binding.perInstance || binding.stride == 0) {
            continue;
        }
        const std::int64_t records = static_cast<std::int64_t>(binding.bytes.size() / binding.stride);
        if (last < 0 || last >= records) {
            throw PicaGuestStateRefusal("native PICA draw indexes beyond its vertex data");
        }
    }
    ResolveNativePicaDrawSeams(context, sources);
    ReportNativePicaDrawSeams(context, frame);
    if (context.timed) {
        const Wexor::PicaGeometryResolveResult& outcome = context.geometry;
        context.timings.geometryReused = outcome.reused;
        context.timings.geometryPersistent = outcome.persistent;
        context.timings.geometryPacked = geometry->packed;
        context.timings.geometryPreparedBytes =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(geometry->payload.size(), 0xFFFFFFFFu));
    }

    context.placement = host_->PlaceNativePicaGeometry(context.geometry, context.timed ? &context.timings : nullptr);
    context.timings.geometryUploaded =
        context.timings.persistentUploadBytes != 0 || context.timings.transientUploadBytes != 0;
    context.vertexBufferBindings.clear();
    if (geometry->bindings.size() > NativePicaVertexBufferBindings::kCapacity) {
        throw PicaGuestStateRefusal("native PICA draw exceeds the vertex binding limits");
    }
    for (const RendererDuomar::PicaSceneVertexBufferBinding& binding : geometry->bindings) {
        context.vertexBufferBindings.emplace_back(binding.binding, context.placement.offset + binding.offset);
    }
    context.indexOffset = context.placement.offset + geometry->indexOffset;
    context.indexCount = geometry->indexed ? geometry->elementCount : 0;
}

void NativePicaDrawGeometryPhase::ResolveNativePicaDrawSeams(NativePicaDrawContext& context,
                                                             const NativePicaDrawGeometrySources& sources) {
    const PicaDrawView& draw = context.draw;
    const Wexor::PicaPreparedGeometry& geometry = *context.geometry.geometry;
    const bool materialApplied = context.shaderResult != nullptr &&
                                 (context.shaderResult->applied_instrumentation_features & kNativePicaPbrFeature) != 0;
    if (!context.uvSeamsWanted || !geometry.packed || !materialApplied) {
        return;
    }
    if (draw.vertexBindings.size() > kMaxGeometryBindings) {
        throw std::runtime_error("PICA seam input exceeds native binding count");
    }
    context.seamLayout = Wexor::BuildPicaNriVertexInputLayout(sources.Bindings(), sources.Attributes());
    if (geometry.packedBindings.size() > kMaxGeometryBindings) {
        throw std::runtime_error("PICA seam geometry exceeds native binding count");
    }
    RendererDuomar::PicaShadowGeometryView view;
    view.payload = geometry.payload;
    view.bindings = geometry.packedBindings;
    view.attributes = context.seamLayout.attributes;
    view.layoutBindings = context.seamLayout.bindings;
    view.indexOffset = geometry.indexOffset;
    view.baseVertex = draw.baseVertex;
    view.elementCount = geometry.elementCount;
    view.indexed = geometry.indexed;
    // Persistent geometry keeps its seams with its GPU copy, found again by the geometry's layout and
    // content; other geometry resolves once, through a cache of the draw's own.
    const bool persistent = context.geometry.persistent;
    RendererDuomar::PicaPbrSeamCache& cache =
        persistent ? geometryCache_[geometry.identity].seamCache : context.localSeamCache;
    const std::uint64_t key =
        persistent ? RendererDuomar::PicaPbrSeamKey(geometry.layoutHash, geometry.contentVersion) : 0;
    std::uint32_t booleans = 0;
    if (draw.vertexUniformBytes.size() >= sizeof(booleans)) {
        std::memcpy(&booleans, draw.vertexUniformBytes.data(), sizeof(booleans));
    }
    const std::span<const std::uint8_t> floats =
        draw.vertexUniformBytes.size() >= kGeometryVertexFloatRegisterOffset
            ? draw.vertexUniformBytes.subspan(kGeometryVertexFloatRegisterOffset)
            : std::span<const std::uint8_t>{};
    // The coordinate set the material's unit samples, as the fragment program's analysis found it.
    const std::uint8_t coordinate = context.materialUnit < draw.fragmentHookLayout.samplers.size()
                                        ? draw.fragmentHookLayout.samplers[context.materialUnit].coordinate_set
                                        : std::uint8_t{255};
    const RendererDuomar::PicaPbrSeamResult& seams =
        cache.Resolve(view, draw.temporalVertexProgram.hook_layout, booleans, floats, coordinate,
                      draw.topology == kGeometryTopologyStrip, key);
    context.seams = &seams;
    if (seams.HasData() && context.pbrUniforms) {
        // The shader finds the fan region behind the triangles through the count in the PBR block.
        std::memcpy(context.pbrUniforms->data() + RendererDuomar::kPicaPbrSeamTriangleCountOffset,
                    &seams.triangle_count, sizeof(seams.triangle_count));
    }
}

void NativePicaDrawGeometryPhase::ReportNativePicaDrawSeams(const NativePicaDrawContext& context,
                                                            const NativePicaDrawGeometryFrame& frame) {
    if (!context.material || !context.seamOverride) {
        return;
    }
    NativePicaSeamFacts facts;
    facts.primitiveIds = frame.geometryShaders;
    facts.strength = context.seamStrength;
    facts.channelCount = context.seamChannelCount;
    facts.channelMapsLoaded = context.seamMapsLoaded;
    facts.result = context.seams;
    ::Wexor::Renderer::VavareTexturePackRuntime::Instance().ReportMaterialSeams(
        context.material->hash, frame.texturePackGeneration, NativePicaSeamStatus(facts));
}

void NativePicaDrawGeometryPhase::WriteNativePicaDrawUniforms(NativePicaDrawContext& context) {
    WriteNativePicaDrawUniforms(context, host_->DrawGeometryFrame());
}

void NativePicaDrawGeometryPhase::WriteNativePicaDrawUniforms(NativePicaDrawContext& context,
                                                              const NativePicaDrawGeometryFrame& frame) {
    // The phase's own record: the steps write every member but the sizes before they read it, so only the
    // sizes go back to absent. A fresh record on the stack was zeroed whole for every draw.
    UniformWrite& write = uniformWrite_;
    write.frame = frame;
    write.sizes = NativePicaDrawUniformSizes{};
    SizeNativePicaDrawUniforms(context, write);
    if (LayOutNativePicaDrawUniformRanges(context, write)) {
        CopyNativePicaDrawUniforms(context, write);
        context.uniformRanges = write.ranges;
    } else {
        // A repeating write's ranges are the last layout's, whole: they go to the draw straight from there.
        context.uniformRanges = lastLayout_.ranges;
    }
}

void NativePicaDrawGeometryPhase::SizeNativePicaDrawUniforms(const NativePicaDrawContext& context,
                                                             UniformWrite& write) const {
    const PicaDrawView& draw = context.draw;
    const std::uint32_t features = context.shaderResult ? context.shaderResult->applied_instrumentation_features : 0u;
    const bool uber = context.uberPipeline;
    // Short blocks are padded with zeros to what the shaders declare, so that no binding reads past its range.
    const std::uint64_t vertexBytes =
        std::max<std::uint64_t>(draw.vertexUniformBytes.size(), RendererDuomar::kPicaVertexUniformBlockBytes);
    write.previous = context.previousVertexUniforms.empty() ? draw.vertexUniformBytes : context.previousVertexUniforms;
    write.reusableBytes = {draw.vertexUniformBytes, write.previous, draw.fragmentUniformBytes};
    write.reusableKeys = {
        draw.vertexUniformKey,
        context.previousVertexUniforms.empty() ? draw.vertexUniformKey : RendererDuomar::PicaUniformBlockKey{},
        draw.fragmentUniformKey};
    const std::uint64_t previousBytes =
        std::max<std::uint64_t>(write.previous.size(), RendererDuomar::kPicaVertexUniformBlockBytes);
    const std::uint64_t fragmentBytes =
        std::max<std::uint64_t>(draw.fragmentUniformBytes.size(), RendererDuomar::kPicaFragmentUniformBlockBytes);
    NativePicaDrawUniformSizes& sizes = write.sizes;
    sizes[RangeIndex(Range::Vertex)] = vertexBytes;
    sizes[RangeIndex(Range::PreviousVertex)] = previousBytes;
    sizes[RangeIndex(Range::Fragment)] = fragmentBytes;
    if ((features & kNativePicaReceiverFeature) != 0) {
        sizes[RangeIndex(Range::Receiver)] = context.receiverUniforms.size() >= kNativePicaWideReceiverBytes
                                                 ? kNativePicaWideReceiverBytes
                                                 : kNativePicaReceiverBytes;
    }
    if (uber || (features & kNativePicaEffectFeature) != 0) {
        sizes[RangeIndex(Range::Effect)] = uber ? Wexor::kPicaUberEffectBlockBytes : kNativePicaToonEffectBytes;
    }
    if ((features & kNativePicaSurfaceLightingFeature) != 0) {
        sizes[RangeIndex(Range::SurfaceLighting)] = kNativePicaSurfaceLightingBytes;
    }
    if ((features & kNativePicaPbrFeature) != 0) {
        if (!context.pbrUniforms) {
            throw std::runtime_error("native PICA program reads a PBR block the draw does not have");
        }
        sizes[RangeIndex(Range::Pbr)] = kNativePicaPbrUniformBytes;
    }

    write.seamData = context.seams != nullptr && context.seams->HasData();
    if (write.seamData) {
        sizes[RangeIndex(Range::Seams)] = context.seams->words.size() * sizeof(context.seams->words[0]);
    }
}

bool NativePicaDrawGeometryPhase::LayOutNativePicaDrawUniformRanges(const NativePicaDrawContext& context,
                                                                    UniformWrite& write) {
    const NativePicaDrawGeometryFrame& frame = write.frame;
    const std::uint64_t alignment = frame.uniformAlignment;
    LastLayout& last = lastLayout_;
    const bool repeats = RepeatsLastLayout(write);
    // A repeating write's sizes are the last one's (see RepeatsLastLayout): at the same alignment, its room.
    const std::uint64_t bytes = repeats ? last.bytes : NativePicaDrawUniformBytes(write.sizes, alignment);
    host_->EnsureFrameUniformCapacity(bytes, alignment);
    // The arena may have been replaced by the growth: it is read only from here on.
    const BufferAllocation& arena = *frame.uniformArena;
    if (repeats && arena.buffer == last.buffer && arena.mapped == last.mapped) {
        // The ranges are taken from the record by the caller; the record's own are left as they were, since
        // nothing reads them before the next write lays them out again.
        write.reused = {true, true, true};
        write.lightingShared = false;
        return false;
    }
    last.held = false;
    const SharedSurfaceLightingRange& shared = sharedSurfaceLighting_[frame.frameSlot];
    write.lightingShared =
        write.sizes[RangeIndex(Range::SurfaceLighting)].has_value() && shared.buffer == arena.buffer &&
        shared.frameNumber == frame.frameNumber && shared.bytes.size() == kNativePicaSurfaceLightingBytes &&
        context.surfaceLightingUniforms.size() == kNativePicaSurfaceLightingBytes &&
        std::memcmp(shared.bytes.data(), context.surfaceLightingUniforms.data(), kNativePicaSurfaceLightingBytes) == 0;
    NativePicaDrawUniformSizes copied = write.sizes;
    if (write.lightingShared) {
        copied[RangeIndex(Range::SurfaceLighting)].reset();
    }
    // A block equal to one the slot's arena received this frame reads that range instead of a copy.
    std::array<const WrittenBlock*, kWrittenBlockKinds> earlier{};
    const std::size_t vertexKind = RangeIndex(Range::Vertex);
    const std::size_t previousKind = RangeIndex(Range::PreviousVertex);
    const std::span<const std::uint8_t> vertexBytes = write.reusableBytes[vertexKind];
    const std::span<const std::uint8_t> previousBytes = write.reusableBytes[previousKind];
    // A draw without a history reads its vertex block as the previous one.
    const bool previousLikeVertex =
        vertexBlocksEqual_[frame.frameSlot] && previousBytes.data() == vertexBytes.data() &&
        previousBytes.size() == vertexBytes.size() &&
        write.sizes[RangeIndex(Range::PreviousVertex)] == write.sizes[RangeIndex(Range::Vertex)];
    for (std::size_t kind = 0; kind < kWrittenBlockKinds; ++kind) {
        const std::size_t index = RangeIndex(kReusableBlocks[kind]);
        earlier[kind] = kind == previousKind && previousLikeVertex
                            ? FindWrittenPreviousLikeVertex(write, earlier[vertexKind])
                            : FindWrittenBlock(write, kind, write.reusableBytes[kind], *write.sizes[index],
                                               write.reusableKeys[kind]);
        write.reused[kind] = earlier[kind] != nullptr;
        if (write.reused[kind]) {
            copied[index].reset();
        }
    }
    write.ranges = LayOutNativePicaDrawUniforms(copied, *frame.uniformBytesUsed, alignment);
    if (write.lightingShared) {
        write.ranges[RangeIndex(Range::SurfaceLighting)] = {shared.offset, kNativePicaSurfaceLightingBytes, true};
        ++counts_.sharedSurfaceLightingBlocks;
    }
    for (std::size_t kind = 0; kind < kWrittenBlockKinds; ++kind) {
        if (earlier[kind] != nullptr) {
            write.ranges[RangeIndex(kReusableBlocks[kind])] = {earlier[kind]->offset, earlier[kind]->size, true};
        }
    }
    // The surface lighting block is left out: sharing it is counted.
    last.held = !write.sizes[RangeIndex(Range::SurfaceLighting)] &&
                std::none_of(copied.begin(), copied.end(),
                             [](const std::optional<std::uint64_t>& size) { return size.has_value(); });
    if (last.held) {
        last.frameSlot = frame.frameSlot;
        last.frameNumber = frame.frameNumber;
        last.alignment = alignment;
        last.buffer = arena.buffer;
        last.mapped = arena.mapped;
        last.bytes = bytes;
        last.keys = write.reusableKeys;
        // All of them: the three blocks' and the absent others', laid out from nothing.
        last.ranges = write.ranges;
    }
    return true;
}

bool NativePicaDrawGeometryPhase::RepeatsLastLayout(const UniformWrite& write) const {
    const LastLayout& last = lastLayout_;
    const NativePicaDrawGeometryFrame& frame = write.frame;
    if (!last.held || frame.frameSlot != last.frameSlot || frame.frameNumber != last.frameNumber ||
        frame.uniformAlignment != last.alignment) {
        return false;
    }
    // The record holds a write of the three blocks alone: a write with another block is searched.
    // The five others are tested together, without a branch each: the loop over them was not unrolled.
    const NativePicaDrawUniformSizes& sizes = write.sizes;
    static_assert(kWrittenBlockKinds == 3 && std::tuple_size_v<NativePicaDrawUniformSizes> == 8);
    if (sizes[3].has_value() | sizes[4].has_value() | sizes[5].has_value() | sizes[6].has_value() |
        sizes[7].has_value()) {
        return false;
    }
    // Keys that vouch for the same bytes stand for the bytes the searches compared, and so for the sizes
    // they are padded to: a block without a key (a previous block from the history) is searched.
    return RendererDuomar::SameBytesAsEach(write.reusableKeys, last.keys);
}

const NativePicaDrawGeometryPhase::WrittenBlock* NativePicaDrawGeometryPhase::FindWrittenBlock(
    const UniformWrite& write, std::size_t kind, std::span<const std::uint8_t> bytes, std::uint64_t size,
    const RendererDuomar::PicaUniformBlockKey& key) const {
    const NativePicaDrawGeometryFrame& frame = write.frame;
    // The two vertex kinds hold the same kind of block, each looked at in its own kind first (a draw
    // without a history has its current block as the previous one); the fragment kind only its own.
    const std::size_t sibling = kind == RangeIndex(Range::Vertex)           ? RangeIndex(Range::PreviousVertex)
                                : kind == RangeIndex(Range::PreviousVertex) ? RangeIndex(Range::Vertex)
                                                                            : kind;
    for (const std::size_t candidate : {kind, sibling}) {
        const WrittenBlock& block = writtenBlocks_[frame.frameSlot][candidate];
        if (!WrittenBlockFits(block, write, bytes, size)) {
            continue;
        }
        if (bytes.empty() || key.SameBytesAs(block.key) ||
            std::memcmp(block.bytes.data(), bytes.data(), bytes.size()) == 0) {
            return &block;
        }
    }
    return nullptr;
}

bool NativePicaDrawGeometryPhase::WrittenBlockFits(const WrittenBlock& block, const UniformWrite& write,
                                                   std::span<const std::uint8_t> bytes, std::uint64_t size) {
    const NativePicaDrawGeometryFrame& frame = write.frame;
    const BufferAllocation& arena = *frame.uniformArena;
    // A replaced arena, or the slot's next frame, holds other bytes at the block's range.
    return block.buffer != VK_NULL_HANDLE && block.buffer == arena.buffer && block.mapped == arena.mapped &&
           block.frameNumber == frame.frameNumber && block.size == size && block.bytes.size() == bytes.size();
}

const NativePicaDrawGeometryPhase::WrittenBlock* NativePicaDrawGeometryPhase::FindWrittenPreviousLikeVertex(
    const UniformWrite& write, const WrittenBlock* vertexFound) const {
    // The vertex block's search looked at its own block, then the previous one, and both hold the same
    // bytes: no answer there means neither fits with these bytes; an answer means the bytes are equal, and
    // the previous block's own search, which looks at its own block first, takes it whenever it fits.
    if (vertexFound == nullptr) {
        return nullptr;
    }
    const std::size_t previousKind = RangeIndex(Range::PreviousVertex);
    const WrittenBlock& own = writtenBlocks_[write.frame.frameSlot][previousKind];
    return WrittenBlockFits(own, write, write.reusableBytes[previousKind], *write.sizes[previousKind]) ? &own
                                                                                                       : vertexFound;
}

void NativePicaDrawGeometryPhase::CopyNativePicaDrawUniforms(NativePicaDrawContext& context, UniformWrite& write) {
    const PicaDrawView& draw = context.draw;
    const NativePicaDrawGeometryFrame& frame = write.frame;
    const BufferAllocation& arena = *frame.uniformArena;
    const NativePicaDrawUniformRanges& ranges = write.ranges;
    std::uint8_t* base = static_cast<std::uint8_t*>(arena.mapped);
    std::uint64_t end = *frame.uniformBytesUsed;
    const auto copy = [&](Range range, std::span<const std::uint8_t> bytes) {
        const NativePicaUniformSlice& slice = ranges[RangeIndex(range)];
        if (!slice.present || (range == Range::SurfaceLighting && write.lightingShared) ||
            (RangeIndex(range) < kWrittenBlockKinds && write.reused[RangeIndex(range)])) {
            return;
        }
        if (slice.offset + slice.size > arena.size) {
            throw std::runtime_error("native PICA per-frame uniform arena exhausted");
        }
        const std::size_t n = std::min<std::size_t>(bytes.size(), slice.size);
        if (n != 0) {
            std::memcpy(base + slice.offset, bytes.data(), n);
        }
        std::memset(base + slice.offset + n, 0, slice.size - n);
        end = std::max(end, slice.offset + slice.size);
    };
    copy(Range::Vertex, draw.vertexUniformBytes);
    copy(Range::PreviousVertex, write.previous);
    copy(Range::Fragment, draw.fragmentUniformBytes);
    copy(Range::Receiver, context.receiverUniforms);
    if (ranges[RangeIndex(Range::Effect)].present) {
        const Wexor::ToonSurfaceParameters toon = Wexor::BuildToonSurfaceParameters(settings_->Effects.Toon);
        if (context.uberPipeline) {
            const Wexor::PicaEffectDecisions decisions =
                context.shaderResult ? context.shaderResult->effect_decisions : Wexor::PicaEffectDecisions{};
            const Wexor::PicaUberEffectBlock block = Wexor::PackPicaUberEffectBlock(decisions, toon.values);
            copy(Range::Effect, block);
        } else {
            copy(Range::Effect, {reinterpret_cast<const std::uint8_t*>(toon.values.data()), sizeof(toon.values)});
        }
    }
    copy(Range::SurfaceLighting, context.surfaceLightingUniforms);
    if (context.pbrUniforms) {
        copy(Range::Pbr, *context.pbrUniforms);
    }
    if (write.seamData) {
        const std::vector<std::array<float, 4>>& words = context.seams->words;
        copy(Range::Seams, {reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * sizeof(words[0])});
    }
    *frame.uniformBytesUsed = end;
    for (std::size_t kind = 0; kind < kWrittenBlockKinds; ++kind) {
        if (write.reused[kind]) {
            continue;
        }
        const NativePicaUniformSlice& slice = ranges[RangeIndex(kReusableBlocks[kind])];
        WrittenBlock& block = writtenBlocks_[frame.frameSlot][kind];
        block.buffer = arena.buffer;
        block.mapped = arena.mapped;
        block.frameNumber = frame.frameNumber;
        block.offset = slice.offset;
        block.size = slice.size;
        block.bytes.assign(write.reusableBytes[kind].begin(), write.reusableBytes[kind].end());
        block.key = write.reusableKeys[kind];
    }
    const std::size_t vertexKind = RangeIndex(Range::Vertex);
    const std::size_t previousKind = RangeIndex(Range::PreviousVertex);
    if (!write.reused[vertexKind] && !write.reused[previousKind]) {
        const std::span<const std::uint8_t> vertexBytes = write.reusableBytes[vertexKind];
        const std::span<const std::uint8_t> previousBytes = write.reusableBytes[previousKind];
        vertexBlocksEqual_[frame.frameSlot] =
            vertexBytes.data() == previousBytes.data() && vertexBytes.size() == previousBytes.size();
    } else if (!write.reused[vertexKind] || !write.reused[previousKind]) {
        vertexBlocksEqual_[frame.frameSlot] = false;
    }
    if (write.sizes[RangeIndex(Range::SurfaceLighting)] && !write.lightingShared) {
        SharedSurfaceLightingRange& shared = sharedSurfaceLighting_[frame.frameSlot];
        shared.buffer = arena.buffer;
        shared.frameNumber = frame.frameNumber;
        shared.offset = ranges[RangeIndex(Range::SurfaceLighting)].offset;
        shared.bytes.assign(context.surfaceLightingUniforms.begin(), context.surfaceLightingUniforms.end());
        shared.bytes.resize(kNativePicaSurfaceLightingBytes, 0);
    }
}

void NativePicaDrawGeometryPhase::WriteNativePicaDrawDescriptors(NativePicaDrawContext& context) {
    const NativePicaRenderTarget& target = *context.target;
    const NativePicaDrawGeometryFrame frame = host_->DrawGeometryFrame();
    const VkBuffer arena = frame.uniformArena->buffer;
    const TextureRecord& fallback = host_->FallbackTexture();
    context.descriptorSet = host_->AllocateNativePicaDescriptorSet();
    std::array<VkDescriptorBufferInfo, 8> buffers{};
    std::array<VkDescriptorImageInfo, 11> images{};
    std::array<VkWriteDescriptorSet, 19> writes{};
    std::uint32_t count = 0;
    std::size_t bufferCount = 0;
    std::size_t imageCount = 0;
    const auto write = [&](std::uint32_t binding, VkDescriptorType type) -> VkWriteDescriptorSet& {
        VkWriteDescriptorSet& w = writes[count++];
        w = {};
        w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        w.dstSet = context.descriptorSet;
        w.dstBinding = binding;
        w.descriptorCount = 1;
        w.descriptorType = type;
        return w;
    };
    const auto uniform = [&](std::uint32_t binding) {
        const NativePicaUniformSlice& slice =
            context.uniformRanges[RangeIndex(*NativePicaUniformBindingRange(context.uniformRanges, binding))];
        buffers[bufferCount] = {arena, slice.offset, slice.size};
        write(binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER).pBufferInfo = &buffers[bufferCount++];
    };
    const auto sampled = [&](std::uint32_t binding, const TextureRecord& texture, VkImageLayout layout) {
        images[imageCount] = {texture.sampler, texture.view, layout};
        write(binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER).pImageInfo = &images[imageCount++];
    };
    const auto unit = [&](const TextureRecord* texture) -> const TextureRecord& {
        return texture != nullptr ? *texture : fallback;
    };
    uniform(0);
    for (std::uint32_t t = 0; t < RendererDuomar::kPicaDrawMaxTextures; ++t) {
        const TextureRecord& texture = unit(context.unitTextures[t]);
        sampled(1 + t, texture, texture.sampleLayout);
    }
    uniform(4);
    images[imageCount] = {VK_NULL_HANDLE, target.shadowStorage.view, VK_IMAGE_LAYOUT_GENERAL};
    write(5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE).pImageInfo = &images[imageCount++];
    uniform(6);
    const TextureRecord& table = unit(context.lightingTable);
    sampled(10, table, table.sampleLayout);
    uniform(12);
    // The directional shadow atlas of the history the receiver block was built for; without one the
    // block marks the receiver unshadowed and the fallback stands in.
    if (context.directionalShadowAtlasView != VK_NULL_HANDLE && context.directionalShadowSampler != VK_NULL_HANDLE) {
        images[imageCount] = {context.directionalShadowSampler, context.directionalShadowAtlasView,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        write(13, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER).pImageInfo = &images[imageCount++];
    } else {
        sampled(13, fallback, fallback.layout);
    }
    uniform(15);
    uniform(16);
    uniform(17);
    for (std::uint32_t map = 0; map < kNativePicaMaterialMapCount; ++map) {
        const TextureRecord& texture = unit(context.materialMaps[map]);
        // The maps are sampled with the sampler of the material unit's texture.
        const TextureRecord& samplerOwner = context.materialUnit < RendererDuomar::kPicaDrawMaxTextures
                                                ? unit(context.unitTextures[context.materialUnit])
                                                : texture;
        images[imageCount] = {samplerOwner.sampler, texture.view, texture.sampleLayout};
        write(18 + map, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER).pImageInfo = &images[imageCount++];
    }
    // The point shadow atlas of the receiver's history; without one the white fallback stands in, which the
    // receiver leaves unsampled while the surface block marks the atlas disabled or no slot is assigned.
    const RendererDuomar::PicaPointShadowAssignment* point =
        context.pointShadowReceiver && context.pointShadowAssignment ? &*context.pointShadowAssignment : nullptr;
    if (point != nullptr && point->atlasView != 0 && point->atlasSampler != 0) {
        images[imageCount] = {reinterpret_cast<VkSampler>(static_cast<std::uintptr_t>(point->atlasSampler)),
                              reinterpret_cast<VkImageView>(static_cast<std::uintptr_t>(point->atlasView)),
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        write(27, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER).pImageInfo = &images[imageCount++];
    } else {
        sampled(27, fallback, fallback.layout);
    }
    if (context.uvSeamsWanted) {
        const NativePicaUniformSlice& seams = context.uniformRanges[RangeIndex(Range::Seams)];
        const NativePicaUniformSlice& fragment = context.uniformRanges[RangeIndex(Range::Fragment)];
        buffers[bufferCount] = seams.present ? VkDescriptorBufferInfo{arena, seams.offset, seams.size}
                                             : VkDescriptorBufferInfo{arena, fragment.offset, 16};
        write(26, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER).pBufferInfo = &buffers[bufferCount++];
    }
    vkUpdateDescriptorSets(frame.device, count, writes.data(), 0, nullptr);
    context.descriptorWrites = count;
}

}  // namespace Frelk
