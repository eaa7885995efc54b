#pragma once

// Interpolation of the game's bone, model and camera matrices as rigid motions. Blending such matrices
// component by component shrinks and shears a rotating object in the in-between frame; here the motion
// common to a group of matrices travels along its screw axis while each matrix's own difference (bending,
// relative bone motion) is blended linearly in the moving frame.
//
// Everything is computed in double on the stack. Every function is total: degenerate input (a column of
// zero length, a non-orthogonal or mirrored linear part, a singular or non-finite matrix, an out-of-range
// group) fails with an empty result or false and writes nothing, so callers fall back to blending the
// components.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/pica/vertex/PicaAffineUniformGroup.h"

namespace Frelk::RendererDuomar {

// Three rows of four, row-major: the left 3x3 block is the linear part, column 3 the translation; it acts
// as the 4x4 matrix with the fourth row (0, 0, 0, 1).
using PicaAffineMatrix = std::array<std::array<double, 4>, 3>;

// How one matrix changed between two frames.
struct PicaMotionSample {
    PicaAffineMatrix previous{};
    PicaAffineMatrix current{};
};

using PicaFloatUniformVector = std::array<float, 4>;

namespace PicaFactoredDetail {

// The rotation and translation of a nearly orthogonal, right-handed affine matrix: its columns normalised
// and re-orthogonalised, the translation unchanged. Nothing for a non-finite, degenerate, sheared or
// mirrored matrix.
std::optional<PicaAffineMatrix> RigidPart(const PicaAffineMatrix& matrix);

// The rotation vector (axis times angle, the angle in [0, pi]) of the linear part, taken as a rotation.
std::array<double, 3> RotationLog(const PicaAffineMatrix& motion);

// The motion that moves uniformly along the rigid motion's screw axis: the identity at 0, the motion at 1.
PicaAffineMatrix Screw(const PicaAffineMatrix& motion, double t);

}  // namespace PicaFactoredDetail

// The rigid motion M (previous to current) with M o previous closest to current over all samples, chosen
// among the rigid motions that explain one sample exactly; earlier samples win ties. Nothing when no
// sample has two rigid parts.
std::optional<PicaAffineMatrix> PicaLeastResidualMotion(std::span<const PicaMotionSample> samples);

// The least-residual motion of the masked matrices of a group between the two frames' float uniforms.
std::optional<PicaAffineMatrix> PicaFactoredReferenceMotion(std::span<const PicaFloatUniformVector> previous,
                                                            std::span<const PicaFloatUniformVector> current,
                                                            PicaAffineUniformGroup group, std::uint32_t mask);

// Writes the masked matrices of the group at fraction t into `output` (other vectors untouched): the
// previous floats exactly at 0, the current ones at 1. The reference motion is the given one or the
// group's own least-residual motion. False, writing nothing, on any degenerate or non-finite value.
bool InterpolatePicaFactoredUniformGroup(std::span<const PicaFloatUniformVector> previous,
                                         std::span<const PicaFloatUniformVector> current, PicaAffineUniformGroup group,
                                         std::uint32_t mask, float t, std::span<PicaFloatUniformVector> output,
                                         const PicaAffineMatrix* reference);

// The same for one column-major 4x4 camera matrix whose fourth row is exactly (0, 0, 0, 1); the fourth row
// of the output is the current one.
bool InterpolatePicaRigidCameraMatrix(const std::array<float, 16>& previous, const std::array<float, 16>& current,
                                      float t, std::array<float, 16>& output);

}  // namespace Frelk::RendererDuomar
