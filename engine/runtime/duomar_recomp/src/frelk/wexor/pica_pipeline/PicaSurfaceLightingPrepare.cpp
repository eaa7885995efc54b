// The frame's work of the surface lighting atlas pass: the request walk with its skips, the program dump,
// the checks of every range a draw record names, and one point draw per served request.
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/pica_pipeline/PicaSurfaceLightingPassImpl.h"

namespace Frelk::RendererDuomar {
namespace {

// The scene domain: the only records the atlas relights.
constexpr std::uint8_t kSceneDomain = 1;

// The size is compared with what is left after the offset, since offset + size could wrap. With a
// limit of 100, offset 90 takes size 10 but not 11; offset 101 fails the first test, so the
// subtraction cannot go below zero.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
    return offset <= limit && size <= limit - offset;
}

// The result points into the stream's own array and lives no longer than it. The first record with
// the key wins; an empty stream gives null, and Prepare skips the request.
const PicaResolvedDrawRecord* FindRecord(const PicaResolvedDrawStreamView& stream,
                                         const PicaSurfaceLightingRequest& request) {
    // The stream holds one frame's records: the frame identity is the serial every record carries.
    if (stream.draws == nullptr || stream.frameId != request.drawSerial) {
        return nullptr;
    }
    for (std::size_t i = 0; i < stream.drawCount; ++i) {
        if (stream.draws[i].drawId == request.drawKey) {
            return &stream.draws[i];
        }
    }
    return nullptr;
}

// The text goes to a .tmp neighbour that is then renamed, so the final name does not show a
// half-written file. The inner block closes the stream before the rename; a failed write returns
// first and leaves the path as it was.
bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// A folder that cannot be made skips the dump without a word: it is a developer aid.
void DumpPrograms(PicaSurfaceLightingPass::Impl& pass, const PicaResolvedDrawRecord& record) {
    const PicaSceneShaderProgram* fragment = record.canonicalFragmentProgram;
    // The insert both tests and records the identity, so each fragment program is tried once, even
    // when the folder or a write then fails. With the dump off the insert is not reached.
    if (pass.dumpDirectory.empty() || fragment == nullptr || !pass.dumped.insert(fragment->identity).second) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(pass.dumpDirectory, error);
    if (error || !std::filesystem::is_directory(pass.dumpDirectory, error)) {
        return;
    }
    const std::string name = std::to_string(fragment->identity);
    WriteFile(pass.dumpDirectory / (name + ".frag"), fragment->source);
    if (record.canonicalVertexProgram != nullptr) {
        WriteFile(pass.dumpDirectory / (name + ".vert"), record.canonicalVertexProgram->source);
    }
    const auto& features = record.resolvedMaterialState.fragmentFeatures;
    WriteFile(pass.dumpDirectory / (name + ".response.txt"),
              "available=" + std::to_string(features.surfaceColorResponseExtra != 0 ? 1 : 0) +
                  " packed_scales=" + std::to_string(features.surfaceColorResponse) + "\n");
}

// Vulkan wants a uniform descriptor's offset on a multiple of the device's alignment: with 256,
// offset 512 passes and 300 does not. The alignment divides here, so it must not be zero.
bool UniformRangeUsable(const PicaSceneUniformRange& range, const PicaResolvedDrawRecord& record,
                        VkDeviceSize alignment) {
    return range.size != 0 && range.offset % alignment == 0 &&
           Inside(range.offset, range.size, record.uniformBufferSize);
}

// Every buffer range the draw would bind lies inside its buffer and feeds the pipeline's vertex input.
bool ResourcesValid(const PicaResolvedDrawRecord& record, const PicaResolvedDrawStreamView& stream,
                    std::uint32_t vertexCount, VkDeviceSize alignment) {
    if (record.uniformBuffer == nullptr || record.vertexBuffer == nullptr || record.vertexLayout == nullptr ||
        !UniformRangeUsable(record.vertexUniformRange, record, alignment)) {
        return false;
    }
    // This range is optional: size 0 passes, and Draw then leaves its descriptor unwritten. A
    // range that is present must have exactly the expected size.
    const PicaSceneUniformRange& surface = record.auxiliaryUniformRange;
    if (surface.size != 0 &&
        (surface.size != kPicaSurfaceLightingUniformSize || !UniformRangeUsable(surface, record, alignment))) {
        return false;
    }
    // The slice of the stream's binding array is checked before the loop indexes it; Draw walks
    // the same slice again without a check.
    if (record.vertexBindingCount == 0 || stream.vertexBindings == nullptr ||
        !Inside(record.firstVertexBinding, record.vertexBindingCount, stream.vertexBindingCount)) {
        return false;
    }
    const PicaResolvedVertexLayout& layout = *record.vertexLayout;
    std::size_t matched = 0;
    for (std::uint32_t i = 0; i < record.vertexBindingCount; ++i) {
        const PicaSceneVertexBufferBinding& binding = stream.vertexBindings[record.firstVertexBinding + i];
        // Layout entries are found by binding number, as the two lists may be ordered differently.
        // A number the layout lacks, or another stride, refuses the whole draw.
        const PicaNriPackedVertexBinding* packed = nullptr;
        for (const PicaNriPackedVertexBinding& candidate : layout.bindings) {
            if (candidate.binding == binding.binding) packed = &candidate;
        }
        if (packed == nullptr || packed->stride != binding.stride || binding.stride == 0 ||
            !Inside(binding.offset, binding.size, record.vertexBufferSize)) {
            return false;
        }
        // An inputRate of 1 needs one element, because Draw records a single instance; otherwise
        // each vertex needs its own. The division drops a partial element: 100 bytes at stride 12
        // hold 8, enough for 8 vertices but not 9.
        const std::uint64_t needed = packed->inputRate == 1 ? 1 : vertexCount;
        if (binding.size / binding.stride < needed) {
            return false;
        }
        ++matched;
    }
    // The pipeline reads every binding of the layout: each one must be bound.
    return matched >= layout.bindings.size();
}

void Barrier(VkCommandBuffer commandBuffer, VkImage image, std::uint32_t layers, VkImageLayout from, VkImageLayout to,
             VkAccessFlags fromAccess, VkAccessFlags toAccess, VkPipelineStageFlags fromStage,
             VkPipelineStageFlags toStage) {
    auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = fromAccess;
    barrier.dstAccessMask = toAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
    vkCmdPipelineBarrier(commandBuffer, fromStage, toStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// Expects a record that ResourcesValid accepted, as nothing is checked again. The set is rewritten
// at once, not when the commands run, so no unfinished command may use it; Prepare takes a new one
// for each draw.
void Draw(PicaSurfaceLightingPass::Impl& pass, VkCommandBuffer commandBuffer, VkPipeline pipeline, VkDescriptorSet set,
          const PicaResolvedDrawRecord& record, const PicaResolvedDrawStreamView& stream, std::uint32_t offset,
          std::uint32_t vertexCount, const std::array<float, 3>& shadowDirection) {
    const auto buffer = reinterpret_cast<VkBuffer>(record.uniformBuffer);
    const VkDescriptorBufferInfo vertexUniforms{buffer, record.vertexUniformRange.offset,
                                                record.vertexUniformRange.size};
    const VkDescriptorBufferInfo surfaceUniforms{buffer, record.auxiliaryUniformRange.offset,
                                                 record.auxiliaryUniformRange.size};
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (std::size_t i = 0; i < writes.size(); ++i) {
        writes[i] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstSet = set;
        writes[i].dstBinding = i == 0 ? 0 : 16;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        writes[i].pBufferInfo = i == 0 ? &vertexUniforms : &surfaceUniforms;
    }
    // Vulkan does not allow a descriptor with an empty buffer range, so without a surface range
    // the count stops after the first write and binding 16 is left alone.
    vkUpdateDescriptorSets(pass.device, record.auxiliaryUniformRange.size != 0 ? 2 : 1, writes.data(), 0, nullptr);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pass.pipelineLayout, 0, 1, &set, 0,
                            nullptr);
    const auto vertexBuffer = reinterpret_cast<VkBuffer>(record.vertexBuffer);
    for (std::uint32_t i = 0; i < record.vertexBindingCount; ++i) {
        const PicaSceneVertexBufferBinding& binding = stream.vertexBindings[record.firstVertexBinding + i];
        const VkDeviceSize bindingOffset = binding.offset;
        vkCmdBindVertexBuffers(commandBuffer, binding.binding, 1, &vertexBuffer, &bindingOffset);
    }
    struct {
        std::array<std::uint32_t, 4> allocation;
        std::array<float, 4> shadowDirection;
    } constants{{offset, kPicaSurfaceLightingAtlasWidth, kPicaSurfaceLightingAtlasHeight, 0},
                {shadowDirection[0], shadowDirection[1], shadowDirection[2], 0.0f}};
    static_assert(sizeof(constants) == 32);
    // A push has to match the stages and ranges of the pipeline layout. With coefficients all 32
    // bytes go to both stages; without them the vertex stage gets the 16 bytes of `allocation`,
    // and the shadow direction is not sent.
    if (pass.coefficients) {
        vkCmdPushConstants(commandBuffer, pass.pipelineLayout,
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32, &constants);
    } else {
        vkCmdPushConstants(commandBuffer, pass.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, 16, &constants);
    }
    vkCmdDraw(commandBuffer, vertexCount, 1, 0, 0);
}

}  // namespace

// True means the pass was recorded, not that a request was served: `rendered` tells that for each
// one. Before initialisation it returns false and leaves the requests untouched. The command
// buffer must be outside a render pass, as one is begun here.
bool PicaSurfaceLightingPass::Prepare(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                                      const PicaResolvedDrawStreamView& drawStream,
                                      std::span<PicaSurfaceLightingRequest> requests,
                                      const std::array<float, 3>& shadowDirection) {
    Impl& pass = *impl_;
    if (!pass.initialized) {
        return false;
    }
    // The low bit picks one of two slots, so frame slot 5 uses slot 1. Sets are counted afresh
    // when the serial changes; a second call with the same serial counts on, so sets the first
    // call bound are not rewritten.
    PicaSurfaceLightingSlot& slot = pass.slots[frameSlot & 1];
    if (slot.serial != frameSerial) {
        slot.serial = frameSerial;
        slot.usedSets = 0;
    }
    // An image not yet rendered has no contents to keep and no access to wait for. After that the
    // barrier starts from the shader-read layout and holds the new writes back until earlier
    // vertex shader reads are done.
    Barrier(commandBuffer, slot.image, pass.layerCount,
            slot.renderedBefore ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, slot.renderedBefore ? VK_ACCESS_SHADER_READ_BIT : 0,
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
            slot.renderedBefore ? VK_PIPELINE_STAGE_VERTEX_SHADER_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    // Room for three attachments: pass.layerCount must not exceed that, as Vulkan reads that many
    // values from this array.
    std::array<VkClearValue, 3> clears{};
    auto begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = pass.renderPass;
    begin.framebuffer = slot.framebuffer;
    begin.renderArea = {{0, 0}, {kPicaSurfaceLightingAtlasWidth, kPicaSurfaceLightingAtlasHeight}};
    begin.clearValueCount = pass.layerCount;
    begin.pClearValues = clears.data();
    vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    std::uint32_t texels = 0;
    for (PicaSurfaceLightingRequest& request : requests) {
        // The answers are reset before the first test, so each `continue` below leaves a request
        // that reads as not served, not one with an old offset.
        request.atlasOffset = 0;
        request.rendered = false;
        request.packedScales = 0;
        request.available = false;
        // Each vertex takes one texel. `texels` grows only by counts accepted here, so the
        // remainder cannot wrap. With 1000 texels and 900 taken, a request of 101 is skipped, yet
        // a later one of 100 still fits.
        if (request.vertexCount == 0 || request.vertexCount > kPicaSurfaceLightingAtlasTexels - texels ||
            slot.usedSets >= kPicaSurfaceLightingSetsPerSlot) {
            continue;
        }
        const PicaResolvedDrawRecord* record = FindRecord(drawStream, request);
        if (record == nullptr || record->domain != kSceneDomain) {
            continue;
        }
        DumpPrograms(pass, *record);
        if (!ResourcesValid(*record, drawStream, request.vertexCount, pass.uniformAlignment)) {
            continue;
        }
        const VkPipeline pipeline = pass.Pipeline(*record);
        if (pipeline == VK_NULL_HANDLE) {
            continue;
        }
        // A set and texels are spent only here, after the last check, so skipped requests leave no
        // gap: served requests of 100 and 50 vertices get offsets 0 and 100, and the next gets
        // 150.
        Draw(pass, commandBuffer, pipeline, slot.sets[slot.usedSets++], *record, drawStream, texels,
             request.vertexCount, shadowDirection);
        const auto& features = record->resolvedMaterialState.fragmentFeatures;
        request.atlasOffset = texels;
        request.rendered = true;
        request.packedScales = features.surfaceColorResponse;
        request.available = features.surfaceColorResponseExtra != 0;
        texels += request.vertexCount;
    }
    vkCmdEndRenderPass(commandBuffer);
    // Makes the colour writes visible to vertex shader reads. The layout it leaves must be the one
    // the slot's next opening barrier names as old, which renderedBefore selects.
    Barrier(commandBuffer, slot.image, pass.layerCount, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT);
    slot.renderedBefore = true;
    return true;
}

}  // namespace Frelk::RendererDuomar
