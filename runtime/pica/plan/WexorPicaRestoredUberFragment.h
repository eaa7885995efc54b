#pragma once

// Gives a draw plan restored from stored state its parametric base fragment shader again. The stored form
// does not carry that shader; the plan instead shares one of four variants built once per process (with or
// without fragment lighting, with texture 0 a shadow texture or a plain one). Thread-safe.

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

// Leaves shadow-rendering draws (fragment operation mode 3) and plans whose variant failed to build alone;
// otherwise sets the plan's uber fragment record and shares the variant's text.
void AttachWexorPicaRestoredUberFragment(WexorPicaVulkanDrawPlan& plan);

}  // namespace WexorNativeGame
