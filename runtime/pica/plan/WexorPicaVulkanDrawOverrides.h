#pragma once

// The replacement values frame interpolation computed for one draw, handed to the draw submitter beside
// the plan. Each pointer is null (the plan's own value is used) or points at the replacement; the record
// owns nothing and is valid as long as what it points at.

#include <array>

#include "runtime/pica/decoding/WexorPicaViewportState.h"

namespace WexorNativeGame {

struct WexorPicaVulkanDrawOverrides {
    const WexorPicaViewportState* viewport = nullptr;
    const std::array<float, 4>* blendColor = nullptr;  // RGBA constant colour
};

}  // namespace WexorNativeGame
