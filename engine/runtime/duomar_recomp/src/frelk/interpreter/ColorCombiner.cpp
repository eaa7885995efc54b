// Decoding a combiner id pair: the input codes of both cycles, which textures they read, and the option
// bits and custom shader id of word 1.

#include "frelk/interpreter/ColorCombiner.h"

namespace Frelk {

namespace {

bool Bit(std::uint64_t word, int bit) {
    return ((word >> bit) & 1u) != 0;
}

// Marks the textures an input code reads. In two-cycle mode the second cycle reads the other texture,
// so either texture code uses both.
void MarkTextureUse(std::int32_t code, bool twoCycle, std::array<bool, 2>& used) {
    // The flags are only ever set here, never cleared, so the caller must reset the array before
    // its first call. Codes other than the four texel ones leave it unchanged.
    if (code == SHADER_TEXEL0 || code == SHADER_TEXEL0A) {
        used[0] = true;
        used[1] = used[1] || twoCycle;
    } else if (code == SHADER_TEXEL1 || code == SHADER_TEXEL1A) {
        used[1] = true;
        used[0] = used[0] || twoCycle;
    }
}

}  // namespace

// Runs in dependent steps: the codes and option bits come out first, texture use is gathered from
// them, and the mask and blend flags are then filtered by that use.
void DecodeCompatibilityCombiner(std::uint64_t shader_id0, std::uint64_t shader_id1, CCFeatures* cc_features) {
    CCFeatures& f = *cc_features;
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int position = 0; position < 4; ++position) {
                // Codes are four bits wide, lowest position first, with colour below alpha and the
                // first cycle below the second. Cycle 1, channel 1, position 2 gives 32 + 16 + 8 =
                // 56, so that code sits in bits 56 to 59.
                const int shift = 32 * cycle + 16 * channel + 4 * position;
                f.c[cycle][channel][position] = static_cast<std::int32_t>((shader_id0 >> shift) & 0xF);
            }
        }
    }
    f.opt_alpha = Bit(shader_id1, 0);
    f.opt_fog = Bit(shader_id1, 1);
    f.opt_texture_edge = Bit(shader_id1, 2);
    f.opt_noise = Bit(shader_id1, 3);
    f.opt_2cyc = Bit(shader_id1, 4);
    f.opt_alpha_threshold = Bit(shader_id1, 5);
    f.opt_invisible = Bit(shader_id1, 6);
    f.opt_grayscale = Bit(shader_id1, 7);
    f.opt_prim_depth = Bit(shader_id1, 16);
    for (int texture = 0; texture < 2; ++texture) {
        for (int axis = 0; axis < 2; ++axis) {
            // Four neighbouring bits from kClampShift: both axes of texture 0, then both of
            // texture 1.
            f.clamp[texture][axis] = Bit(shader_id1, CombinerOption::kClampShift + 2 * texture + axis);
        }
    }

    // Both results build up over the loop below, so values left from an earlier decode have to go
    // first.
    f.used_textures = {};
    f.num_inputs = 0;
    for (const auto& cycle : f.c) {
        for (const auto& channel : cycle) {
            for (const std::int32_t code : channel) {
                // This keeps the highest input code seen, not a count of distinct ones, so a gap
                // in the numbering is not closed up.
                if (code >= SHADER_INPUT_1 && code <= SHADER_INPUT_7 && code > f.num_inputs) {
                    f.num_inputs = code;
                }
                // Relies on opt_2cyc being decoded already. The codes of both cycles are visited
                // even in one-cycle mode.
                MarkTextureUse(code, f.opt_2cyc, f.used_textures);
            }
        }
    }
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int channel = 0; channel < 2; ++channel) {
            const auto& abcd = f.c[cycle][channel];
            // With the four codes as a, b, c, d in (a - b) * c + d, a zero c leaves d, zero b and
            // d leave a * c, and equal b and d give a blend from b to a by c. The flags can
            // overlap: four SHADER_0 codes set all three.
            f.do_single[cycle][channel] = abcd[2] == SHADER_0;
            f.do_multiply[cycle][channel] = abcd[1] == SHADER_0 && abcd[3] == SHADER_0;
            f.do_mix[cycle][channel] = abcd[1] == abcd[3];
        }
        const std::uint64_t colour = (shader_id0 >> (32 * cycle)) & 0xFFFF;
        const std::uint64_t alpha = (shader_id0 >> (32 * cycle + 16)) & 0xFFFF;
        f.color_alpha_same[cycle] = colour == alpha;
    }
    // A mask or blend bit counts just for a texture the codes read. This comes before the shader
    // id override below, so textures forced on there gain no mask or blend.
    f.used_masks = {Bit(shader_id1, 12) && f.used_textures[0], Bit(shader_id1, 13) && f.used_textures[1]};
    f.used_blend = {Bit(shader_id1, 14) && f.used_textures[0], Bit(shader_id1, 15) && f.used_textures[1]};
    f.shader_id = static_cast<std::int16_t>((shader_id1 >> CombinerOption::kShaderIdShift) & 0xFFFF);
    if (f.shader_id == CombinerOption::kBothTexturesShaderId) {
        f.used_textures = {true, true};
    }
}

void gfx_cc_get_features(std::uint64_t shader_id0, std::uint64_t shader_id1, CCFeatures* cc_features) {
    DecodeCompatibilityCombiner(shader_id0, shader_id1, cc_features);
}

CombinerOptions BuildCombinerOptions(const CombinerOptionInputs& in) {
    const std::uint32_t l = in.other_mode_l;
    const std::uint32_t h = in.other_mode_h;
    // Holds when bits 20-21 are 1 with bits 16-17 zero, or bits 22-23 are 1 with bits 18-19 zero.
    // For example, l = 0x00100000 passes by the first test.
    const bool useAlpha = (l & 0x330000u) == 0x100000u || ((l & 0xC00000u) == 0x400000u && (l & 0xC0000u) == 0);
    const bool alphaCompareThreshold = (l & 3u) == 1;
    std::uint64_t options = 0;
    if (Bit(l, 12)) {  // coverage times alpha
        options |= CombinerOption::kAlpha;
        options |= useAlpha ? 0 : CombinerOption::kTextureEdge;
        // The || binds before the ?:, so either condition sets the threshold. With bit 12 set and
        // useAlpha true the result is kAlpha and kAlphaThreshold, without kTextureEdge.
        options |= alphaCompareThreshold || useAlpha ? CombinerOption::kAlphaThreshold : 0;
    } else {
        options |= useAlpha ? CombinerOption::kAlpha : 0;
        options |= alphaCompareThreshold ? CombinerOption::kAlphaThreshold : 0;
    }
    options |= Bit(l, 31) ? CombinerOption::kFog : 0;
    options |= (l & 3u) == 3 ? CombinerOption::kNoise : 0;
    options |= (h & 0x300000u) == 0x100000u ? CombinerOption::kTwoCycle : 0;
    options |= (l & 0x3300000u) == 0x3100000u ? CombinerOption::kInvisible : 0;
    options |= in.grayscale ? CombinerOption::kGrayscale : 0;
    options |= Bit(l, 2) ? CombinerOption::kPrimDepth : 0;
    options |= in.masked[0] ? CombinerOption::kTexture0Mask : 0;
    options |= in.masked[1] ? CombinerOption::kTexture1Mask : 0;
    options |= in.blended[0] ? CombinerOption::kTexture0Blend : 0;
    options |= in.blended[1] ? CombinerOption::kTexture1Blend : 0;
    // No custom shader: all ones, which the decoder reads as id -1.
    options |= in.custom_shader_id ? *in.custom_shader_id << CombinerOption::kShaderIdShift
                                   : ~std::uint64_t{0} << CombinerOption::kShaderIdShift;
    // The second value is true in exactly the cases where kAlpha was set above, so a change to
    // either branch must be matched here.
    return {options, Bit(l, 12) || useAlpha};
}

}  // namespace Frelk
