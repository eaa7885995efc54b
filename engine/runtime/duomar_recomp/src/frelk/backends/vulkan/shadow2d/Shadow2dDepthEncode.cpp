// The Shadow 2D texel encoding on the CPU and in the encode pass's shaders.
#include "frelk/backends/vulkan/shadow2d/Shadow2dDepthEncode.h"

#include <algorithm>

namespace Frelk::Renderer {

std::uint32_t EncodeShadow2dDepth(float depth) {
    // The same single-precision arithmetic as the fragment shader, so both truncate alike; a NaN depth
    // counts as the nearest.
    const float clamped = depth > 0.0f ? std::min(depth, 1.0f) : 0.0f;
    const auto depth24 = static_cast<std::uint32_t>(clamped * 16777215.0f);
    return (depth24 << 8) | 255u;
}

std::string BuildShadow2dDepthEncodeVertexShader() {
    return R"(#version 450
layout(location = 0) in vec4 aPosition;
void main() {
    gl_Position = aPosition;
}
)";
}

std::string BuildShadow2dDepthEncodeFragmentShader() {
    return R"(#version 450
layout(location = 0) out uint outShadow;
void main() {
    uint depth24 = uint(clamp(gl_FragCoord.z, 0.0, 1.0) * 16777215.0);
    outShadow = (depth24 << 8) | 255u;
}
)";
}

}  // namespace Frelk::Renderer
