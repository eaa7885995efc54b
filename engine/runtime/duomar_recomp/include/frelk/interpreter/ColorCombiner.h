#pragma once
// The combiner id pair that names a shader of the legacy rendering path, and its decoding. Word 0 holds
// sixteen 4-bit shader input codes: code n belongs to cycle n / 8, channel (n / 4) % 2 (colour, alpha)
// and position n % 4 of the equation (a - b) * c + d. Word 1 holds the option bits below and, from
// bit 17, a custom shader id (bits 17-32 read as a signed 16-bit id, -1 meaning none).
//
// Decoding accepts every bit pattern; every rendering backend builds its combiner shader from the
// decoded CCFeatures record, so the pair format binds them all.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>

namespace Frelk {

struct ShaderProgram;

// Shader input codes of word 0; shader templates name them the same way. Code 15 is never produced.
enum ShaderInputCode : std::int32_t {
    SHADER_0 = 0,
    SHADER_INPUT_1 = 1,  // input slots 1-7: which source each holds is the combiner's input mapping
    SHADER_INPUT_2 = 2,
    SHADER_INPUT_3 = 3,
    SHADER_INPUT_4 = 4,
    SHADER_INPUT_5 = 5,
    SHADER_INPUT_6 = 6,
    SHADER_INPUT_7 = 7,
    SHADER_TEXEL0 = 8,
    SHADER_TEXEL0A = 9,
    SHADER_TEXEL1 = 10,
    SHADER_TEXEL1A = 11,
    SHADER_1 = 12,
    SHADER_COMBINED = 13,  // the first cycle's output
    SHADER_NOISE = 14,
};

inline constexpr int kMaxShaderInputs = 7;

// Option bits of word 1.
namespace CombinerOption {
inline constexpr std::uint64_t kAlpha = 1ull << 0;
inline constexpr std::uint64_t kFog = 1ull << 1;
inline constexpr std::uint64_t kTextureEdge = 1ull << 2;
inline constexpr std::uint64_t kNoise = 1ull << 3;
inline constexpr std::uint64_t kTwoCycle = 1ull << 4;
inline constexpr std::uint64_t kAlphaThreshold = 1ull << 5;
inline constexpr std::uint64_t kInvisible = 1ull << 6;
inline constexpr std::uint64_t kGrayscale = 1ull << 7;
inline constexpr int kClampShift = 8;  // bits 8-11: texture 0 clamps S, T, texture 1 clamps S, T
inline constexpr std::uint64_t kTexture0Mask = 1ull << 12;
inline constexpr std::uint64_t kTexture1Mask = 1ull << 13;
inline constexpr std::uint64_t kTexture0Blend = 1ull << 14;
inline constexpr std::uint64_t kTexture1Blend = 1ull << 15;
inline constexpr std::uint64_t kPrimDepth = 1ull << 16;
inline constexpr int kShaderIdShift = 17;
// The custom shader id that makes both textures count as used.
inline constexpr std::int16_t kBothTexturesShaderId = -7;
}  // namespace CombinerOption

struct CCFeatures {
    std::array<std::array<std::array<std::int32_t, 4>, 2>, 2> c{};  // [cycle][colour, alpha][a, b, c, d]
    bool opt_alpha = false;
    bool opt_fog = false;
    bool opt_texture_edge = false;
    bool opt_noise = false;
    bool opt_2cyc = false;
    bool opt_alpha_threshold = false;
    bool opt_invisible = false;
    bool opt_grayscale = false;
    bool opt_prim_depth = false;
    std::array<bool, 2> used_textures{};
    std::array<bool, 2> used_masks{};
    std::array<bool, 2> used_blend{};
    std::array<std::array<bool, 2>, 2> clamp{};        // [texture][S, T]
    std::int32_t num_inputs = 0;                       // highest input slot used, 0 for none
    std::array<std::array<bool, 2>, 2> do_single{};    // [cycle][channel]: c is 0
    std::array<std::array<bool, 2>, 2> do_multiply{};  // b and d are 0
    std::array<std::array<bool, 2>, 2> do_mix{};       // b equals d
    std::array<bool, 2> color_alpha_same{};            // per cycle
    std::int16_t shader_id = 0;

    bool operator==(const CCFeatures&) const = default;
};

// Fills every field of the record from the pair. The two are one operation.
void DecodeCompatibilityCombiner(std::uint64_t shader_id0, std::uint64_t shader_id1, CCFeatures* cc_features);
void gfx_cc_get_features(std::uint64_t shader_id0, std::uint64_t shader_id1, CCFeatures* cc_features);

// A combiner's identity: the raster stage's packed combine mode and the options word (without clamps).
// Packed combine mode: cycle 1 colour in bits 0-15, cycle 1 alpha in 16-27, cycle 2 colour in 28-43,
// cycle 2 alpha in 44-55; a colour group is a (4 bits) | b (4) << 4 | c (5) << 8 | d (3) << 13, an
// alpha group a | b << 3 | c << 6 | d << 9 (3 bits each).
struct ColorCombinerKey {
    std::uint64_t combine_mode = 0;
    std::uint64_t options = 0;

    auto operator<=>(const ColorCombinerKey&) const = default;
};

struct ColorCombiner {
    std::uint64_t shader_id0 = 0;
    std::uint64_t shader_id1 = 0;  // the key's options
    std::array<bool, 2> used_textures{};
    // One program per clamp combination (option bits 8-11 shifted down), null until first needed.
    std::array<ShaderProgram*, 16> prg{};
    // [colour, alpha][slot - 1]: the raster stage's selector each input slot stands for.
    std::array<std::array<std::uint8_t, kMaxShaderInputs>, 2> shader_input_mapping{};
};

// Other-mode words and raster flags that go into a triangle's options word.
struct CombinerOptionInputs {
    std::uint32_t other_mode_l = 0;
    std::uint32_t other_mode_h = 0;
    bool grayscale = false;
    std::array<bool, 2> masked{};                     // texture 0, 1 has a mask texture
    std::array<bool, 2> blended{};                    // texture 0, 1 has a blend texture
    std::optional<std::uint64_t> custom_shader_id{};  // top of the custom shader stack
};

struct CombinerOptions {
    std::uint64_t options = 0;
    bool use_alpha = false;  // the alpha state for the rendering API's SetUseAlpha
};

CombinerOptions BuildCombinerOptions(const CombinerOptionInputs& inputs);

}  // namespace Frelk
