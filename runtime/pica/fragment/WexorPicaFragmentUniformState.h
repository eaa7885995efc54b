#pragma once

// Everything a draw varies without changing its generated fragment shader text, as the image of the
// shader's uniform block "PicaFragmentUniforms" without the three depth members (which the renderer
// writes per draw): TEV constants, the combiner buffer colour, the alpha reference, fog colour and table,
// texture LOD biases, the lighting uniforms, shadow parameters, and the combiner, lighting and procedural
// programs that the parametric shader evaluates. The byte offsets are part of the format (std140 as the
// block lays it out; block offsets differ by 12 bytes for 116..2099, see below) and are asserted.
//
// Building never fails: a combiner setup the program decoder refuses leaves `tev_program` all zero while
// every other member is filled. Pure over the packet.

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/lighting/PicaLightingProgram.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"
#include "runtime/pica/proctex/WexorPicaProcTex.h"
#include "runtime/pica/shaders/PicaTevProgram.h"

namespace WexorNativeGame {

// Record bytes 0-115 are block bytes 0-115; the block then holds "depth_scale", "depth_offset" and
// "w_buffering" at 116-127, so record bytes 116-2099 are block bytes 128-2111; from 2112 on record and
// block agree (members the block has only in parametric mode).
struct WexorPicaFragmentUniformState {
    std::array<WexorPicaVec4, 6> tev_constants{};  // stages 0-5, each channel byte / 255
    WexorPicaVec4 combiner_buffer_color{};
    std::uint32_t alpha_reference = 0;  // 0..255
    WexorPicaVec4 fog_color{};
    // Element k: (value, difference) of fog entry 2k in x, y and of entry 2k + 1 in z, w.
    std::array<WexorPicaVec4, 64> fog_lut{};
    WexorPicaVec4 texture_lod_bias{};  // textures 0, 1, 2; w is 0
    WexorPicaFragmentLightingUniformState lighting_uniforms{};
    std::uint32_t shadow_texture_bias = 0;  // register 0x08B bits 1-23 in place
    std::uint32_t shadow_orthographic = 0;  // register 0x08B bit 0
    float shadow_bias_constant = 0.0f;
    float shadow_bias_linear = 0.0f;
    std::array<std::uint32_t, 3> unused{};  // aligns the programs to 16 bytes
    Frelk::RendererDuomar::PicaTevProgram tev_program{};
    Frelk::RendererDuomar::PicaLightingProgram lighting_program{};
    std::array<std::uint32_t, 4> fragment_control{};  // registers 0x0E0, 0x104, 0x080, 0x083
    WexorPicaProcTexProgram proctex_program{};
};

static_assert(sizeof(WexorPicaFragmentUniformState) == 6112);
static_assert(offsetof(WexorPicaFragmentUniformState, tev_constants) == 0);
static_assert(offsetof(WexorPicaFragmentUniformState, combiner_buffer_color) == 96);
static_assert(offsetof(WexorPicaFragmentUniformState, alpha_reference) == 112);
static_assert(offsetof(WexorPicaFragmentUniformState, fog_color) == 116);
static_assert(offsetof(WexorPicaFragmentUniformState, fog_lut) == 132);
static_assert(offsetof(WexorPicaFragmentUniformState, texture_lod_bias) == 1156);
static_assert(offsetof(WexorPicaFragmentUniformState, lighting_uniforms) == 1172);
static_assert(sizeof(WexorPicaFragmentLightingUniformState) == 912);
static_assert(offsetof(WexorPicaFragmentUniformState, shadow_texture_bias) == 2084);
static_assert(offsetof(WexorPicaFragmentUniformState, shadow_orthographic) == 2088);
static_assert(offsetof(WexorPicaFragmentUniformState, shadow_bias_constant) == 2092);
static_assert(offsetof(WexorPicaFragmentUniformState, shadow_bias_linear) == 2096);
static_assert(offsetof(WexorPicaFragmentUniformState, tev_program) == 2112);
static_assert(sizeof(Frelk::RendererDuomar::PicaTevProgram) == 112);
static_assert(offsetof(WexorPicaFragmentUniformState, lighting_program) == 2224);
static_assert(offsetof(WexorPicaFragmentUniformState, fragment_control) == 2480);
static_assert(offsetof(WexorPicaFragmentUniformState, proctex_program) == 2496);
static_assert(sizeof(WexorPicaProcTexProgram) == 3616);

// Re-entrant; keeps the last inputs and record of the calling thread, which never changes a result.
WexorPicaFragmentUniformState BuildWexorPicaFragmentUniformState(const WexorPicaDrawPacket& packet);
// The same record written over `record`: a caller that keeps it in place saves a copy of 6 KiB.
void BuildWexorPicaFragmentUniformState(const WexorPicaDrawPacket& packet, WexorPicaFragmentUniformState& record);

}  // namespace WexorNativeGame
