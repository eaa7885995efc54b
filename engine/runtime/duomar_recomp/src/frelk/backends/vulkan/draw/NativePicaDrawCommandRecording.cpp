// Phase 10 of a native PICA draw: the draw recorded once per scissor rectangle (the draw's scissor, or
// what is left of it around an exclusion box), through the NRI pipeline bridge in an NRI-owned rendering
// scope or with plain Vulkan commands, first with the outline coverage pipeline when the toon outline
// asks for its guide; then the after-draw accounting and the draw's diagnostics record.
#include "frelk/backends/vulkan/draw/NativePicaDrawCommandRecording.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecording.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/NriPicaOwnedDrawDesc.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/scene/ScissorExclusion.h"

namespace Frelk {

using RendererDuomar::PicaDrawView;

namespace {

constexpr std::uint8_t kScissorExclude = 1;

Solvane::ScissorRect ToScissor(const NativePicaRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// The rectangles the draw is recorded in, at most four.
Solvane::ScissorExclusion DrawRectangles(const NativePicaDrawContext& context) {
    const PicaDrawView& draw = context.draw;
    if (draw.scissorMode == kScissorExclude) {
        const NativePicaRect box =
            MapNativePicaConsoleRect(context.mapping, draw.scissorX1, draw.scissorY1, draw.scissorX2, draw.scissorY2);
        return Solvane::ExcludeScissor(ToScissor(context.scissor), ToScissor(box));
    }
    Solvane::ScissorExclusion rectangles;
    if (context.scissor.width != 0 && context.scissor.height != 0) {
        rectangles.rects[0] = ToScissor(context.scissor);
        rectangles.count = 1;
    }
    return rectangles;
}

// The range each uniform register of the owned draw reads. Spelled out register by register, the binding
// look-up is settled at compile time down to the checks of which ranges are present.
template <std::size_t... Register>
void DescribeOwnedUniformRanges(const NativePicaDrawUniformRanges& ranges,
                                std::array<RendererDuomar::NriPicaByteRange, sizeof...(Register)>& described,
                                std::index_sequence<Register...>) {
    const auto describe = [&](std::uint32_t binding) {
        // Every uniform register is a uniform-buffer binding: the look-up always names a range.
        const NativePicaUniformSlice& slice =
            ranges[static_cast<std::size_t>(*NativePicaUniformBindingRange(ranges, binding))];
        return RendererDuomar::NriPicaByteRange{slice.offset, slice.size};
    };
    ((described[Register] = describe(RendererDuomar::kNriPicaUniformRegisters[Register])), ...);
}

// Both writers set every member of a slot that held another texture: a new member must be set there too.
static_assert(sizeof(RendererDuomar::NriPicaSamplerKey) == 36 && sizeof(RendererDuomar::NriPicaOwnedTexture) == 64,
              "set the new member in the writers below");

// The renderer's sampler rules (VulkanRules::SamplerCreateInfo) as the bridge's key takes them, without
// the create info around them: every owned draw describes a sampler per slot. Written in place, as the
// texture description below is: a slot is 64 bytes, and a key or description returned by value was copied
// once more into its slot at every texture of every draw.
[[gnu::always_inline]] inline void WriteNativePicaOwnedSamplerKey(const RendererDuomar::NativeSamplerState& state,
                                                                  std::uint32_t uploadedLevels, bool integer,
                                                                  RendererDuomar::NriPicaSamplerKey& key) {
    const auto filter = [](std::uint8_t encoded) {
        return static_cast<std::uint32_t>(encoded == 1 || encoded == 3 || encoded == 5 ? VK_FILTER_LINEAR
                                                                                       : VK_FILTER_NEAREST);
    };
    const auto wrap = [](std::uint8_t encoded) {
        return static_cast<std::uint32_t>(encoded == 0   ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE
                                          : encoded == 2 ? VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT
                                                         : VK_SAMPLER_ADDRESS_MODE_REPEAT);
    };
    const std::uint32_t lastLevel = uploadedLevels == 0 ? 0 : uploadedLevels - 1;
    key.minFilter = filter(state.min_filter);
    key.magFilter = filter(state.mag_filter);
    key.mipMode =
        static_cast<std::uint32_t>(state.min_filter == 4 || state.min_filter == 5 ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                                  : VK_SAMPLER_MIPMAP_MODE_NEAREST);
    key.addressModeU = wrap(state.wrap_s);
    key.addressModeV = wrap(state.wrap_t);
    key.mipBias = state.lod_bias;
    key.minLod = static_cast<float>(std::min(state.min_level, lastLevel));
    key.maxLod = static_cast<float>(std::min(state.max_level, lastLevel));
    key.integer = integer;
}

[[gnu::always_inline]] inline void WriteNativePicaOwnedTexture(const TextureRecord& record, VkFormat format,
                                                               RendererDuomar::NriPicaOwnedTexture& texture) {
    texture.image = record.registeredImage != VK_NULL_HANDLE ? record.registeredImage : record.image;
    texture.format = format;
    texture.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    texture.width = record.width;
    texture.height = record.height;
    texture.mipCount = record.mipLevels;
    WriteNativePicaOwnedSamplerKey(record.appliedSampler, record.uploadedLevels, format == VK_FORMAT_R32_UINT,
                                   texture.sampler);
}

}  // namespace

RendererDuomar::NriPicaSamplerKey NativePicaOwnedSamplerKey(const RendererDuomar::NativeSamplerState& state,
                                                            std::uint32_t uploadedLevels, bool integer) {
    RendererDuomar::NriPicaSamplerKey key;
    WriteNativePicaOwnedSamplerKey(state, uploadedLevels, integer, key);
    return key;
}

void NativePicaDrawCommandRecording::RecordNativePicaDrawCommands(NativePicaDrawContext& context) {
    const NativePicaCommandRecordingFrame frame = host_->CommandRecordingFrame();
    if (context.pipeline == nullptr) {
        // Only a draw whose pipeline phase has not run arrives here without a pipeline: nothing to bind.
        ++counts_.unpipelinedDraws;
    } else if (!(frame.viewport[2] > 0.0f && frame.viewport[3] > 0.0f)) {
        // The guest's viewport may be empty (or not a number); Vulkan takes no such viewport, and such a
        // draw covers no pixel: nothing is recorded, the draw is still counted.
        ++counts_.emptyViewportDraws;
    } else {
        ResolveNativePicaOutlinePipeline(context);
        const Solvane::ScissorExclusion rectangles = DrawRectangles(context);
        for (std::uint32_t i = 0; i < rectangles.count; ++i) {
            const Solvane::ScissorRect& r = rectangles.rects[i];
            const NativePicaRect rectangle{r.x, r.y, r.width, r.height};
            *frame.scissor = {{r.x, r.y}, {r.width, r.height}};
            if (context.owned) {
                RecordOwnedNativePicaDraw(context, frame, rectangle);
            } else {
                RecordPlainNativePicaDraw(context, frame, rectangle);
            }
        }
        if (rectangles.count == 0) {
            // Nothing drawn: the draw counts as neither owned nor bound by the bridge.
            ++counts_.emptyScissorDraws;
            context.owned = false;
            context.bridgeBound = false;
        }
        if (context.outlinePipeline != nullptr) {
            // The outline coverage draw counts as a draw of its own, rectangles or not.
            ++counts_.countedDraws;
            ++counts_.outlineCoverageDraws;
            diagnostics_->RecordOutlineOcclusionDraw();
        }
        ++counts_.recordedDraws;
    }
    context.Mark(&NativePicaDrawCpuPhases::recordingMs);
    CountNativePicaDraw(context, frame);
}

void NativePicaDrawCommandRecording::ResolveNativePicaOutlinePipeline(NativePicaDrawContext& context) {
    const Wexor::PicaShaderPipelineResult* result = context.shaderResult;
    if (result == nullptr || result->output_layout.writes_outline_geometry_guide == 0) {
        return;
    }
    const bool uber = context.uberPipeline;
    const RendererDuomar::PicaDrawView& view = context.selection ? context.selection->view : context.draw;
    NativePicaShaderProgram& program = context.pipelineProgram != nullptr ? *context.pipelineProgram : *context.program;
    context.outlinePipeline = host_->GetOrCreateNativePicaPipeline(
        view, program, result->reactive_mask_written != 0, context.shaderDomain,
        result->requested_instrumentation_features, result->applied_instrumentation_features, !uber, true,
        !context.owned,
        uber && context.owned ? NativePicaPipelineAcquisition::OwnedOnly : NativePicaPipelineAcquisition::Synchronous,
        nullptr);
}

VkPipeline NativePicaDrawCommandRecording::PlainNativePicaDrawPipeline(NativePicaDrawContext& context) {
    const Wexor::PicaShaderPipelineResult* result = context.shaderResult;
    const RendererDuomar::PicaDevicePipelineRecord* record = context.pipeline;
    if (record->pipeline == VK_NULL_HANDLE && result != nullptr && context.selection) {
        // The chosen record may serve only owned draws: a plain draw needs its Vulkan pipeline.
        NativePicaShaderProgram& program =
            context.pipelineProgram != nullptr ? *context.pipelineProgram : *context.program;
        record = host_->GetOrCreateNativePicaPipeline(
            context.selection->view, program, result->reactive_mask_written != 0, context.shaderDomain,
            result->requested_instrumentation_features, result->applied_instrumentation_features, false, false, true,
            NativePicaPipelineAcquisition::Synchronous, nullptr);
    }
    if (record == nullptr || record->pipeline == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA draw pipeline has no Vulkan pipeline");
    }
    return record->pipeline;
}

void NativePicaDrawCommandRecording::RecordPlainNativePicaDraw(NativePicaDrawContext& context,
                                                               const NativePicaCommandRecordingFrame& frame,
                                                               const NativePicaRect& rectangle) {
    const PicaDrawView& draw = context.draw;
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    const VkPipeline pipeline = PlainNativePicaDrawPipeline(context);
    context.bridgeBound = pipelineBridge_->Bind(frame.frameSlot, pipeline);
    if (!context.bridgeBound) {
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    }
    for (const auto& [binding, offset] : context.vertexBufferBindings) {
        vkCmdBindVertexBuffers(commandBuffer, binding, 1, &context.placement.buffer, &offset);
    }
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, frame.pipelineLayout, 0, 1,
                            &context.descriptorSet, 0, nullptr);
    // The viewport's origin is its bottom left, as the NRI-owned draws take it.
    const std::array<float, 6>& v = frame.viewport;
    const VkViewport viewport{v[0], v[1] + v[3], v[2], -v[3], v[4], v[5]};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    const VkRect2D scissor{{rectangle.x, rectangle.y}, {rectangle.width, rectangle.height}};
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
    vkCmdSetBlendConstants(commandBuffer, draw.blendConstantColor.data());
    vkCmdPushConstants(commandBuffer, frame.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                       0, sizeof(context.pushConstants), &context.pushConstants);
    const Wexor::PicaPreparedGeometry& geometry = *context.geometry.geometry;
    // The outline coverage pipeline draws the same geometry first, then the draw's own pipeline again.
    const VkPipeline outline = context.outlinePipeline != nullptr ? context.outlinePipeline->pipeline : VK_NULL_HANDLE;
    if (context.outlinePipeline != nullptr && outline == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA outline coverage pipeline has no Vulkan pipeline");
    }
    if (!geometry.indexed) {
        if (outline != VK_NULL_HANDLE) {
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, outline);
            vkCmdDraw(commandBuffer, draw.vertexCount, 1, 0, 0);
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        }
        vkCmdDraw(commandBuffer, draw.vertexCount, 1, 0, 0);
        return;
    }
    // The registry lays every index list out as 16-bit words, 8-bit and fan sources included.
    vkCmdBindIndexBuffer(commandBuffer, context.placement.buffer, context.indexOffset, VK_INDEX_TYPE_UINT16);
    if (outline != VK_NULL_HANDLE) {
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, outline);
        vkCmdDrawIndexed(commandBuffer, context.indexCount, 1, 0, draw.baseVertex, 0);
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    }
    vkCmdDrawIndexed(commandBuffer, context.indexCount, 1, 0, draw.baseVertex, 0);
}

void NativePicaDrawCommandRecording::RecordOwnedNativePicaDraw(NativePicaDrawContext& context,
                                                               const NativePicaCommandRecordingFrame& frame,
                                                               const NativePicaRect& rectangle) {
    if (context.ownedDraw == nullptr) {
        context.ownedDraw = &nativePicaOwnedDrawDesc_;
        DescribeOwnedNativePicaDraw(context, frame, *context.ownedDraw);
    }
    RendererDuomar::NriPicaOwnedDrawDesc& desc = *context.ownedDraw;
    desc.vertexStreams = ownedStreams_.data();
    desc.scissor = {rectangle.x, rectangle.y, rectangle.width, rectangle.height};
    desc.pipeline = context.outlinePipeline != nullptr ? context.outlinePipeline->id : context.pipeline->id;
    context.bridgeBound = true;
    if (!pipelineBridge_->BindOwnedDraw(desc)) {
        throw std::runtime_error("NRI PICA draw binding failed in an NRI-owned rendering scope");
    }
    if (context.outlinePipeline != nullptr) {
        desc.pipeline = context.pipeline->id;
        if (!pipelineBridge_->DrawBoundGeometry(desc)) {
            throw std::runtime_error("NRI native draw after outline coverage failed");
        }
    }
}

// A member added to the description is either set back below or written by every step for every draw.
static_assert(sizeof(RendererDuomar::NriPicaOwnedDrawDesc) == 1296,
              "set the new member back in DescribeOwnedNativePicaDraw, or write it for every draw");

void NativePicaDrawCommandRecording::DescribeOwnedNativePicaDraw(NativePicaDrawContext& context,
                                                                 const NativePicaCommandRecordingFrame& frame,
                                                                 RendererDuomar::NriPicaOwnedDrawDesc& desc) {
    // The description still holds the previous draw's. The steps below write every field but these (the
    // streams and the scissor are the recording's, set for each rectangle), and the texture step fills
    // every slot, so only these are set back rather than the whole description, most of which is slots
    // cleared only to be filled again.
    desc.structuredRange = {};
    desc.noOwnedUpload = false;
    desc.stencilReferenceSet = false;
    desc.stencilReference = 0;
    desc.pointShadowReceiver.reset();
    DescribeOwnedNativePicaDrawBuffers(context, frame, desc);
    DescribeNativePicaOwnedDrawTextures(context, host_->FallbackTexture(), desc);
    DescribeOwnedNativePicaDrawState(context, frame, desc);
}

void NativePicaDrawCommandRecording::DescribeOwnedNativePicaDrawBuffers(NativePicaDrawContext& context,
                                                                        const NativePicaCommandRecordingFrame& frame,
                                                                        RendererDuomar::NriPicaOwnedDrawDesc& desc) {
    const PicaDrawView& draw = context.draw;
    const BufferAllocation& uniforms = *frame.uniformArena;
    const Wexor::PicaPreparedGeometry& geometry = *context.geometry.geometry;
    desc.frameSlot = frame.frameSlot;
    desc.frameSerial = frame.frameNumber;
    desc.pipeline = context.pipeline->id;
    desc.uniformBuffer = uniforms.buffer;
    desc.uniformBufferSize = uniforms.size;
    desc.uniformMapped = static_cast<std::uint8_t*>(uniforms.mapped);
    DescribeOwnedUniformRanges(context.uniformRanges, desc.uniformRanges,
                               std::make_index_sequence<RendererDuomar::kNriPicaUniformRegisters.size()>());
    const NativePicaUniformSlice& seams =
        context.uniformRanges[static_cast<std::size_t>(NativePicaUniformRange::Seams)];
    if (seams.present) {
        desc.structuredRange = {seams.offset, seams.size};
    }
    desc.vertexBuffer = context.placement.buffer;
    desc.vertexBufferSize = context.placement.size;
    desc.vertexMapped = static_cast<std::uint8_t*>(context.placement.mapped);
    // The owned draw reads the packed streams the registry laid out beside the source ones.
    ownedStreams_.clear();
    for (const RendererDuomar::PicaSceneVertexBufferBinding& binding : geometry.packedBindings) {
        ownedStreams_.push_back(
            {binding.binding, context.placement.offset + binding.offset, binding.size, binding.stride});
    }
    desc.vertexStreamCount = static_cast<std::uint32_t>(ownedStreams_.size());
    desc.indexed = geometry.indexed;
    desc.indexOffset = context.indexOffset;
    desc.count = geometry.indexed ? context.indexCount : draw.vertexCount;
    desc.baseVertex = static_cast<std::uint32_t>(draw.baseVertex);
}

// Kept out of line: the fallback's description is made once a draw in memory and then copied into every
// slot as whole slots; made in registers, each copy was stored field by field.
[[gnu::noinline]] RendererDuomar::NriPicaOwnedTexture DescribeNativePicaOwnedTexture(const TextureRecord& record,
                                                                                     VkFormat format) {
    RendererDuomar::NriPicaOwnedTexture texture;
    WriteNativePicaOwnedTexture(record, format, texture);
    return texture;
}

void DescribeNativePicaOwnedDrawTextures(const NativePicaDrawContext& context, const TextureRecord& fallback,
                                         RendererDuomar::NriPicaOwnedDrawDesc& desc) {
    using RendererDuomar::NriPicaOwnedTexture;
    // Described once: every slot without a texture of its own takes the same description. Each slot is
    // written once, with its own description or this one (slot 9 too: the state step may replace it).
    const NriPicaOwnedTexture unbound = DescribeNativePicaOwnedTexture(fallback, VK_FORMAT_R8G8B8A8_UNORM);
    // A unit or map left on the fallback in the fallback's own format takes that description.
    const auto describe = [&](const TextureRecord* texture, VkFormat format, NriPicaOwnedTexture& slot) {
        if (texture != nullptr && !(texture == &fallback && format == VK_FORMAT_R8G8B8A8_UNORM)) {
            WriteNativePicaOwnedTexture(*texture, format, slot);
        } else {
            slot = unbound;
        }
    };
    static_assert(RendererDuomar::kPicaDrawMaxTextures == 3 && kNativePicaMaterialMapCount == 4 &&
                      std::tuple_size_v<decltype(desc.textures)> == 11,
                  "each of the eleven slots is written below");
    for (std::size_t unit = 0; unit < RendererDuomar::kPicaDrawMaxTextures; ++unit) {
        describe(context.unitTextures[unit], context.unitViewFormats[unit], desc.textures[unit]);
    }
    // Slot 3 is the lighting table, sampled as integers; a table left on the fallback takes its description.
    if (context.lightingTable != nullptr && context.lightingTable != &fallback) {
        WriteNativePicaOwnedTexture(*context.lightingTable, VK_FORMAT_R32_UINT, desc.textures[3]);
    } else {
        desc.textures[3] = unbound;
    }
    // Slot 4 is the directional shadow atlas of the receiver block's history (else the fallback); 5 to 8
    // the maps. The atlas is read texel by texel: nearest, clamped, one level.
    if (context.directionalShadowAtlas != VK_NULL_HANDLE) {
        desc.textures[4] = {
            context.directionalShadowAtlas,
            VK_FORMAT_D32_SFLOAT,
            VK_IMAGE_USAGE_SAMPLED_BIT,
            context.directionalShadowAtlasWidth,
            context.directionalShadowAtlasHeight,
            1,
            {static_cast<std::uint32_t>(VK_FILTER_NEAREST), static_cast<std::uint32_t>(VK_FILTER_NEAREST),
             static_cast<std::uint32_t>(VK_SAMPLER_MIPMAP_MODE_NEAREST),
             static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE),
             static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE), 0.0f, 0.0f, 0.0f, false}};
    } else {
        desc.textures[4] = unbound;
    }
    for (std::size_t map = 0; map < kNativePicaMaterialMapCount; ++map) {
        describe(context.materialMaps[map], VK_FORMAT_R8G8B8A8_UNORM, desc.textures[5 + map]);
    }
    desc.textures[9] = unbound;
    // Slot 10 (binding 29) is the contact shadow of this frame, filtered and clamped.
    if (context.contactShadow != VK_NULL_HANDLE) {
        desc.textures[10] = {
            context.contactShadow,
            VK_FORMAT_R8_UNORM,
            VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
            context.contactShadowWidth,
            context.contactShadowHeight,
            1,
            {static_cast<std::uint32_t>(VK_FILTER_LINEAR), static_cast<std::uint32_t>(VK_FILTER_LINEAR),
             static_cast<std::uint32_t>(VK_SAMPLER_MIPMAP_MODE_NEAREST),
             static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE),
             static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE), 0.0f, 0.0f, 0.0f, false}};
    } else {
        desc.textures[10] = unbound;
    }
}

void NativePicaDrawCommandRecording::DescribeOwnedNativePicaDrawState(NativePicaDrawContext& context,
                                                                      const NativePicaCommandRecordingFrame& frame,
                                                                      RendererDuomar::NriPicaOwnedDrawDesc& desc) {
    const PicaDrawView& draw = context.draw;
    const NativePicaRenderTarget& target = *context.target;
    desc.storageImage = {target.shadowStorage.image, VK_FORMAT_R32_UINT, target.width, target.height};
    std::memcpy(desc.rootConstants.data(), &context.pushConstants, sizeof(context.pushConstants));
    const std::array<float, 6>& v = frame.viewport;
    desc.viewport = {v[0], v[1], v[2], v[3], v[4], v[5]};
    desc.blendConstants = draw.blendConstantColor;
    // Slot 9 (binding 27) is the point-shadow atlas of the receiver's history, read texel by texel as the
    // directional atlas is.
    if (context.pointShadowReceiver) {
        desc.pointShadowReceiver = context.pointShadowAssignment;
        const RendererDuomar::PicaPointShadowAssignment& point = *context.pointShadowAssignment;
        if (point.atlas != 0 && point.atlasWidth != 0 && point.atlasHeight != 0) {
            desc.textures[9] = {
                reinterpret_cast<VkImage>(static_cast<std::uintptr_t>(point.atlas)),
                VK_FORMAT_D32_SFLOAT,
                VK_IMAGE_USAGE_SAMPLED_BIT,
                point.atlasWidth,
                point.atlasHeight,
                1,
                {static_cast<std::uint32_t>(VK_FILTER_NEAREST), static_cast<std::uint32_t>(VK_FILTER_NEAREST),
                 static_cast<std::uint32_t>(VK_SAMPLER_MIPMAP_MODE_NEAREST),
                 static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE),
                 static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE), 0.0f, 0.0f, 0.0f, false}};
        }
    }
}

void NativePicaDrawCommandRecording::CountNativePicaDraw(NativePicaDrawContext& context,
                                                         const NativePicaCommandRecordingFrame& frame) {
    const PicaDrawView& draw = context.draw;
    if (context.timed) {
        // The recording's mark was read just before this: the total ends at that reading.
        context.timings.totalMs = std::chrono::duration<double, std::milli>(context.mark - context.start).count();
        diagnostics_->RecordNativePicaCpuTimings(ToNativePicaCpuTimings(context.timings));
    }
    // The bridge's ownership answers are gathered only for an open diagnostics frame.
    if (context.pipeline != nullptr && diagnostics_->FrameOpen()) {
        diagnostics_->RecordNriPicaPipelineBind(context.bridgeBound);
        diagnostics_->RecordNriPicaOwnedPipeline(pipelineBridge_->OwnedPipelineReady(context.pipeline->id));
        diagnostics_->RecordNriPicaOwnedDraw(context.owned, pipelineBridge_->DescriptorsOwnedByNri(),
                                             pipelineBridge_->LastDrawUploadsOwnedByNri(),
                                             pipelineBridge_->LastDrawUploadedBytes());
    }
    if (context.classification.sceneLayerOne && frame.grassSourceTargets != nullptr) {
        frame.grassSourceTargets->insert(context.target->key);
    }
    if (draw.domain == kNativePicaSceneDomain && draw.depthWriteEnabled) {
        ++counts_.sceneDepthWritingDraws;
    }
    ++counts_.countedDraws;
    const std::uint32_t elements = context.geometry.geometry != nullptr && context.geometry.geometry->indexed
                                       ? context.indexCount
                                       : draw.vertexCount;
    if (diagnostics_->FrameOpen()) {
        const WexorVulkanNativePicaDrawRecord r = DescribeNativePicaDrawRecord(draw, elements, frame.sampleCount);
        diagnostics_->RecordNativePicaDraw(r.drawId, r.namespaceId, r.elementCount, r.indexed, r.colorPhysicalAddress,
                                           r.depthPhysicalAddress, r.framebufferWidth, r.framebufferHeight,
                                           r.depthRange, r.nearPlane, r.depthTestEnabled, r.depthWriteEnabled,
                                           r.alphaTestEnabled, r.alphaTestedOpaque);
    }
}

}  // namespace Frelk
