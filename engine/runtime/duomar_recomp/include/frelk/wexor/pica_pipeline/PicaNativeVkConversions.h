#pragma once
// Single fixed-function codes of a PICA draw turned into Vulkan values. Compare functions and logic
// operations go through tables; stencil actions, blend equations and blend factors keep their value,
// because the console's order is Vulkan's. Each throws std::runtime_error naming the kind of code when it
// is outside its table; a triangle fan has its own message, because the caller must expand fans into
// lists before it asks for a pipeline.
#include <vulkan/vulkan.h>

#include "frelk/interfaces/GfxRenderingTypes.h"
#include "frelk/interfaces/PicaFixedFunctionCodes.h"

namespace Frelk::Wexor {

VkCompareOp ToNativeVkCompare(RendererDuomar::PicaCompareFunction function);
VkStencilOp ToNativeVkStencil(RendererDuomar::PicaStencilAction action);
VkLogicOp ToNativeVkLogic(RendererDuomar::PicaLogicOperation operation);
VkPrimitiveTopology ToNativeVkTopology(RendererDuomar::PicaTopology topology);
VkBlendOp ToNativeVkBlendOperation(RendererDuomar::NativeBlendEquation equation);
VkBlendFactor ToNativeVkBlendFactor(RendererDuomar::NativeBlendFactor factor);

}  // namespace Frelk::Wexor
