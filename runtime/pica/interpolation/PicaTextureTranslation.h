#pragma once

// Texture scrolling of the game's model program. A scroll is a uniform component that grows by a step
// each frame and wraps around the texture's period; blending its two values linearly would run the
// texture backwards across the whole period when it wrapped. A draw's description names, per texture
// unit, the uniform component (w of the coordinate set's row) that holds each axis's translation, the
// paired value (the row's z) whose change is part of the total scroll, and the wrap period; the
// interpolation then moves the component the shorter way around the period.

#include <array>
#include <cstdint>
#include <span>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"

namespace Frelk::RendererDuomar {

struct PicaTextureTranslation {
    std::uint8_t uniform = 255;  // 255: none
    std::uint8_t component = 3;
    std::uint8_t coordinate = 255;  // texture coordinate set
    std::uint8_t mode = 255;
    std::uint8_t wrap = 0;  // 0 none, 1 repeat (period 1), 2 mirrored repeat (period 2)
    float sign = 1.0f;      // +1 or -1
    double value = 0.0;
};

// Two entries per texture unit (S, then T); all at their defaults unless the draw's uniforms hold the
// model program's scroll layout.
using PicaTextureTranslations = std::array<PicaTextureTranslation, 6>;

// Rewrites, for 0 < t < 1, each described translation component of `output` whose scroll wrapped between
// the frames so that it advances the shorter way around the period. Anything inconsistent leaves the
// component as it is.
void InterpolatePicaTextureTranslations(std::span<const std::array<float, 4>> previous,
                                        std::span<const std::array<float, 4>> current,
                                        const PicaTextureTranslations& previousDescription,
                                        const PicaTextureTranslations& currentDescription,
                                        std::span<std::array<float, 4>> output, float t);

}  // namespace Frelk::RendererDuomar

namespace WexorNativeGame {

// `translatable` is the program's per-coordinate-set flag; `fragmentFlags` the texture unit configuration
// word of the fragment uniforms (bit 10, the procedural texture, rules scrolling out).
Frelk::RendererDuomar::PicaTextureTranslations DescribeWexorTextureTranslations(
    const std::array<std::uint8_t, 3>& translatable, std::span<const std::array<float, 4>> floats,
    std::uint32_t boolBits, const WexorPicaDecodedDrawState& decoded, std::uint32_t fragmentFlags);

}  // namespace WexorNativeGame
