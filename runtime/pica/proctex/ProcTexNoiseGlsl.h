#pragma once

// GLSL of the procedural texture's noise, one text for the specialised sampler and the parametric library,
// which name its functions differently and take frequency and phase from constants or from registers.

#include <string>
#include <string_view>

namespace WexorNativeGame {

struct ProcTexNoiseGlslNames {
    std::string_view rand1;      // int rand1(int v): one lattice coordinate hashed to 0..15
    std::string_view rand2;      // float rand2(vec2 point): a lattice point hashed to -1..1 in steps of 2/15
    std::string_view noise;      // float noise(vec2 x): the coefficient interpolated between lattice points
    std::string_view frequency;  // vec2 expressions of the u and v frequency and phase
    std::string_view phase;
    std::string_view lookup;  // float lookup(int offset, float coord): the value-table lookup, noise at offset 0
};

// The three functions in the order rand1, rand2, noise; integer division and remainder as GLSL defines them.
std::string ProcTexNoiseGlsl(const ProcTexNoiseGlslNames& names);

}  // namespace WexorNativeGame
