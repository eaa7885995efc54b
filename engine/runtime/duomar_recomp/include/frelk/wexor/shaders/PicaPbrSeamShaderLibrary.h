#pragma once
// The GLSL that reads a draw's UV seam buffer (set 0 binding 26, written by PicaPbrSeamCache) and blends
// the PBR maps of both sides of every seam edge near a fragment, so that maps not painted for the mesh's
// atlas cuts still read as one surface. The PBR shaders append it after their PBR library, whose material
// block `pbr_material`, the samplers `pbr_normal_map`, `pbr_orm_map`, `pbr_emissive_map`,
// `pbr_height_map` and `pbr_srgb_to_linear` it reads.
//
// GLSL: `PbrSeamValues` {normal, orm, emission, height}, `PbrSeamBlend` {value, weight};
// pbr_seam_uv(t, corner), pbr_seam_position(t, corner), pbr_seam_zero(), pbr_seam_add(a, b, weight),
// pbr_seam_scale(a, weight), pbr_seam_sample(t, uv, geometric, dpdx, dpdy),
// pbr_seam_corner(t, corner, geometric, dpdx, dpdy), pbr_seam_blend(t, position, geometric, dpdx, dpdy).
// `t` is the draw's primitive (gl_PrimitiveID), `position` the fragment's view-space position, `geometric`
// its unit geometric normal and dpdx, dpdy the screen derivatives of the position.
#include <string>

namespace Frelk::RendererDuomar {

std::string PicaPbrSeamShaderLibrary();

}  // namespace Frelk::RendererDuomar
