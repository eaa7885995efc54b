/*
 * Decides whether a fragment lighting layout is well formed by testing its version, selectors,
 * light ids and lookup tables against fixed ranges.
 */
#include "frelk/interfaces/PicaFragmentLightingLayout.h"

#include <algorithm>
#include <cmath>

namespace Frelk::RendererDuomar {

bool PicaFragmentLightingLayout::Valid() const {
    if (version != 1 || light_count > light_ids.size()) {
        return false;
    }
    // Configuration 7 is the one value the hardware leaves undefined.
    if (configuration > 8 || configuration == 7) {
        return false;
    }
    if (fresnel_selector > 3 || bump_texture_unit > 3 || shadow_texture_unit > 3 || bump_mode > 2) {
        return false;
    }
    // Relies on the count check above, which keeps the end iterator inside the array. Ids past
    // light_count are ignored, whereas every lookup table is tested.
    const bool lights =
        std::all_of(light_ids.begin(), light_ids.begin() + light_count, [](std::uint8_t id) { return id < 8; });
    const bool samplers = std::all_of(luts.begin(), luts.end(), [](const PicaFragmentLightingLayoutLut& lut) {
        return lut.input_selector <= 5 && std::isfinite(lut.scale);
    });
    return lights && samplers;
}

}  // namespace Frelk::RendererDuomar
