/*
 * Picks a reflection technique from the requested mode and the reported capabilities, holding no
 * state.
 */
#include "frelk/wexor/passes/ReflectionProvider.h"

namespace Frelk::Wexor {

ReflectionProvider SelectReflectionProvider(ReflectionMode mode, const ReflectionProviderAvailability& availability) {
    if (mode == ReflectionMode::Off) {
        return ReflectionProvider::None;
    }
    if (mode == ReflectionMode::FidelityFXSSSR && availability.sssr_chain_available &&
        availability.motion_vectors_available && availability.temporal_metadata_available &&
        availability.depth_supported && availability.linear_color_available) {
        return ReflectionProvider::FidelityFxSssr;
    }
    // A FidelityFXSSSR request that lacks one capability falls through to here and can still get
    // HiZ.
    return availability.hiz_usable ? ReflectionProvider::HiZ : ReflectionProvider::None;
}

}  // namespace Frelk::Wexor
