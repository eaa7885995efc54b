#pragma once
// The temporal values of a tracked native PICA draw, from its history match: whether its vertex program
// has the common rigid transform, the screen motion of its object's origin between the previous and the
// current vertex uniforms, and the correspondence kind the push constants and diagnostics take. Pure.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk {

// Projection, view and model rows of four, three and three float registers inside the 96, with position
// and normal inputs among the sixteen input registers: the layout whose origin the rigid decoder reads.
bool NativePicaCommonRigidForm(const RendererDuomar::PicaVertexShaderHookLayout& layout);

// 0.5 × (previous x, y / previous w − current x, y / current w) + 0.5 × previous jitter − jitter, of the
// origin's clip positions decoded from the two uniform blocks; nothing when either does not decode, a w
// is not above 1e-7, or a component is not finite or beyond 1 in magnitude.
std::optional<std::array<float, 2>> NativePicaRigidOriginMotion(std::span<const std::uint8_t> current,
                                                                std::span<const std::uint8_t> previous, bool flipped,
                                                                const std::array<float, 2>& jitter,
                                                                const std::array<float, 2>& previousJitter);

// The correspondence kind from whether the rigid motion is valid, whether the pipeline asks for rigid
// motion, the pipeline's temporal kind and the draw's correspondence mode: with a valid motion and an odd
// kind 3 when asked else 2; otherwise 3 when asked with an odd kind, else the kind when the mode is 1,
// else 0. Kind 3 sets the history flag.
std::uint8_t NativePicaCorrespondenceKind(bool rigidValid, bool asksRigid, std::uint8_t temporalKind,
                                          std::uint8_t correspondenceMode);

}  // namespace Frelk
