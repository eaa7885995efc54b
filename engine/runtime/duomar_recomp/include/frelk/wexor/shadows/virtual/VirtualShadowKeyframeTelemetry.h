#pragma once
// What the keyframes of the last directional shadow execution did.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

struct VirtualShadowKeyframeTelemetry {
    std::uint32_t displayedLayouts = 0;  // 1, or 2 during a blend
    float weight = 0.0f;
    std::uint32_t constructionPages = 0;
    std::uint32_t constructionBudget = 0;
    std::uint32_t pendingPages = 0;
    bool unbounded = false;
    bool cut = false;       // the keyframes were reset this frame
    bool rotation = false;  // a construction finished this frame
    std::array<float, 3> blendedDirection{};
    float lag = 0.0f;  // degrees between the blended direction and the frame's light direction
};

}  // namespace Frelk::RendererDuomar
