/*
 * Accepts a valid contract whose sole output is location 0 and whose depth is not shader-written;
 * the bound of 32 keeps the shift defined.
 */
#include "frelk/interfaces/PicaFragmentOutputContract.h"

namespace Frelk::RendererDuomar {

bool PicaFragmentOutputContract::CanonicalNative() const {
    const bool primary = primary_location < 32 && (output_mask & (std::uint32_t{1} << primary_location)) != 0;
    return valid && output_mask == 1 && primary && primary_location == 0 && !location_out_of_range &&
           depth_output != PicaFragmentDepthOutput::ShaderWritten;
}

}  // namespace Frelk::RendererDuomar
