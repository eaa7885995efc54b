#include "frelk/wexor/shaders/PicaPbrUberShader.h"

namespace Frelk::RendererDuomar {
namespace {

// Neutral values: an upward normal, black albedo and radiance, an unoccluded ambient response and a rough,
// non-reflective material.
constexpr std::string_view kDeclarations = R"glsl(
struct PicaPbrUberMaterial {
    vec4 specular_reflection_weight;
};
vec3 pbr_normal = vec3(0.0, 0.0, 1.0);
vec3 pbr_geometric_normal = vec3(0.0, 0.0, 1.0);
vec3 pbr_albedo = vec3(0.0);
vec3 pbr_gi_radiance = vec3(0.0);
vec3 pbr_ao_response = vec3(1.0);
float pbr_reflectivity = 0.0;
float pbr_roughness = 1.0;
PicaPbrUberMaterial pbr_material = PicaPbrUberMaterial(vec4(0.0));
)glsl";

}  // namespace

PicaPbrUberShader BuildPicaPbrUberShader(const PicaPbrUberControls&, bool, bool) {
    PicaPbrUberShader shader;
    shader.declarations = kDeclarations;
    return shader;
}

}  // namespace Frelk::RendererDuomar
