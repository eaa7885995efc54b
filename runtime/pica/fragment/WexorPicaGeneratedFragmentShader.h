#pragma once

// Fragment shader generation: the fragment-side PICA state of one captured draw (six combiner stages,
// fragment lighting, procedural texture, alpha test, depth, fog and the shadow-map output) as one GLSL
// 450 fragment shader for Vulkan, with its state key, source identity, the text positions at which later
// passes splice code, the textures it samples, its output contract and, for a captured draw, the draw's
// uniform record.
//
// Specialised mode writes the combiners, alpha test and fog as straight-line code for exactly this draw;
// parametric mode evaluates them (and the procedural texture) from the uniform block, so one text serves
// many draws and only the lighting, texture 0's sampler kind and the output mode stay baked in.
//
// The text is a binary interface: caches and packs are keyed by its identity and passes splice at its
// offsets, so equal inputs give byte-identical text (no locale, no addresses, no clocks). Generation
// refuses what the text cannot express and then answers false with one message; the record must then not
// be used. Everything here is pure over its arguments.

#include <array>
#include <cstdint>
#include <string>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/decoding/WexorPicaShaderBuildPurpose.h"
#include "runtime/pica/decoding/WexorPicaTevMode.h"
#include "runtime/pica/fragment/WexorPicaSharedFragmentUniforms.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "frelk/interfaces/PicaFragmentOutputContract.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace WexorNativeGame {

inline constexpr std::uint32_t kWexorPicaFragmentInterfaceVersion = 10;
inline constexpr std::uint64_t kWexorPicaFragmentOffsetNotRecorded = ~std::uint64_t{0};

// `feature_flags` bits, named after what a pass that edits the text may rely on.
// Always present: "pica_normquat", "pica_color" at location 0, "secondary_fragment_color",
// "pica_primary_color", "pica_view" and "combiner_output".
inline constexpr std::uint32_t kWexorPicaFragmentFeaturesAlways = 0x743;
inline constexpr std::uint32_t kWexorPicaFragmentFeatureLightingExtension = 0x80;   // marker after fragment lighting
inline constexpr std::uint32_t kWexorPicaFragmentFeatureReadsPrimaryColor = 0x800;  // an argument in use reads source 0
inline constexpr std::uint32_t kWexorPicaFragmentFeatureLighting = 0x1000;          // fragment lighting ("normal")
inline constexpr std::uint32_t kWexorPicaFragmentFeaturePlainExtension = 0x2000;    // marker without fragment lighting
inline constexpr std::uint32_t kWexorPicaFragmentFeatureReadsSecondaryColor = 0x4000;  // an argument reads source 2
inline constexpr std::uint32_t kWexorPicaFragmentFeatureFog = 0x8000;                  // fog code is present

// How a texture unit is sampled.
enum class WexorPicaFragmentTextureKind : std::uint8_t { Unused = 0, Plain2D = 1, Projective = 2, Shadow2D = 3 };

struct WexorPicaFragmentTextureInput {
    std::uint8_t coordinate = 0xFF;  // coordinate set 0..2; 0xFF when unused
    WexorPicaFragmentTextureKind kind = WexorPicaFragmentTextureKind::Unused;

    bool operator==(const WexorPicaFragmentTextureInput&) const = default;
};

struct WexorPicaGeneratedFragmentShader {
    std::uint64_t state_key = 0;
    std::string source;
    Frelk::RendererDuomar::PicaShaderSourceIdentity source_identity{};
    std::uint32_t interface_version = 0;
    std::uint64_t text_size = 0;
    // Byte offsets into `source`; kWexorPicaFragmentOffsetNotRecorded until written.
    std::uint64_t main_declaration_offset = kWexorPicaFragmentOffsetNotRecorded;    // before "void main() {"
    std::uint64_t main_body_offset = kWexorPicaFragmentOffsetNotRecorded;           // after that line
    std::uint64_t lighting_extension_offset = kWexorPicaFragmentOffsetNotRecorded;  // after the marker line
    std::uint64_t alpha_test_end_offset = kWexorPicaFragmentOffsetNotRecorded;
    std::uint64_t fog_end_offset = kWexorPicaFragmentOffsetNotRecorded;
    std::uint64_t output_end_offset = kWexorPicaFragmentOffsetNotRecorded;  // before the closing brace
    std::uint64_t combiner_end_offset = kWexorPicaFragmentOffsetNotRecorded;
    std::uint32_t feature_flags = 0;
    std::uint8_t texture_mask = 0;  // bit t when texture unit t (0..2) is really sampled
    std::array<WexorPicaFragmentTextureInput, 3> texture_inputs{};
    Frelk::RendererDuomar::PicaFragmentOutputContract output_contract{};
    // Filled for purpose Draw only; held by reference, so copies of the record share it.
    WexorPicaSharedFragmentUniforms uniforms;
};

// Builds the shader of `packet` (whose decoded state is `decoded`). False with the reason in `error`
// (when given) for what the text cannot express: an unsupported combiner setting (the combiner
// description), "offline register-only shader input lacks procedural LUT payload", "invalid native
// procedural texture configuration", the procedural sampler's and the lighting generator's own messages,
// "PICA fragment-lighting bump texture type is not supported", "PICA fragment-lighting shadow texture type
// is not supported", "PICA gas fragment shader path is not connected" (fog mode 7) and "PICA fog mode is
// invalid" (fog modes 1-4 and 6).
bool GenerateWexorPicaFragmentShader(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
                                     WexorPicaGeneratedFragmentShader& shader, std::string* error,
                                     WexorPicaShaderBuildPurpose purpose, WexorPicaTevMode mode);

// The parametric shader of a default draw with texture 0 enabled, with or without fragment lighting and
// with texture 0 a shadow texture or a plain one: the four shaders restored draws start from.
bool GenerateWexorPicaParametricBaseFragmentShader(bool lighting_enabled, bool shadow_texture0,
                                                   WexorPicaGeneratedFragmentShader& shader, std::string* error);

// The length of the text written so far: the splice offsets are taken with it. A string cannot fail
// short of an allocation failure, which throws, so -1 (a failed text) never comes out of it.
std::int64_t StreamOffset(const std::string& text);

}  // namespace WexorNativeGame
