#pragma once
// The GLSL text that maps between a surface's uv and the view's NDC, one text for every shader that
// places a surface texel in the camera's view (the scanout and the reflection material resolve), so the
// two can never disagree on how a turned or mirrored surface lies:
//   vec2 wexor_surface_view_ndc(vec2 uv, uint orientation);
//   vec2 wexor_view_ndc_surface_uv(vec2 ndc, uint orientation);
// Bit 0 of an orientation: the surface is turned a quarter; bit 1: and mirrored. Other bits are ignored.
#include <string_view>

namespace Frelk::Wexor {

inline constexpr std::string_view kPicaSurfaceOrientationShaderLibrary = R"glsl(
vec2 wexor_surface_view_ndc(vec2 uv, uint orientation) {
    if ((orientation & 1u) == 0u) return uv * 2.0 - 1.0;
    float x = (orientation & 2u) != 0u ? 1.0 - uv.y : uv.y;
    return vec2(x, uv.x) * 2.0 - 1.0;
}
vec2 wexor_view_ndc_surface_uv(vec2 ndc, uint orientation) {
    vec2 uv = ndc * 0.5 + 0.5;
    if ((orientation & 1u) == 0u) return uv;
    return vec2(uv.y, (orientation & 2u) != 0u ? 1.0 - uv.x : uv.x);
}
)glsl";

}  // namespace Frelk::Wexor
