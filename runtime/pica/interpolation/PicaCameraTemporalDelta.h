#pragma once

// How far the camera moved between two frames of one draw, measured from the view and projection rows
// of its vertex uniforms: the largest change of a view axis's direction (as the chord between the unit
// vectors), the eye's displacement in units of the near plane's distance, and the largest relative change
// of a projection value. A cut shows as a jump in one of them, after which blending the two frames would
// smear two unrelated pictures.

#include <array>
#include <optional>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk::RendererDuomar {

struct PicaCameraTemporalDelta {
    double rotation = 0.0;
    double translation = 0.0;
    double projection = 0.0;
};

using PicaFloatUniforms = std::array<std::array<float, 4>, 96>;

// Nothing when the layout is not usable or a value cannot be measured (non-finite rows, a singular view).
std::optional<PicaCameraTemporalDelta> MeasurePicaCameraTemporalDelta(const PicaVertexTransformLayout& layout,
                                                                      const PicaFloatUniforms& previous,
                                                                      const PicaFloatUniforms& current);

// The same with each frame's view rows first combined with its model rows, so that a draw whose program
// splits the camera into view and model matrices is measured by the whole world-to-view transform.
std::optional<PicaCameraTemporalDelta> MeasurePicaRigidViewTemporalDelta(const PicaVertexTransformLayout& layout,
                                                                         const PicaFloatUniforms& previous,
                                                                         const PicaFloatUniforms& current);

}  // namespace Frelk::RendererDuomar
