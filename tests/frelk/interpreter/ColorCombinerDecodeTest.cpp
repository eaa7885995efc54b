// Decoding of combiner id pairs into the record every backend builds its shader from.
#include <cstdint>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "frelk/interpreter/ColorCombiner.h"

namespace {

using Frelk::CCFeatures;

// Code at cycle, channel (0 colour, 1 alpha) and position (0 a .. 3 d) of word 0.
std::uint64_t Code(int cycle, int channel, int position, std::uint64_t code) {
    // The last code of the second cycle's alpha, Code(1, 1, 3, c), is shifted by 32 + 16 + 12 = 60
    // bits and fills the top four. The code parameter is 64 bits wide because an int could not be
    // shifted that far.
    return code << (32 * cycle + 16 * channel + 4 * position);
}

// Going through 16 unsigned bits keeps a negative id from being sign-extended: -7 becomes 0xFFF9.
std::uint64_t ShaderId(std::int16_t id) {
    return std::uint64_t{static_cast<std::uint16_t>(id)} << Frelk::CombinerOption::kShaderIdShift;
}

CCFeatures Decode(std::uint64_t id0, std::uint64_t id1) {
    CCFeatures features;
    Frelk::gfx_cc_get_features(id0, id1, &features);
    return features;
}

// The record of id0 = 0 and options 0: every code SHADER_0.
CCFeatures AllZero() {
    // The cases build on this record. A code other than 0 at position c clears do_single, and one
    // at b or d alone clears do_multiply and do_mix.
    CCFeatures f;
    for (auto& cycle : f.do_single) {
        cycle = {true, true};
    }
    f.do_multiply = f.do_single;
    f.do_mix = f.do_single;
    f.color_alpha_same = {true, true};
    return f;
}

TEST(DecodeCompatibilityCombiner, EdgeCases) {
    using namespace Frelk::CombinerOption;
    struct Case {
        const char* name;
        std::uint64_t id0;
        std::uint64_t id1;
        // The whole record is compared, so a flag the decoder sets beyond these changes fails the
        // case as well.
        std::function<void(CCFeatures&)> expect;  // changes to AllZero()
    };
    const Case cases[] = {
        {"all zero", 0, 0, [](CCFeatures&) {}},
        {"texture 0 alpha in one cycle", Code(0, 0, 0, Frelk::SHADER_TEXEL0A), 0,
         [](CCFeatures& f) {
             f.c[0][0][0] = Frelk::SHADER_TEXEL0A;
             // In one cycle the code marks texture 0 alone. The next case has the same code with
             // two cycles, and there it marks both textures.
             f.used_textures = {true, false};
             f.color_alpha_same[0] = false;
         }},
        {"texture 0 alpha in two cycles", Code(0, 0, 0, Frelk::SHADER_TEXEL0A), kTwoCycle,
         [](CCFeatures& f) {
             f.c[0][0][0] = Frelk::SHADER_TEXEL0A;
             f.opt_2cyc = true;
             f.used_textures = {true, true};
             f.color_alpha_same[0] = false;
         }},
        {"mask without texture 0", Code(1, 1, 3, Frelk::SHADER_TEXEL1), kTexture0Mask | kTexture1Blend,
         [](CCFeatures& f) {
             f.c[1][1][3] = Frelk::SHADER_TEXEL1;
             // The mask asked for texture 0 is dropped because no code reads that texture, while
             // the blend of texture 1 stays.
             f.used_textures = {false, true};
             f.used_blend = {false, true};
             f.do_multiply[1][1] = false;
             f.do_mix[1][1] = false;
             f.color_alpha_same[1] = false;
         }},
        {"shader -7 without textures", 0, ShaderId(-7) | kTexture0Mask | kTexture1Mask | kTexture0Blend,
         [](CCFeatures& f) {
             f.shader_id = -7;
             // Shader id -7 marks both textures as used without any code reading them, which ids 0
             // and -1 do not. The masks and the blend asked for stay off all the same.
             f.used_textures = {true, true};
         }},
        {"no custom shader", 0, ~std::uint64_t{0} << kShaderIdShift, [](CCFeatures& f) { f.shader_id = -1; }},
        {"highest input slot", Code(0, 0, 2, 3) | Code(1, 1, 1, 7) | Code(0, 1, 0, 5), 0,
         [](CCFeatures& f) {
             f.c[0][0][2] = 3;
             f.c[1][1][1] = 7;
             f.c[0][1][0] = 5;
             // The highest slot and not the number of slots in use: only 3, 5 and 7 occur.
             f.num_inputs = 7;
             f.do_single[0][0] = false;
             f.do_multiply[1][1] = false;
             f.do_mix[1][1] = false;
             f.color_alpha_same = {false, false};
         }},
        {"option bits", 0, 0x10FFF,
         [](CCFeatures& f) {
             // 0x10FFF sets bits 0 to 11 and bit 16, thirteen in all, for the nine options and the
             // four clamps.
             f.opt_alpha = f.opt_fog = f.opt_texture_edge = f.opt_noise = f.opt_2cyc = true;
             f.opt_alpha_threshold = f.opt_invisible = f.opt_grayscale = f.opt_prim_depth = true;
             f.clamp = {{{true, true}, {true, true}}};
         }},
        {"clamp S of texture 1 only", 0, 1u << 10, [](CCFeatures& f) { f.clamp[1][0] = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCFeatures expected = AllZero();
        c.expect(expected);
        EXPECT_EQ(Decode(c.id0, c.id1), expected);
    }
}

// Whatever the pair, slots stay within the seven inputs and masks and blends only mark used textures.
TEST(DecodeCompatibilityCombiner, RandomPairsKeepTheRecordConsistent) {
    // The seed is fixed, so a failure comes back on every run, and the printed pair can be turned
    // into a case above.
    std::mt19937_64 random(29);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t id0 = random();
        const std::uint64_t id1 = random();
        const CCFeatures f = Decode(id0, id1);
        ASSERT_GE(f.num_inputs, 0);
        ASSERT_LE(f.num_inputs, Frelk::kMaxShaderInputs);
        for (int t = 0; t < 2; ++t) {
            ASSERT_TRUE(!f.used_masks[t] || f.used_textures[t]) << std::hex << id0 << " " << id1;
            ASSERT_TRUE(!f.used_blend[t] || f.used_textures[t]) << std::hex << id0 << " " << id1;
        }
        // A second decode must give the same record, so no field may be left unset or depend on an
        // earlier call.
        EXPECT_EQ(f, Decode(id0, id1));
    }
}

}  // namespace
