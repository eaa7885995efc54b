/*
 * Provides a table of named combiner ids and a separate calculation of the vertex layout that
 * belongs to a combiner. In a pair, id0 packs the item codes of one or two cycles and id1 the
 * option bits. Nothing here decodes a pair: BoundAttributes expects features that are already
 * decoded, and Stride adds up the list it returns. The layout is worked out from the features
 * alone, without reading any shader text, so it can be compared with what a generator or a linker
 * reports.
 */
#pragma once
// The combiner id pairs every generated shader text is checked with, and the vertex attributes the OpenGL
// backend binds for a decoded combiner: position, texture coordinates with their clamps per texture, the
// third texture's coordinates (mode -7), fog, grayscale colour, the inputs, the shadow coordinates (-3).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frelk/interpreter/ColorCombiner.h"
#include "tests/frelk/support/CombinerIds.h"

namespace wexor::test::combiner {

// One row of the table. The name is there for people reading a failure, and the two ids are used
// together, since id1 says whether id0's second cycle and alpha count.
struct IdPair {
    const char* name;
    std::uint64_t id0;
    std::uint64_t id1;
};

// Colour and alpha of one cycle given the same four items.
inline std::uint64_t Same(int cycle, int a, int b, int c, int d) {
    // The first four codes are the colour slots, the last four the alpha slots. Each group stands
    // for (a - b) * c + d, so zeros in b and d leave the product a * c.
    return Cycle(cycle, {a, b, c, d, a, b, c, d});
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference or the name pointers.
inline const std::vector<IdPair>& IdPairs() {
    // Items: 1-4 inputs, 8 texel 0, 9 its alpha, 10 texel 1, 11 its alpha, 12 one, 13 combined, 14 noise.
    static const std::uint64_t kTexturedShade = Same(0, 8, 0, 1, 0);  // texel 0 * input 1
    // (a - b) * c + d with d equal to b is a mix. With texel 0 at 0.8, texel 1 at 0.2 and an alpha
    // of 0.5 it gives (0.8 - 0.2) * 0.5 + 0.2 = 0.5.
    static const std::uint64_t kTwoTextures = Same(0, 8, 10, 9, 10);  // mix(texel 1, texel 0, texel 0 alpha)
    // Most option rows reuse one of the two formulas above, so a failure points at the option and
    // not at the formula. Two-cycle rows join their cycles with | and also need kTwoCycles in id1.
    // Item 13 in the second cycle picks up the first cycle's result.
    static const std::vector<IdPair> rows = {
        {"no inputs", Same(0, 0, 0, 0, 12), 0},
        {"one input", Same(0, 0, 0, 0, 1), 0},
        {"two inputs", Same(0, 1, 0, 2, 0), 0},
        {"three inputs", Cycle(0, {1, 2, 3, 0, 1, 0, 3, 0}), kAlpha},
        {"four inputs", Same(0, 1, 2, 3, 4), kAlpha},
        {"texture multiply", kTexturedShade, 0},
        {"texture multiply with alpha", kTexturedShade, kAlpha},
        {"general formula", Cycle(0, {8, 1, 9, 2, 8, 0, 1, 0}), kAlpha},
        {"two textures mixed", kTwoTextures, 0},
        {"texel 1 alpha single", Cycle(0, {0, 0, 0, 10, 0, 0, 0, 11}), kAlpha},
        {"noise item", Same(0, 14, 0, 1, 0), kAlpha},
        {"two cycles", Same(0, 8, 0, 1, 0) | Same(1, 13, 0, 10, 0), kTwoCycles},
        {"two cycles with alpha", Cycle(0, {8, 0, 1, 0, 9, 0, 1, 0}) | Cycle(1, {13, 0, 11, 0, 13, 0, 10, 0}),
         kTwoCycles | kAlpha},
        {"two cycles combined scale", Same(0, 8, 0, 1, 0) | Same(1, 1, 0, 13, 0), kTwoCycles | kAlpha},
        {"fog", kTexturedShade, kFog},
        {"texture edge", kTexturedShade, kAlpha | kEdge},
        {"noise option", kTexturedShade, kAlpha | kNoise},
        {"alpha threshold", kTexturedShade, kAlpha | kAlphaTest},
        {"invisible", kTexturedShade, kAlpha | kInvisible},
        {"grayscale", kTexturedShade, kGrayscale},
        {"primitive depth", kTexturedShade, kPrimDepth},
        {"clamp S of texture 0", kTexturedShade, ClampS(0)},
        {"clamp T of texture 0", kTexturedShade, ClampT(0)},
        {"all clamps", kTwoTextures, ClampS(0) | ClampT(0) | ClampS(1) | ClampT(1)},
        {"masks", kTwoTextures, Mask(0) | Mask(1)},
        {"blends", kTwoTextures, Blend(0) | Blend(1)},
        {"mask and blend", kTwoTextures, Mask(0) | Blend(0) | kAlpha},
        {"mode -8", kTexturedShade, Mode(-8) | kFog | kAlpha | kAlphaTest},
        {"mode -7", kTexturedShade, Mode(-7) | kFog | kAlpha | kAlphaTest},
        {"mode -6", kTexturedShade, Mode(-6) | kAlpha | kAlphaTest},
        {"mode -5", kTexturedShade, Mode(-5) | kFog},
        {"mode -4", Same(0, 8, 0, 1, 0), Mode(-4) | kFog | kAlpha},
        {"mode -4 without inputs", Same(0, 0, 0, 0, 8), Mode(-4)},
        {"mode -3", Same(0, 8, 0, 1, 0), Mode(-3) | kAlpha | kAlphaTest | kFog},
        {"mode -3 without alpha", Same(0, 8, 0, 1, 0), Mode(-3)},
        {"mode -2", Same(0, 8, 0, 1, 0) | Same(1, 13, 0, 2, 0), Mode(-2) | kTwoCycles | kAlpha | kFog},
        {"mode -1", kTexturedShade, Mode(-1) | kFog},
        {"mode 5", kTexturedShade, Mode(5)},
        {"everything", Cycle(0, {8, 1, 9, 2, 10, 0, 3, 0}) | Same(1, 13, 4, 14, 4),
         kAlpha | kFog | kEdge | kNoise | kTwoCycles | kAlphaTest | kInvisible | kGrayscale | kPrimDepth | ClampS(0) |
             ClampT(1) | Mask(0) | Blend(1) | Mode(-7)},
    };
    return rows;
}

// (attribute name, floats) in the order the OpenGL backend binds them; the sum is the vertex stride.
inline std::vector<std::pair<std::string, int>> BoundAttributes(const Frelk::CCFeatures& f) {
    std::vector<std::pair<std::string, int>> attributes = {{"aVtxPos", 4}};
    for (int t = 0; t < 2; ++t) {
        // Clamp flags count only for a texture in use; on an unused one they add nothing. With
        // both textures used and all four clamps set, this loop adds 2 * (2 + 1 + 1) = 8 floats to
        // the position's 4.
        if (f.used_textures[t]) {
            attributes.emplace_back("aTexCoord" + std::to_string(t), 2);
            if (f.clamp[t][0]) {
                attributes.emplace_back("aTexClampS" + std::to_string(t), 1);
            }
            if (f.clamp[t][1]) {
                attributes.emplace_back("aTexClampT" + std::to_string(t), 1);
            }
        }
    }
    if (f.shader_id == -7) {
        attributes.emplace_back("aWexorPicaTexCoord2", 2);
    }
    // Fog and grayscale take four floats whether or not the combiner has alpha, unlike the inputs
    // below.
    if (f.opt_fog) {
        attributes.emplace_back("aFog", 4);
    }
    if (f.opt_grayscale) {
        attributes.emplace_back("aGrayscaleColor", 4);
    }
    // Input names count from 1, and alpha widens each input: two inputs take 6 floats without it
    // and 8 with it.
    for (int i = 1; i <= f.num_inputs; ++i) {
        attributes.emplace_back("aInput" + std::to_string(i), f.opt_alpha ? 4 : 3);
    }
    if (f.shader_id == -3) {
        attributes.emplace_back("aWexorShadowTexCoord", 3);
    }
    return attributes;
}

// Counts floats, not bytes. Position, one unclamped texture and one input without alpha give 4 + 2
// + 3 = 9.
inline int Stride(const std::vector<std::pair<std::string, int>>& attributes) {
    int floats = 0;
    for (const auto& attribute : attributes) {
        floats += attribute.second;
    }
    return floats;
}

}  // namespace wexor::test::combiner
