#pragma once
// The output kernel: at output resolution it copies the per-pixel J and A of receivers into the
// illumination (rgba16f) and accessibility (r32f) images, and in neutral mode clears them. OutputTexelF32
// computes in float what the kernel stores for one texel, before conversion to the image formats.
#include <array>
#include <cstdint>
#include <string>

namespace Frelk::Renderer::DiffuseGi {

// The std140 OutputParams block: extent, viewport, limits.
struct OutputShaderParams {
    std::uint32_t extent[4] = {};    // buffer width, buffer height, viewport x, viewport y
    std::uint32_t viewport[4] = {};  // viewport width, viewport height, mode (0 final, 1 neutral), write A
    float limits[4] = {};            // largest stored abs(J), 0, 0, 0
};
static_assert(sizeof(OutputShaderParams) == 48, "OutputParams is three std140 rows");

struct TexelOutput {
    std::array<float, 4> j{};
    float a = 1.0f;
};

std::string BuildDiffuseGiOutputShader();

// The GLSL both output kernels store with: stored_component, stored_accessibility and receiver_record,
// the twins of the detail functions below.
const char* DiffuseGiOutputStoreGlsl();

// Buffer texel (x, y), which the caller keeps inside the buffer extent; colour and geometry hold four
// floats per viewport pixel, row-major.
TexelOutput OutputTexelF32(const OutputShaderParams& params, std::uint32_t x, std::uint32_t y, const float* colour,
                           const float* geometry);

namespace detail {
// A J component as stored: 0 when not finite, else clamped to [-limit, limit].
float StoredComponentF32(float value, float limit);
// A as stored: 1 when not finite, else clamped to [0, 1].
float StoredAccessibilityF32(float value);
// A geometry record names a receiver: finite depth above 0, finite non-zero normal.
bool ReceiverRecordF32(const float* record);
}  // namespace detail

}  // namespace Frelk::Renderer::DiffuseGi
