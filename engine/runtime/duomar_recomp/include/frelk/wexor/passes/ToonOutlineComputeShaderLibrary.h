#pragma once
// The toon outline detector as the scene composite's compute shader includes it: the geometry guide's
// normal codec (the one text every shader writing or reading the guide shares), the vector sRGB decode
// `wexor_outline_srgb_to_linear`, the four sampling functions the detector needs, written for the
// composite's bindings (`depth_guide` red, `normal_guide`, `outline_geometry_guide` decoded with the depth
// from its alpha bits, `transparent_depth_guide` alpha), then the detector itself. The guides are fetched
// at the nearest texel of uv x the texture's own size, the index clamped to it: guides are never filtered.
// The including shader declares those four textures and enables GL_EXT_samplerless_texture_functions.
#include <string>

namespace Frelk::Wexor {

std::string ToonOutlineComputeShaderLibrary();

}  // namespace Frelk::Wexor
