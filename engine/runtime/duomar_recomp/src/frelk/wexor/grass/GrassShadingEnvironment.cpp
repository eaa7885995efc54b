/*
 * Returns a value-initialized environment for every input; neither the bytes, the feature view nor
 * the matrix affects it.
 */
#include "frelk/wexor/grass/GrassShadingEnvironment.h"

namespace Frelk::Wexor {

GrassShadingEnvironment DecodeGrassShadingEnvironment(std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                                                      const RendererDuomar::PicaFragmentFeatureView&,
                                                      const std::array<float, 16>&) {
    return {};
}

}  // namespace Frelk::Wexor
