#pragma once
// The records the blade programs read, laid out byte for byte as the GLSL declares them: one
// GrassEnvironmentRecord per drawable surface (std430, the storage block at binding 0) and the 112-byte
// push block GrassState of every blade draw. Plain data, written by the frame preparation.
#include <array>
#include <cstddef>
#include <cstdint>

#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"

namespace Frelk::Wexor {

using GrassVec4 = std::array<float, 4>;

struct GrassEnvironmentRecord {
    GrassVec4 color_and_mode{};                   // fog colour; w 0 no fog, 1 on depth, 2 on 1 - depth
    std::array<std::array<float, 2>, 128> lut{};  // fog table: value, difference to the next entry
    GrassVec4 wind_direction_time{};              // direction x, z; wind time; strength
    GrassVec4 wind_primary{};                     // speed, spatial scale, gust strength, gust frequency
    GrassVec4 wind_detail{};                      // turbulence, randomness, maximum bend, w > 0.5 wind on
    GrassVec4 camera_position{};                  // eye xyz
    GrassVec4 appearance_root{};                  // root colour rgb
    GrassVec4 appearance_tip{};                   // tip colour rgb
    GrassVec4 texture_color{};                    // average texture colour, w its influence
    GrassVec4 texture_brightness_flags{};         // root, tip brightness; z > 0.5 lit; w light count
    std::array<GrassVec4, 3> light_directions{};  // world direction, w > 0.5 enabled
    std::array<GrassVec4, 3> light_diffuse{};     // rgb
    std::array<GrassVec4, 3> light_ambient{};     // rgb
    GrassVec4 view_forward{};
    GrassVec4 view_side{};  // zero length: no view basis
    GrassVec4 view_up{};
    GrassVec4 blade_shape{};                         // curvature, droop, variation, twist (radians)
    GrassVec4 tuft_lod{};                            // LOD end fraction, reference distance, tuft blades, transition
    GrassVec4 distance_lod{};                        // draw distance, LOD start fraction, far density, density fade
    GrassVec4 tuft_style{};                          // spread, density, draw fade fraction, w > 0.5 far tufts
    ToonSurfaceParameters toon{};                    // flags.x > 0.5 toon on, flags.y has lighting
    std::array<std::uint32_t, 4> native_lighting{};  // first vertex, availability (bit 1 shadowed), TEV scale, response
    GrassVec4 rim_distance{};                        // fade start, fade end, rim factor
    std::array<float, 16> previous_position_to_clip{};  // column-major
    GrassVec4 previous_camera_time{};                   // last eye xyz, last wind time
    GrassVec4 motion_state{};                           // last jitter xy, z exact motion, w previous bends valid
};
static_assert(sizeof(GrassEnvironmentRecord) == 1680);
static_assert(offsetof(GrassEnvironmentRecord, color_and_mode) == 0);
static_assert(offsetof(GrassEnvironmentRecord, lut) == 16);
static_assert(offsetof(GrassEnvironmentRecord, wind_direction_time) == 1040);
static_assert(offsetof(GrassEnvironmentRecord, wind_primary) == 1056);
static_assert(offsetof(GrassEnvironmentRecord, wind_detail) == 1072);
static_assert(offsetof(GrassEnvironmentRecord, camera_position) == 1088);
static_assert(offsetof(GrassEnvironmentRecord, appearance_root) == 1104);
static_assert(offsetof(GrassEnvironmentRecord, appearance_tip) == 1120);
static_assert(offsetof(GrassEnvironmentRecord, texture_color) == 1136);
static_assert(offsetof(GrassEnvironmentRecord, texture_brightness_flags) == 1152);
static_assert(offsetof(GrassEnvironmentRecord, light_directions) == 1168);
static_assert(offsetof(GrassEnvironmentRecord, light_diffuse) == 1216);
static_assert(offsetof(GrassEnvironmentRecord, light_ambient) == 1264);
static_assert(offsetof(GrassEnvironmentRecord, view_forward) == 1312);
static_assert(offsetof(GrassEnvironmentRecord, view_side) == 1328);
static_assert(offsetof(GrassEnvironmentRecord, view_up) == 1344);
static_assert(offsetof(GrassEnvironmentRecord, blade_shape) == 1360);
static_assert(offsetof(GrassEnvironmentRecord, tuft_lod) == 1376);
static_assert(offsetof(GrassEnvironmentRecord, distance_lod) == 1392);
static_assert(offsetof(GrassEnvironmentRecord, tuft_style) == 1408);
static_assert(offsetof(GrassEnvironmentRecord, toon) == 1424);
static_assert(offsetof(GrassEnvironmentRecord, native_lighting) == 1552);
static_assert(offsetof(GrassEnvironmentRecord, rim_distance) == 1568);
static_assert(offsetof(GrassEnvironmentRecord, previous_position_to_clip) == 1584);
static_assert(offsetof(GrassEnvironmentRecord, previous_camera_time) == 1648);
static_assert(offsetof(GrassEnvironmentRecord, motion_state) == 1664);

// Bit 31 of flags[1]: the draw is grouped (mid-range children per instance).
inline constexpr std::uint32_t kGrassGroupedDrawBit = 0x80000000u;

struct GrassState {
    std::array<float, 16> position_to_clip{};  // column-major
    GrassVec4 jitter_ndc{};                    // xy used
    GrassVec4 depth_state{};                   // PICA depth scale, offset, W-buffer flag, PICA depth enable
    // x native projection, y segment mode (0 tufts, 1..12, bit 31 grouped), z planes per blade,
    // w environment record index
    std::array<std::uint32_t, 4> flags{};
};
static_assert(sizeof(GrassState) == 112);
static_assert(offsetof(GrassState, position_to_clip) == 0);
static_assert(offsetof(GrassState, jitter_ndc) == 64);
static_assert(offsetof(GrassState, depth_state) == 80);
static_assert(offsetof(GrassState, flags) == 96);

}  // namespace Frelk::Wexor
