#pragma once

// The bone palettes of the game's skinned models between two frames. The draws of one model (same owner,
// lifetime and base matrix) share one rigid motion, found from all their bone matrices together, so that
// every part of the model moves along the same screw path; a part drawn only in the current frame is sent
// back along that motion to estimate where it was, and so moves with the rest instead of popping in.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/interpolation/PicaRigidMotion.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"

namespace WexorNativeGame {

struct VisualFactoredPalette {
    bool present = false;                // the draw (and its match, if any) uses the skinned model layout
    std::optional<std::uint32_t> slots;  // the palette slots its vertices reference
    std::optional<Frelk::RendererDuomar::PicaAffineMatrix> motion;  // the model's, previous to current
    std::optional<std::array<WexorPicaVec4, kWexorPicaFloatUniformCount>> previousUniforms;  // of an unmatched draw
};

// The palette slots both draws' vertices reference, read from their bone index attribute (location 6):
// nothing unless the two draws share the model program's palette setup, geometry and indices and every
// index read is a small equal integer on both sides.
std::optional<std::uint32_t> QmdPaletteSlots(const WexorPicaVulkanDrawPlan& previous,
                                             const WexorPicaVulkanDrawPlan& current);

// One palette per current draw.
std::vector<VisualFactoredPalette> ShareVisualPaletteMotions(const WexorPicaVisualFrame& previous,
                                                             const WexorPicaVisualFrame& current,
                                                             const VisualDrawMatching& matching);

}  // namespace WexorNativeGame
