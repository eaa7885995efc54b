#pragma once

// The self-contained record of one draw, and the shader and look-up-table state it shares.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "runtime/pica/frontend/WexorPicaComposition.h"
#include "runtime/pica/frontend/WexorPicaSharedArray.h"
#include "runtime/pica/frontend/WexorPicaSharedBlock.h"

namespace WexorNativeGame {

inline constexpr std::size_t kWexorPicaRegisterCount = 0x300;
inline constexpr std::size_t kWexorPicaShaderWordCount = 4096;
inline constexpr std::size_t kWexorPicaFloatUniformCount = 96;
inline constexpr std::size_t kWexorPicaDefaultAttributeCount = 16;
inline constexpr std::size_t kWexorPicaLightingLutWordCount = 24 * 256;

using WexorPicaVec4 = std::array<float, 4>;

using WexorPicaFloatUniforms = std::array<WexorPicaVec4, kWexorPicaFloatUniformCount>;
using WexorPicaFogLut = std::array<std::uint32_t, 128>;
using WexorPicaDefaultAttributes = std::array<WexorPicaVec4, kWexorPicaDefaultAttributeCount>;

// One shader stage: program and operand-descriptor words and the float uniforms are shared copy-on-write.
struct WexorPicaShaderState {
    WexorPicaSharedWordArray program;
    WexorPicaSharedWordArray swizzles;
    WexorPicaSharedBlock<WexorPicaFloatUniforms> float_uniforms;
    std::array<std::uint32_t, 4> integer_uniforms{};
    std::array<bool, 16> boolean_uniforms{};
    std::uint64_t program_word_count = 0;
    std::uint64_t swizzle_word_count = 0;
};

// The 24 lighting tables. Always held through a shared pointer and never changed once shared.
struct WexorPicaLightingLutState {
    std::array<std::uint32_t, kWexorPicaLightingLutWordCount> lut_words{};
    std::uint64_t content_hash = 0;
    bool content_hash_valid = false;
};

// Hash of the tables' bytes (little-endian words, in order); never 0.
std::uint64_t ComputeWexorPicaLightingLutContentHash(const WexorPicaLightingLutState& state);

struct WexorPicaProcTexLutState {
    std::array<std::uint32_t, 128> noise{};
    std::array<std::uint32_t, 128> color_map{};
    std::array<std::uint32_t, 128> alpha_map{};
    std::array<std::uint32_t, 256> color{};
    std::array<std::uint32_t, 256> color_difference{};
};
static_assert(sizeof(WexorPicaProcTexLutState) == 896 * sizeof(std::uint32_t));

// Self-contained snapshot of one PICA draw as the front end saw it at the trigger write. The tables, the
// float uniforms and the fixed attribute values change far less often than draws are made, so they are
// shared copy-on-write: a copy of a packet copies the registers and a few references.
struct WexorPicaDrawPacket {
    std::uint32_t command_list_address = 0;
    std::uint32_t command_list_offset_words = 0;
    WexorPicaCompositionDomain composition_domain = WexorPicaCompositionDomain::Unknown;
    WexorPicaCompositionAttribution composition;
    Frelk::RendererDuomar::PicaNativeLightBinding light_binding;
    bool indexed = false;
    std::array<std::uint32_t, kWexorPicaRegisterCount> registers{};
    WexorPicaShaderState vertex_shader;
    WexorPicaShaderState geometry_shader;
    WexorPicaSharedBlock<WexorPicaFogLut> fog_lut;
    WexorPicaSharedBlock<WexorPicaProcTexLutState> proctex_luts;
    std::shared_ptr<const WexorPicaLightingLutState> lighting_luts;
    WexorPicaSharedBlock<WexorPicaDefaultAttributes> default_attributes;
};

}  // namespace WexorNativeGame
