#pragma once
// The description of one native PICA graphics pipeline handed to the NRI PICA pipeline bridge, and the
// ways the bridge may build it. Spans borrow the caller's storage for the duration of the call; members
// a caller does not set stay zero and keep the bridge's meaning of zero.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <span>

namespace Frelk::RendererDuomar {

// 2 is the start-up preparation: pipeline libraries whenever they are enabled, else monolithic.
enum class NriPicaPipelineFactory : std::uint32_t { Default = 0, Monolithic = 1, Startup = 2 };

struct NriPicaGraphicsPipelineDesc {
    std::span<const std::uint32_t> vertexSpirv;
    std::span<const std::uint32_t> fragmentSpirv;
    std::span<const VkVertexInputBindingDescription> vertexBindings;
    std::span<const VkVertexInputAttributeDescription> vertexAttributes;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    VkCullModeFlags cullMode = 0;
    VkFrontFace frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    VkSampleCountFlagBits sampleCount = static_cast<VkSampleCountFlagBits>(0);
    bool alphaToCoverage = false;
    bool depthTest = false;
    bool depthWrite = false;
    VkCompareOp depthCompareOp = VK_COMPARE_OP_NEVER;
    bool stencilEnable = false;
    VkColorComponentFlags colorWriteMask0 = 0;
    bool logicOpEnable = false;
    VkLogicOp logicOp = VK_LOGIC_OP_CLEAR;
    std::array<VkFormat, 8> colorFormats{};
    std::uint32_t colorAttachmentCount = 0;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
};

}  // namespace Frelk::RendererDuomar
