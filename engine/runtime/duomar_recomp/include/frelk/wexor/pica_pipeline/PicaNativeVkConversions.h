#pragma once
// Single fixed-function codes of a PICA draw turned into Vulkan values. Compare functions and logic
// operations go through tables; stencil actions, blend equations and blend factors keep their value,
// because the console's order is Vulkan's. Each throws std::runtime_error naming the kind of code when it
// is outside its table; a triangle fan has its own message, because the caller must expand fans into
// lists before it asks for a pipeline.
//
// Every draw whose pipeline is looked up converts thirteen codes, so the conversions are inline and only
// the throw is out of line.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

#include "frelk/interfaces/GfxRenderingTypes.h"
#include "frelk/interfaces/PicaFixedFunctionCodes.h"

namespace Frelk::Wexor {

namespace NativeVkConversionDetail {

inline constexpr std::array<VkCompareOp, 8> kCompareOps = {
    VK_COMPARE_OP_NEVER, VK_COMPARE_OP_ALWAYS,        VK_COMPARE_OP_EQUAL,   VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_LESS,  VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_GREATER_OR_EQUAL,
};

inline constexpr std::array<VkLogicOp, 16> kLogicOps = {
    VK_LOGIC_OP_CLEAR,       VK_LOGIC_OP_AND,          VK_LOGIC_OP_AND_REVERSE,
    VK_LOGIC_OP_COPY,        VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY_INVERTED,
    VK_LOGIC_OP_NO_OP,       VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_NAND,
    VK_LOGIC_OP_OR,          VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,
    VK_LOGIC_OP_EQUIVALENT,  VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,
    VK_LOGIC_OP_OR_INVERTED,
};

// Throws std::runtime_error with `message`.
[[noreturn]] void ThrowInvalidCode(const char* message);

// The code itself when it is below `count`.
template <typename Code>
std::uint32_t CheckedCode(Code code, std::uint32_t count, const char* message) {
    const auto value = static_cast<std::uint32_t>(code);
    if (value >= count) {
        ThrowInvalidCode(message);
    }
    return value;
}

}  // namespace NativeVkConversionDetail

inline VkCompareOp ToNativeVkCompare(RendererDuomar::PicaCompareFunction function) {
    using namespace NativeVkConversionDetail;
    return kCompareOps[CheckedCode(function, kCompareOps.size(), "invalid native PICA compare function")];
}

inline VkStencilOp ToNativeVkStencil(RendererDuomar::PicaStencilAction action) {
    using namespace NativeVkConversionDetail;
    return static_cast<VkStencilOp>(CheckedCode(action, 8, "invalid native PICA stencil action"));
}

inline VkLogicOp ToNativeVkLogic(RendererDuomar::PicaLogicOperation operation) {
    using namespace NativeVkConversionDetail;
    return kLogicOps[CheckedCode(operation, kLogicOps.size(), "invalid native PICA logic operation")];
}

inline VkPrimitiveTopology ToNativeVkTopology(RendererDuomar::PicaTopology topology) {
    using RendererDuomar::PicaTopology;
    switch (topology) {
        case PicaTopology::Triangles:
        case PicaTopology::GeometryPrimitives:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case PicaTopology::TriangleStrip:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case PicaTopology::TriangleFan:
            NativeVkConversionDetail::ThrowInvalidCode("native PICA triangle fan requires index expansion");
    }
    NativeVkConversionDetail::ThrowInvalidCode("invalid native PICA topology");
}

inline VkBlendOp ToNativeVkBlendOperation(RendererDuomar::NativeBlendEquation equation) {
    using namespace NativeVkConversionDetail;
    return static_cast<VkBlendOp>(CheckedCode(equation, 5, "invalid native PICA blend equation"));
}

inline VkBlendFactor ToNativeVkBlendFactor(RendererDuomar::NativeBlendFactor factor) {
    using namespace NativeVkConversionDetail;
    return static_cast<VkBlendFactor>(CheckedCode(factor, 15, "invalid native PICA blend factor"));
}

}  // namespace Frelk::Wexor
