#include <string_view>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"

namespace Frelk::RendererDuomar {

namespace {

// The mask test runs per vertex: all three vertices of a triangle carry its mask, so a masked triangle
// collapses to one point and rasterises nothing.
constexpr std::string_view kRoomShadowShellVertexShader = R"(#version 450
layout(location = 0) in vec3 position_world;
layout(location = 1) in uvec2 shell_mask;

layout(set = 0, binding = 30, std140) uniform ShadowTransform {
    mat4 view_to_world;
    mat4 world_to_light_clip;
};

layout(push_constant) uniform ShadowPage {
    vec4 scale_offset;
    uint sector;
};

void main() {
    uint word = (sector >> 5u) == 0u ? shell_mask.x : shell_mask.y;
    if ((sector >> 5u) < 2u && ((word >> (sector & 31u)) & 1u) != 0u) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec4 clip = world_to_light_clip * vec4(position_world, 1.0);
    clip.xy = clip.xy * scale_offset.xy + scale_offset.zw * clip.w;
    gl_Position = clip;
}
)";

}  // namespace

std::string_view RoomShadowShellVertexShader() {
    return kRoomShadowShellVertexShader;
}

}  // namespace Frelk::RendererDuomar
