#pragma once

// Fragment lighting of a captured draw: the packet forms of the lighting decode that shader generation,
// pipeline caching and draw plans call. Each decodes the packet's 768 registers (through the decoder's
// per-thread cache, so calling several of them for one draw decodes once).
//
// The configuration check refuses what the lighting GLSL cannot express, in this order: a bump mode above
// 2, a bump texture unit above 2 with bump mapping on, a layer configuration of 7 or above 8; and, for a
// captured draw whose lighting reads lookup tables, tables without a valid, non-zero content hash. Builds
// from registers alone are never refused for their tables.

#include <array>
#include <cstdint>
#include <string>

#include "runtime/pica/decoding/WexorPicaShaderBuildPurpose.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "frelk/interfaces/PicaFragmentLightingLayout.h"

namespace WexorNativeGame {

// The per-draw lighting uniforms, each array by hardware light number, in the order of the fragment
// shader's uniform members "lighting_specular0" .. "lighting_global_ambient". Colours are (R, G, B, 0),
// positions and spot directions (x, y, z, 0), attenuation (bias, scale, 0, 0).
struct WexorPicaFragmentLightingUniformState {
    std::array<WexorPicaVec4, 8> specular0{};
    std::array<WexorPicaVec4, 8> specular1{};
    std::array<WexorPicaVec4, 8> diffuse{};
    std::array<WexorPicaVec4, 8> ambient{};
    std::array<WexorPicaVec4, 8> position{};
    std::array<WexorPicaVec4, 8> spot_direction{};
    std::array<WexorPicaVec4, 8> attenuation{};
    WexorPicaVec4 global_ambient{};

    bool operator==(const WexorPicaFragmentLightingUniformState&) const = default;
};
static_assert(sizeof(WexorPicaFragmentLightingUniformState) == 57 * 4 * sizeof(float));

bool WexorPicaFragmentLightingEnabled(const WexorPicaDrawPacket& packet);
bool WexorPicaFragmentLightingUsesLuts(const WexorPicaDrawPacket& packet);

// True for disabled lighting. Otherwise false with the first refusal's message in `error` (when given):
// "PICA fragment-lighting bump mode is invalid", "PICA fragment-lighting bump texture unit is invalid",
// "PICA fragment-lighting environment configuration is invalid", "PICA fragment-lighting LUT state is
// unavailable" (purpose Draw only).
bool WexorPicaFragmentLightingConfigurationSupported(const WexorPicaDrawPacket& packet, std::string* error,
                                                     WexorPicaShaderBuildPurpose purpose);

std::uint64_t ComputeWexorPicaFragmentLightingStructuralKey(const WexorPicaDrawPacket& packet);

Frelk::RendererDuomar::PicaFragmentLightingLayout BuildWexorPicaFragmentLightingLayout(
    const WexorPicaDrawPacket& packet);

// Filled whether or not lighting is enabled.
WexorPicaFragmentLightingUniformState BuildWexorPicaFragmentLightingUniformState(const WexorPicaDrawPacket& packet);

}  // namespace WexorNativeGame
