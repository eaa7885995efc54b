#pragma once
// The sizes the diffuse GI pass works at: a buffer, the lit viewport inside it and an optional work scale at
// which the pass runs below output resolution and upsamples at the end. Validation returns a static text,
// empty when the extent is usable, else the first failing check's message; nothing here throws.
#include <array>
#include <cstdint>

#include "frelk/wexor/gi/DepthCamera.h"

namespace Frelk::Renderer::DiffuseGi {

struct PassExtent {
    std::uint32_t width = 0;  // the buffer the inputs are laid out over (at a work scale: the work size)
    std::uint32_t height = 0;
    std::uint32_t viewportX = 0;
    std::uint32_t viewportY = 0;
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    std::uint32_t workScale = 1;    // 1, 2 or 4 output texels per work pixel along each axis
    std::uint32_t workPhase = 0;    // the texel of a work block the work pixel samples
    std::uint32_t outputWidth = 0;  // the full-resolution output at a work scale; 0 or the buffer otherwise
    std::uint32_t outputHeight = 0;
};

struct OutputExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const OutputExtent&, const OutputExtent&) = default;
};

// Every axis is bounded at 16384 before anything is planned, so 64-bit sizes over the extent cannot overflow.
const char* ValidatePassExtent(const PassExtent& extent);

// Scale 0 or 1: the whole buffer at scale 1. Scale 2 or more: the work grid that subsamples width x height at
// phase (scale - 1) / 2, with that size as the output.
PassExtent MakeWorkScaleExtent(std::uint32_t width, std::uint32_t height, std::uint32_t scale);

// The output size at a work scale above 1, else the buffer.
OutputExtent PassOutputExtent(const PassExtent& extent);

// The camera with its UV-to-ray map rewritten to address work pixels: the ray through a work pixel's centre
// is the output-resolution ray through the output texel it samples. Unchanged without a work scale or
// without both output sizes.
DepthCamera WorkScaleCamera(const DepthCamera& camera, const PassExtent& extent);

// Output size over (scale x work size) per axis: the correction from output-pixel to work-pixel motion when
// the work size was rounded up. (1, 1) below scale 2 or for an empty buffer.
std::array<double, 2> WorkMotionScale(const PassExtent& extent);

}  // namespace Frelk::Renderer::DiffuseGi
