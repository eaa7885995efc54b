#pragma once

// How a fragment shader carries the combiner state: baked into the generated text (specialised), or read
// from uniforms by one shared shader (parametric). Every fragment-shader build takes one.

#include <cstdint>

namespace WexorNativeGame {

enum class WexorPicaTevMode : std::uint8_t { Specialized = 0, Parametric = 1 };

}  // namespace WexorNativeGame
