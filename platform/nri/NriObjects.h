#pragma once
// The objects behind the render interface's opaque types, for the stand-in's own sources (and the tests
// that read the Vulkan values it chose). Each object knows its device, so a refused call can report
// through the device's callback. Objects made by wrapping (owned == false) never free their Vulkan handle.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/nri/DynamicPipelineState.h"
#include "platform/nri/GraphicsPipelineLibraries.h"
#include "platform/nri/NRIWrapperVK.h"

namespace nri {

struct Device {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    CallbackInterface callbacks;
    bool validation = false;
    DeviceDesc desc;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2 = nullptr;
    // Null when the device has no dynamic rendering: graphics pipelines and rendering are then refused.
    PFN_vkCmdBeginRenderingKHR cmdBeginRendering = nullptr;
    PFN_vkCmdEndRenderingKHR cmdEndRendering = nullptr;
    // What multisampled depth and stencil attachments can be resolved with (VkResolveModeFlags).
    std::uint32_t depthResolveModes = 0;
    std::uint32_t stencilResolveModes = 0;
    // Graphics pipelines may be linked from libraries only with both extensions enabled.
    bool extendedDynamicState = false;
    bool pipelineLibraries = false;

    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
};

struct Buffer {
    Device* device = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t size = 0;
    std::uint32_t structureStride = 0;
    void* mapped = nullptr;
    bool owned = false;
    std::uint32_t memoryType = 0;  // index into the device's memory types (owned buffers)
};

struct Texture {
    Device* device = nullptr;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    Format format = Format::UNKNOWN;
    VkFormat vkFormat = VK_FORMAT_UNDEFINED;
    VkImageType type = VK_IMAGE_TYPE_2D;
    VkImageUsageFlags usage = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint16_t depth = 1;
    std::uint16_t mipNum = 1;
    std::uint16_t layerNum = 1;
    std::uint8_t sampleNum = 1;
    bool owned = false;
};

enum class DescriptorKind : std::uint8_t {
    TEXTURE,
    STORAGE_TEXTURE,
    ATTACHMENT,
    CONSTANT_BUFFER,
    BUFFER,
    STORAGE_BUFFER,
    SAMPLER
};

struct Descriptor {
    Device* device = nullptr;
    DescriptorKind kind = DescriptorKind::TEXTURE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    const Texture* texture = nullptr;
    VkImageSubresourceRange range{};
    VkDescriptorBufferInfo bufferInfo{};
};

// The ranges of one set of a layout, shared by the layout and every set allocated for it: a set's update
// reads them once per draw, and one copy per set would be cold memory each time.
using SharedDescriptorRanges = std::shared_ptr<const std::vector<DescriptorRangeDesc>>;

struct DescriptorSetLayoutInfo {
    std::uint32_t registerSpace = 0;
    SharedDescriptorRanges ranges{};
};

struct PipelineLayout {
    Device* device = nullptr;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayout> setLayouts{};  // one per set number up to the highest register space
    std::vector<DescriptorSetLayoutInfo> sets{};      // in the order of the description
    VkShaderStageFlags rootConstantStages = 0;
    std::uint32_t rootConstantSize = 0;
    std::uint32_t rootConstantNum = 0;
    // The shader libraries depend on the layout, so they are cached per layout.
    mutable kestrowe_nri::GraphicsPipelineLibraries libraries{};
};

struct DescriptorSet {
    struct DescriptorPool* pool = nullptr;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::uint32_t registerSpace = 0;
    SharedDescriptorRanges ranges{};  // never null
};

struct DescriptorPool {
    Device* device = nullptr;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    DescriptorPoolDesc capacity{};
    DescriptorPoolDesc used{};
    std::vector<DescriptorSet*> sets{};
};

struct Pipeline {
    Device* device = nullptr;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineBindPoint bindPoint = VK_PIPELINE_BIND_POINT_COMPUTE;
    bool owned = false;
    // Recorded after every bind of a library-built pipeline; idle for every other pipeline.
    kestrowe_nri::DynamicPipelineState dynamicState{};
};

struct PipelineCache {
    Device* device = nullptr;
    VkPipelineCache cache = VK_NULL_HANDLE;
};

struct CommandBuffer {
    Device* device = nullptr;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    const PipelineLayout* layout = nullptr;
    VkPipelineBindPoint bindPoint = VK_PIPELINE_BIND_POINT_COMPUTE;
    // The area of the rendering begun last; CmdClearAttachments without rectangles clears all of it.
    bool rendering = false;
    VkRect2D renderArea{};
    // Reused between barrier commands larger than the few barriers converted on the stack.
    std::vector<VkMemoryBarrier2> globalScratch{};
    std::vector<VkImageMemoryBarrier2> textureScratch{};
    std::vector<VkClearRect> clearRectScratch{};
};

// Reports a refused call through the device's callback when validation is on (null device: silent).
void Refuse(const Device* device, const char* file, std::uint32_t line, const char* text);
#define NRI_REFUSE(device, text) ::nri::Refuse((device), __FILE_NAME__, __LINE__, (text))

// True when the command buffer wraps a Vulkan command buffer; otherwise refuses with the text.
bool CheckRecording(const CommandBuffer& commandBuffer, const char* refusal);
// CheckRecording without a call for a wrapped command buffer, which every recorded command asks about; the
// refusal stays where CheckRecording reports it.
inline bool Recording(const CommandBuffer& commandBuffer, const char* refusal) {
    return commandBuffer.commandBuffer != VK_NULL_HANDLE || CheckRecording(commandBuffer, refusal);
}

// A Vulkan record with its structure type set and every other member zero.
template <typename T>
T VkStruct(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

// Vulkan values of the interface's enums, shared by several sources.
VkFormat ToVkFormat(Format format);
struct FormatProps {
    std::uint32_t blockBytes = 0;  // bytes of one texel, or of one block of a compressed format
    std::uint32_t blockWidth = 1;  // texels across a block
};
FormatProps FormatPropsOf(Format format);
VkImageAspectFlags AspectOf(VkFormat format);
VkShaderStageFlags ToVkShaderStages(StageBits stages);
VkAccessFlags2 ToVkAccess(AccessBits access);
VkPipelineStageFlags2 ToVkStages(StageBits stages);
VkImageLayout ToVkLayout(Layout layout);
VkCompareOp ToVkCompareOp(CompareFunc func);
// A module of the shader's SPIR-V words (checked by the caller), or null when the driver refuses them.
VkShaderModule CreateShaderModule(VkDevice device, const ShaderDesc& shader);

// The calls of each source file, gathered into the core table.
void CmdBarrier(CommandBuffer& commandBuffer, const BarrierGroupDesc& barriers);

void FillResourceCalls(CoreInterface& core);
void FillDescriptorCalls(CoreInterface& core);
void FillDescriptorSetCalls(CoreInterface& core);
void FillPipelineCalls(CoreInterface& core);
void FillCommandCalls(CoreInterface& core);
void FillGraphicsPipelineCalls(CoreInterface& core);
void FillRenderingCalls(CoreInterface& core);
void FillWrapperCalls(WrapperVKInterface& wrapper);

}  // namespace nri
