// The interactive grass drawn into a target at the point of the draw stream the schedule chose (before a
// draw, or at the target's end). The grass pass is not part of this build yet: no blades are drawn and
// the target is not marked as attempted, so nothing is recorded wherever it is asked for.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::TryRenderInteractiveGrass(NativePicaRenderTarget&, const Wexor::GraphicsSettings&,
                                                      std::uint8_t) {
    return false;
}

}  // namespace Frelk
