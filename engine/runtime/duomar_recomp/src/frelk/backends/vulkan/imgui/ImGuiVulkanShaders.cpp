/*
 * Supplies the GLSL 4.50 source for drawing textured, vertex-coloured 2D geometry: the vertex
 * stage maps positions to clip space with a pushed scale and translate, and the fragment stage
 * multiplies the interpolated colour by the texture sample. The stages pair up by location number,
 * so both strings must change together.
 */
#include "frelk/backends/vulkan/imgui/ImGuiVulkanShaders.h"

namespace Frelk::ImGuiVulkan {

std::string_view VertexShaderGlsl() {
    return R"(#version 450
layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColor;

layout(push_constant) uniform DisplayTransform {
    vec2 scale;
    vec2 translate;
} displayTransform;

layout(location = 0) out vec4 vertexColor;
layout(location = 1) out vec2 vertexTexCoord;

void main() {
    vertexColor = inColor;
    vertexTexCoord = inTexCoord;
    gl_Position = vec4(inPosition * displayTransform.scale + displayTransform.translate, 0.0, 1.0);
}
)";
}

std::string_view FragmentShaderGlsl() {
    return R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D drawTexture;

layout(location = 0) in vec4 vertexColor;
layout(location = 1) in vec2 vertexTexCoord;

layout(location = 0) out vec4 fragmentColor;

void main() {
    fragmentColor = vertexColor * texture(drawTexture, vertexTexCoord);
}
)";
}

}  // namespace Frelk::ImGuiVulkan
