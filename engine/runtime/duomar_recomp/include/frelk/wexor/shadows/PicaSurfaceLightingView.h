#pragma once
// The surface lighting view of a draw's camera: its world-to-view matrix, the matrix's first three rows
// (the world-to-view affine transform the block applies to positions and directions), the rows of the
// inverse of its upper 3x3 part (view to world for directions) and the full inverse. Built from the light
// binding's matrix; a matrix with a non-finite element, or one too close to singular to invert
// (|determinant| of the 3x3 part or of the whole below 1e-12), gives none.
#include <array>
#include <optional>

namespace Frelk::RendererDuomar {

using PicaSurfaceViewRows = std::array<std::array<float, 4>, 3>;

struct PicaSurfaceLightingView {
    std::array<float, 16> worldToView{};         // column-major: elements 12..14 are the translation
    std::array<float, 16> viewToWorld{};         // column-major
    PicaSurfaceViewRows view_rows{};             // row j: elements j, j + 4, j + 8, j + 12
    PicaSurfaceViewRows view_to_world_linear{};  // fourth lanes 0
};

std::optional<PicaSurfaceLightingView> BuildPicaSurfaceLightingView(const std::array<float, 16>& worldToView);

// Inverts the 3x3 part of three rows into `out`, leaving out's fourth lanes as they were; false (out
// untouched) when the determinant is not finite or its magnitude is below 1e-12.
bool InvertViewLinear(const PicaSurfaceViewRows& in, PicaSurfaceViewRows& out);

}  // namespace Frelk::RendererDuomar
