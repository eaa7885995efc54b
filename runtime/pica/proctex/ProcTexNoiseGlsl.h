#pragma once

// GLSL of the procedural texture's noise lattice hash, one text for the specialised sampler and the
// parametric library, which give its two functions different names.

#include <string>
#include <string_view>

namespace WexorNativeGame {

// `int <rand1>(int v)` hashes one lattice coordinate to 0..15; `float <rand2>(vec2 point)` hashes a
// lattice point to -1..1 in steps of 2/15. Integer division and remainder as GLSL defines them.
std::string ProcTexNoiseHashGlsl(std::string_view rand1, std::string_view rand2);

}  // namespace WexorNativeGame
