/*
 * Returns GLSL source text whose functions turn an occlusion value into a light multiplier,
 * blending from 1.0 toward the clamped occlusion by a response or coverage.
 */
#include "frelk/wexor/effects/AmbientOcclusionCompositeShaderLibrary.h"

namespace Frelk::Wexor {

// A normal guide alpha of 0.5 or less decodes to response 0, and 0.75 to 0.5, so an occlusion of
// 0.4 then gives 0.7.
std::string AmbientOcclusionCompositeShaderLibrary() {
    return R"glsl(
float wexor_ambient_occlusion_response(float normal_guide_alpha) {
    return clamp(normal_guide_alpha * 2.0 - 1.0, 0.0, 1.0);
}
float wexor_ambient_occlusion_visibility(float ao, float normal_guide_alpha) {
    return mix(1.0, clamp(ao, 0.0, 1.0), wexor_ambient_occlusion_response(normal_guide_alpha));
}
vec3 wexor_ambient_occlusion_visibility_rgb(float ao, float normal_guide_alpha, vec4 ambient_guide) {
    vec3 response = ambient_guide.a >= 0.5 ? clamp(ambient_guide.rgb, vec3(0.0), vec3(1.0))
                                           : vec3(wexor_ambient_occlusion_response(normal_guide_alpha));
    return mix(vec3(1.0), vec3(clamp(ao, 0.0, 1.0)), response);
}
float wexor_scene_ambient_occlusion_visibility(float ao, float coverage) {
    return mix(1.0, clamp(ao, 0.0, 1.0), clamp(coverage, 0.0, 1.0));
}
)glsl";
}

}  // namespace Frelk::Wexor
