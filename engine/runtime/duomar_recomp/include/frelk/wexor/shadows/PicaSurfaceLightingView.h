#pragma once
// The surface lighting view of a draw's camera: its world-to-view matrix and the inverse the surface
// lighting block carries as view-to-world. Built from the light binding's matrix; a matrix with a
// non-finite element, or one too close to singular to invert (|determinant| below 1e-12), gives none.
#include <array>
#include <optional>

namespace Frelk::RendererDuomar {

struct PicaSurfaceLightingView {
    std::array<float, 16> worldToView{};  // column-major
    std::array<float, 16> viewToWorld{};  // column-major
};

std::optional<PicaSurfaceLightingView> BuildPicaSurfaceLightingView(const std::array<float, 16>& worldToView);

}  // namespace Frelk::RendererDuomar
