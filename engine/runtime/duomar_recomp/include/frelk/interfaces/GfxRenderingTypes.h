#pragma once

// Value types named by the rendering-API interface: sampler, blend and cull state in their native
// encodings, the framebuffer colour formats, texture filtering, clip conventions and the backend's PICA
// statistics record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace Frelk {

// A backend's compiled shader program; opaque to callers.
struct ShaderProgram;

// Texture filtering kept by the backend and written as an int into the draw uniforms.
enum class FilteringMode : int {
    ThreePoint = 0,  // the shader filters
    Linear = 1,
    None = 2,
};

// Colour format of a framebuffer; Default is what every backend supports.
enum class GfxFramebufferColorFormat : std::uint8_t {
    Default = 0,
    R32Uint = 1,  // single-channel 32-bit unsigned
};

// The two conventions of a backend's clip space.
struct GfxClipParameters {
    bool z_is_from_0_to_1 = false;  // depth range 0..1 (else -1..1)
    bool invert_y = false;          // the image's Y axis is inverted
};

// Hash of a float coordinate pair, for the map of read-back depths.
struct hash_pair_ff {
    std::size_t operator()(const std::pair<float, float>& pair) const {
        const std::size_t first = std::hash<float>{}(pair.first);
        return first ^ (std::hash<float>{}(pair.second) + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
    }
};

// The backend's PICA geometry and upload statistics; all zero when a backend keeps none.
struct NativePicaBackendStats {
    bool pica_backend_stats_available = false;
    bool pica_backend_geometry_cache_enabled = false;
    std::uint64_t pica_backend_geometry_registry_hits = 0;
    std::uint64_t pica_backend_geometry_registry_misses = 0;
    std::uint64_t pica_backend_geometry_registry_updates = 0;
    std::uint64_t pica_backend_geometry_registry_evictions = 0;
    std::uint64_t pica_backend_geometry_registry_entries = 0;
    std::uint64_t pica_backend_geometry_persistent_draws = 0;
    std::uint64_t pica_backend_geometry_streaming_draws = 0;
    std::uint64_t pica_backend_geometry_persistent_uploads = 0;
    std::uint64_t pica_backend_geometry_persistent_upload_bytes = 0;
    std::uint64_t pica_backend_geometry_streaming_uploads = 0;
    std::uint64_t pica_backend_geometry_streaming_upload_bytes = 0;
    std::uint64_t pica_backend_uniform_uploads = 0;
    std::uint64_t pica_backend_uniform_upload_bytes = 0;

    bool operator==(const NativePicaBackendStats&) const = default;
};

}  // namespace Frelk

namespace Frelk::RendererDuomar {

// Sampler state of one texture unit. Filters: 0 nearest, 1 linear, 2 to 5 nearest/linear with nearest
// mip, then with linear mip. Wraps: 0 clamp to edge, 1 repeat, 2 mirrored repeat.
struct NativeSamplerState {
    std::uint8_t min_filter = 0;
    std::uint8_t mag_filter = 0;
    std::uint8_t wrap_s = 1;
    std::uint8_t wrap_t = 1;
    float lod_bias = 0.0f;
    std::uint32_t min_level = 0;
    std::uint32_t max_level = 0;
};

// Blend state as the PICA encodes it. Equations: 0 add, 1 subtract, 2 reverse subtract, 3 min, 4 max.
// Factors: 0..14 in the order of Vulkan's blend factors (0 zero, 1 one, 6 source alpha, 7 one minus
// source alpha, ...).
struct NativeBlendState {
    std::uint8_t enabled = 0;
    std::uint8_t equation_rgb = 0;
    std::uint8_t equation_alpha = 0;
    std::uint8_t source_rgb = 1;
    std::uint8_t dest_rgb = 0;
    std::uint8_t source_alpha = 1;
    std::uint8_t dest_alpha = 0;
    float constant_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

inline constexpr std::uint8_t kNativeBlendEquationAdd = 0;
inline constexpr std::uint8_t kNativeBlendFactorZero = 0;
inline constexpr std::uint8_t kNativeBlendFactorOne = 1;
inline constexpr std::uint8_t kNativeBlendFactorSourceAlpha = 6;
inline constexpr std::uint8_t kNativeBlendFactorOneMinusSourceAlpha = 7;

// The equation and factor codes of NativeBlendState as enums, for code that converts them.
enum class NativeBlendEquation : std::uint8_t { Add = 0, Subtract = 1, ReverseSubtract = 2, Min = 3, Max = 4 };

enum class NativeBlendFactor : std::uint8_t {
    Zero = 0,
    One = 1,
    SourceColor = 2,
    OneMinusSourceColor = 3,
    DestinationColor = 4,
    OneMinusDestinationColor = 5,
    SourceAlpha = 6,
    OneMinusSourceAlpha = 7,
    DestinationAlpha = 8,
    OneMinusDestinationAlpha = 9,
    ConstantColor = 10,
    OneMinusConstantColor = 11,
    ConstantAlpha = 12,
    OneMinusConstantAlpha = 13,
    SourceAlphaSaturate = 14,
};

// Face culling: 0 none, 1 back faces with clockwise front faces, 2 back faces with counter-clockwise
// front faces.
enum class NativeCullMode : std::uint8_t {
    None = 0,
    BackClockwiseFront = 1,
    BackCounterClockwiseFront = 2,
};

}  // namespace Frelk::RendererDuomar
