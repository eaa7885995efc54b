#pragma once

// What a fragment-shader build is for: a captured draw, whose table payloads (lighting tables among them)
// travel with it and whose uniform record is filled, or a build from registers alone, made ahead of any
// draw, which has no table payloads to check. Every fragment-shader build takes one, beside its TEV mode.

#include <cstdint>

namespace WexorNativeGame {

enum class WexorPicaShaderBuildPurpose : std::uint8_t { Draw = 0, RegisterOnly = 1 };

}  // namespace WexorNativeGame
