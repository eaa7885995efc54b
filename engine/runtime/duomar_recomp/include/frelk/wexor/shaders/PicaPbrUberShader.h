#pragma once
// The PBR pieces of the uber effect program, in their least form: the builder declares every name the
// uber program reads of PBR shading (`pbr_normal`, `pbr_geometric_normal`, `pbr_albedo`,
// `pbr_gi_radiance`, `pbr_ao_response`, `pbr_reflectivity`, `pbr_roughness` and
// `pbr_material.specular_reflection_weight`) with neutral values and leaves the code parts empty, so an
// uber program with its PBR bit set draws as the surface-lit program does until PBR shading is filled in.
// Pure.
#include <string>
#include <string_view>

namespace Frelk::RendererDuomar {

// Six GLSL condition expressions: PBR active, the native texture-coordinate index, PBR controls 2 to 5.
struct PicaPbrUberControls {
    std::string active;
    std::string native_texcoord_index;
    std::string control2;
    std::string control3;
    std::string control4;
    std::string control5;
};

struct PicaPbrUberShader {
    std::string declarations;      // file scope
    std::string combiner_entry_a;  // before the combiner, first part
    std::string combiner_entry_b;  // before the combiner, second part
    std::string combiner_exit;     // after the combiner
    std::string_view output;       // where the outputs are final
};

// `native_lights` enables the native light-table terms, `seams` the seam-blending library.
PicaPbrUberShader BuildPicaPbrUberShader(const PicaPbrUberControls& controls, bool native_lights, bool seams);

}  // namespace Frelk::RendererDuomar
