#pragma once
// The GLSL programs of the grass blades. Every visible root is one instance: a strip of 1..12 quads per
// plane, one or two crossed planes, or a far tuft (one quad per plane whose fragments draw thin
// sub-blades). The vertex program shapes, bends, fades and lights the blade and computes its exact motion;
// the fragment program stipples, cuts tufts, applies rim, PICA depth and fog and writes the guides.
//
// The builders return complete "#version 450" sources; the pieces below are the texts they are made of,
// each self-contained given the pieces before it, so a compute program can run the same functions.
// Pure functions; no state, no failure.
#include <string>
#include <string_view>

namespace Frelk::Wexor {

// The vertex program: toon library, blade shape, tuft and LOD functions, indexed vertex, surface
// recomposition, shadow declarations, then the program (records, bindings, geometry, main).
std::string BuildGrassVertexShader();
// The fragment program; `rasterDepth` keeps the rasterised depth instead of writing the PICA depth. It
// tests GRASS_AUXILIARY_OUTPUTS with #if (0 canonical, 1 with the guide outputs).
std::string BuildGrassFragmentShader(bool rasterDepth);

// grass_blade_shape.
std::string_view GrassBladeShapeShaderText();
// grass_tuft_weight, grass_tuft_mean_growth, grass_tuft_retention_scale, grass_lod_choice,
// grass_density_retention, grass_visibility_fade, grass_tuft_covered.
std::string_view GrassTuftLodShaderText();
// grass_indexed_vertex.
std::string_view GrassIndexedVertexShaderText();
// pica_surface_recompose.
std::string_view PicaSurfaceRecomposeShaderText();
// The GrassEnvironmentRecord struct (needs ToonSurfaceParameters), its storage block at binding 0, the
// GrassState push block, and the functions of the record: grass_resolved_depth and grass_fog_factor.
std::string_view GrassEnvironmentShaderText();
// The blade geometry and lighting (needs the blade shape and tuft pieces): grass_native_material_rgb,
// grass_evaluate_wind, grass_tuft_coverage, grass_blade_position, grass_clip_position,
// grass_vertex_lighting.
std::string_view GrassBladeGeometryShaderText();

}  // namespace Frelk::Wexor
