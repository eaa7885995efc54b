/*
 * Packs PBR material settings, a map mask and a lighting program into one uniform block, then
 * copies that block as raw bytes into the result together with a few seam values. The request
 * overload chooses the path: an installed builder answers first, a missing material gives no
 * result, and otherwise the parameter overload fills the block. The seam strength and loaded-map
 * flag are read back from the finished block, so they agree with what was packed.
 */
#include "frelk/wexor/shadows/PicaPbrUniforms.h"

#include <bit>
#include <cstring>
#include <utility>

#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk::RendererDuomar {
namespace {

PicaPbrUniformsBuilder& Builder() {
    static PicaPbrUniformsBuilder builder;
    return builder;
}

}  // namespace

// With maps = 5 the result is 1 | 16 = 17; with maps = 14 it is 14 | 48 = 62.
std::uint32_t PicaPbrSeamChannelMapMask(std::uint8_t maps) {
    // Normal needs the normal map, the three ORM channels the ORM map, emission and height their own maps.
    return (maps & 1u) | ((maps & 2u) != 0 ? 14u : 0u) | (((maps >> 2) & 3u) << 4);
}

PicaPbrMaterialUniforms BuildPicaPbrUniforms(const PicaPbrMaterialParameters& p, std::uint8_t maps,
                                             const PicaLightingProgram& program) {
    PicaPbrMaterialUniforms u;
    u.base_color_dielectric_f0 = {p.baseColorFactor[0], p.baseColorFactor[1], p.baseColorFactor[2],
                                  p.specularLevel * 0.04f};
    u.emissive_normal_scale = {p.emissiveFactor[0], p.emissiveFactor[1], p.emissiveFactor[2],
                               p.normalScale * p.normalConvention};
    u.orm_minimum_roughness = {p.occlusionStrength, p.roughnessFactor, p.metallicFactor, p.minimumRoughness};
    // This vector holds integers, so the two floats travel as bit patterns and must be bit-cast
    // back by whatever reads them.
    u.control = {maps, std::bit_cast<std::uint32_t>(p.glossinessStrength), p.previewView,
                 std::bit_cast<std::uint32_t>(p.heightScale)};
    u.specular_reflection_weight = {p.specularWeight, p.specularWeight * p.screenSpaceReflectionWeight, 0.0f, 0.0f};
    u.seam_settings = {p.seamSofteningEnabled ? p.seamStrength : 0.0f, p.seamWidth,
                       std::bit_cast<float>(p.seamChannels & PicaPbrSeamChannelMapMask(maps)), 0.0f};
    static_assert(sizeof(program) == sizeof(u) - offsetof(PicaPbrMaterialUniforms, native_control));
    std::memcpy(&u.native_control, &program, sizeof(program));
    return u;
}

std::optional<PicaPbrUniforms> BuildPicaPbrUniforms(const PicaPbrUniformsRequest& request) {
    if (const PicaPbrUniformsBuilder& builder = Builder()) {
        return builder(request);
    }
    if (request.material == nullptr) {
        return std::nullopt;
    }
    PicaLightingProgram program{};
    // A program of another size is not copied, which leaves the zeroed program in the block.
    if (request.lightingProgram.size() == sizeof(program)) {
        std::memcpy(&program, request.lightingProgram.data(), sizeof(program));
    }
    const PicaPbrMaterialParameters& parameters = request.material->parameters;
    const PicaPbrMaterialUniforms block = BuildPicaPbrUniforms(parameters, request.mapMask, program);
    PicaPbrUniforms pbr;
    std::memcpy(pbr.block.data(), &block, sizeof(block));
    pbr.seamStrength = block.seam_settings[0];
    pbr.seamChannelCount = static_cast<std::uint32_t>(std::popcount(parameters.seamChannels & 63u));
    pbr.seamOverride = parameters.seamSofteningEnabled;
    // Compares the bits, not the float: channel masks up to 63 are denormal as floats and could be
    // flushed to zero.
    pbr.seamMapsLoaded = std::bit_cast<std::uint32_t>(block.seam_settings[2]) != 0;
    return pbr;
}

// An empty builder restores the normal path, because the request overload tests it before calling.
void SetPicaPbrUniformsBuilderForTesting(PicaPbrUniformsBuilder builder) {
    Builder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
