#pragma once

// The replacement values frame interpolation computed for one draw, handed to the draw submitter beside
// the plan. Each pointer is null (the plan's own value is used) or points at the replacement; the record
// owns nothing and is valid as long as what it points at. Replacing the vertex bindings makes the draw's
// geometry identity unavailable, since the bytes no longer match the captured ones.

#include <array>
#include <vector>

#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "runtime/pica/decoding/WexorPicaViewportState.h"
#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/vertex/WexorPicaVertexUniformState.h"

namespace WexorNativeGame {

struct WexorPicaVulkanVertexBinding;

struct WexorPicaVulkanDrawOverrides {
    const WexorPicaVertexUniformState* vertexUniforms = nullptr;
    const WexorPicaFragmentUniformState* fragmentUniforms = nullptr;
    const Frelk::RendererDuomar::PicaNativeLightBinding* lightBinding = nullptr;
    const WexorPicaViewportState* viewport = nullptr;
    const std::array<float, 4>* blendColor = nullptr;  // RGBA constant colour
    const std::vector<WexorPicaVulkanVertexBinding>* vertexBindings = nullptr;
};

}  // namespace WexorNativeGame
