#pragma once
// The GLSL of the overlay renderer's two stages, compiled at run time. The vertex stage takes Dear ImGui's
// vertex (position and texture coordinate as two floats each, colour as four normalised bytes, at locations
// 0, 1 and 2) and maps display coordinates to clip space with a scale and a translation pushed as constants
// (16 bytes, vertex stage); the fragment stage multiplies the vertex colour by the draw command's texture
// (set 0, binding 0). Neither declares anything else, so the pipeline layout is fixed by these texts.
#include <string_view>

namespace Frelk::ImGuiVulkan {

std::string_view VertexShaderGlsl();
std::string_view FragmentShaderGlsl();

}  // namespace Frelk::ImGuiVulkan
