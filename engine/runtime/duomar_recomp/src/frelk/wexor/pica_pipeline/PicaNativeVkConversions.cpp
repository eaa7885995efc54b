// The code tables of the PICA fixed-function conversions.
#include "frelk/wexor/pica_pipeline/PicaNativeVkConversions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace Frelk::Wexor {
namespace {

constexpr std::array<VkCompareOp, 8> kCompareOps = {
    VK_COMPARE_OP_NEVER, VK_COMPARE_OP_ALWAYS,        VK_COMPARE_OP_EQUAL,   VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_LESS,  VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_GREATER_OR_EQUAL,
};

constexpr std::array<VkLogicOp, 16> kLogicOps = {
    VK_LOGIC_OP_CLEAR,       VK_LOGIC_OP_AND,          VK_LOGIC_OP_AND_REVERSE,
    VK_LOGIC_OP_COPY,        VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY_INVERTED,
    VK_LOGIC_OP_NO_OP,       VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_NAND,
    VK_LOGIC_OP_OR,          VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,
    VK_LOGIC_OP_EQUIVALENT,  VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,
    VK_LOGIC_OP_OR_INVERTED,
};

// The code itself when it is below `count`.
template <typename Code>
std::uint32_t CheckedCode(Code code, std::uint32_t count, const char* message) {
    const auto value = static_cast<std::uint32_t>(code);
    if (value >= count) {
        throw std::runtime_error(message);
    }
    return value;
}

}  // namespace

VkCompareOp ToNativeVkCompare(RendererDuomar::PicaCompareFunction function) {
    return kCompareOps[CheckedCode(function, kCompareOps.size(), "invalid native PICA compare function")];
}

VkStencilOp ToNativeVkStencil(RendererDuomar::PicaStencilAction action) {
    return static_cast<VkStencilOp>(CheckedCode(action, 8, "invalid native PICA stencil action"));
}

VkLogicOp ToNativeVkLogic(RendererDuomar::PicaLogicOperation operation) {
    return kLogicOps[CheckedCode(operation, kLogicOps.size(), "invalid native PICA logic operation")];
}

VkPrimitiveTopology ToNativeVkTopology(RendererDuomar::PicaTopology topology) {
    using RendererDuomar::PicaTopology;
    switch (topology) {
        case PicaTopology::Triangles:
        case PicaTopology::GeometryPrimitives:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case PicaTopology::TriangleStrip:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case PicaTopology::TriangleFan:
            throw std::runtime_error("native PICA triangle fan requires index expansion");
    }
    throw std::runtime_error("invalid native PICA topology");
}

VkBlendOp ToNativeVkBlendOperation(RendererDuomar::NativeBlendEquation equation) {
    return static_cast<VkBlendOp>(CheckedCode(equation, 5, "invalid native PICA blend equation"));
}

VkBlendFactor ToNativeVkBlendFactor(RendererDuomar::NativeBlendFactor factor) {
    return static_cast<VkBlendFactor>(CheckedCode(factor, 15, "invalid native PICA blend factor"));
}

}  // namespace Frelk::Wexor
