#pragma once
// The fixed-function description of one native PICA graphics pipeline, as BuildPicaNriPipelineState fills
// it from a draw and the NRI PICA pipeline bridge builds it; the pipeline identities read it in member
// order. Spans borrow the caller's storage for the duration of the call, unless they point into the
// description's own storage vectors: a copy then points into its own copies, so a description that owns
// what it describes can be copied and kept. Members a caller does not set stay zero and keep the bridge's
// meaning of zero.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Frelk::RendererDuomar {

// 2 is the start-up preparation: pipeline libraries whenever they are enabled, else monolithic.
enum class NriPicaPipelineFactory : std::uint32_t { Default = 0, Monolithic = 1, Startup = 2 };

// Colour attachments of a PICA render target: the PICA colour and seven guides.
inline constexpr std::uint32_t kNriPicaColorAttachmentSlots = 8;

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
    VkStencilOpState stencilFront{};
    VkStencilOpState stencilBack{};
    // One state per colour attachment slot; slots at or above the attachment count are not used.
    std::array<VkPipelineColorBlendAttachmentState, kNriPicaColorAttachmentSlots> colorBlend{};
    bool logicOpEnable = false;
    VkLogicOp logicOp = VK_LOGIC_OP_CLEAR;
    std::array<VkFormat, kNriPicaColorAttachmentSlots> colorFormats{};
    std::uint32_t colorAttachmentCount = 0;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;

    // Storage the four spans may point into.
    std::vector<std::uint32_t> ownedVertexSpirv;
    std::vector<std::uint32_t> ownedFragmentSpirv;
    std::vector<VkVertexInputBindingDescription> ownedVertexBindings;
    std::vector<VkVertexInputAttributeDescription> ownedVertexAttributes;

    NriPicaGraphicsPipelineDesc() = default;
    NriPicaGraphicsPipelineDesc(const NriPicaGraphicsPipelineDesc& other) { *this = other; }
    NriPicaGraphicsPipelineDesc(NriPicaGraphicsPipelineDesc&&) noexcept = default;
    NriPicaGraphicsPipelineDesc& operator=(NriPicaGraphicsPipelineDesc&&) noexcept = default;
    NriPicaGraphicsPipelineDesc& operator=(const NriPicaGraphicsPipelineDesc& other) {
        if (this == &other) {
            return *this;
        }
        CopyFixedFunction(other);
        ownedVertexSpirv = other.ownedVertexSpirv;
        ownedFragmentSpirv = other.ownedFragmentSpirv;
        ownedVertexBindings = other.ownedVertexBindings;
        ownedVertexAttributes = other.ownedVertexAttributes;
        vertexSpirv = Rebase(other.vertexSpirv, other.ownedVertexSpirv, ownedVertexSpirv);
        fragmentSpirv = Rebase(other.fragmentSpirv, other.ownedFragmentSpirv, ownedFragmentSpirv);
        vertexBindings = Rebase(other.vertexBindings, other.ownedVertexBindings, ownedVertexBindings);
        vertexAttributes = Rebase(other.vertexAttributes, other.ownedVertexAttributes, ownedVertexAttributes);
        return *this;
    }

private:
    void CopyFixedFunction(const NriPicaGraphicsPipelineDesc& other) {
        topology = other.topology;
        cullMode = other.cullMode;
        frontFace = other.frontFace;
        sampleCount = other.sampleCount;
        alphaToCoverage = other.alphaToCoverage;
        depthTest = other.depthTest;
        depthWrite = other.depthWrite;
        depthCompareOp = other.depthCompareOp;
        stencilEnable = other.stencilEnable;
        stencilFront = other.stencilFront;
        stencilBack = other.stencilBack;
        colorBlend = other.colorBlend;
        logicOpEnable = other.logicOpEnable;
        logicOp = other.logicOp;
        colorFormats = other.colorFormats;
        colorAttachmentCount = other.colorAttachmentCount;
        depthFormat = other.depthFormat;
    }

    // The span over `to` at the place `span` had in `from`, or `span` itself when it lies outside `from`.
    template <typename T>
    static std::span<const T> Rebase(std::span<const T> span, const std::vector<T>& from, const std::vector<T>& to) {
        const std::less<const T*> before;
        if (span.empty() || from.empty() || before(span.data(), from.data()) ||
            before(from.data() + from.size(), span.data() + span.size())) {
            return span;
        }
        return std::span<const T>(to.data() + (span.data() - from.data()), span.size());
    }
};

}  // namespace Frelk::RendererDuomar
