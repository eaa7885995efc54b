#pragma once
// Texture relief: the normal guide of a world draw bent against the luminance slope of its colour
// texture, read as a height map. Two GLSL pieces: the declarations (the height and normal-bending
// functions, the strength a GLSL float expression inserted verbatim) and the prologue (statements in main
// that sample the unit around the fragment at the sampled mip level and take the screen-space
// derivatives). The pieces are concatenated without checks: callers pass a unit "0", "1" or "2", a vec2
// expression as the coordinate, and a strength from the fixed setting values or a uniform expression; the
// prologue may appear once per scope. Pure functions.
#include <string>
#include <string_view>

namespace Frelk::Wexor {

std::string PicaTextureReliefDeclarations(std::string_view strength);

// Defines wexor_relief_uv, _size, _lod, _step, _slope, _dpdx, _dpdy, _duvdx and _duvdy.
std::string PicaTextureReliefPrologue(std::string_view unit, std::string_view coordinate);

}  // namespace Frelk::Wexor
