#pragma once
// A placement view and the test whether a new one moved enough from an old one to refresh what was placed
// for it: a camera that moved by half the refresh distance, turned or zoomed. Pure and thread-safe.
#include <array>
#include <cstdint>

namespace Frelk::Wexor {

struct GrassPlacementView {
    std::uint8_t enabled = 0;
    std::array<float, 16> viewProjection{};  // column-major
    std::array<float, 3> cameraPosition{};
    std::array<float, 3> exact{};  // values that must match exactly
    float refreshDistance = 0.0f;
};

bool GrassPlacementViewNeedsRefresh(const GrassPlacementView& a, const GrassPlacementView& b);

}  // namespace Frelk::Wexor
