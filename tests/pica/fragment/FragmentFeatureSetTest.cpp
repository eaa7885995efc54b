/*
 * Edits a known scene's register state, runs the fragment feature analysis over it and compares
 * the reported feature set with expected values. Registers become a packet, the packet is decoded,
 * and the analysis receives both. The first test is a table of single changes to the scene,
 * checked for refusal bits and for the texture units that are read. The second checks fog and gas
 * decoding, then a draw whose enabled units, texture type and lighting layout must be reported as
 * the registers give them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"
#include "tests/pica/lighting/LightingRegisters.h"
#include "tests/pica/shaders/TevStageWords.h"
#include "tests/pica/support/PicaSceneDraw.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

// The decoded state comes from the same packet that is analysed, so the two arguments cannot
// disagree.
WexorPicaFragmentFeatureSet Analyze(const PicaRegisterStateBuilder& registers) {
    const WexorPicaDrawPacket packet = SceneDrawPacket(registers);
    return AnalyzeWexorPicaFragmentFeatures(packet, DecodeSceneDraw(packet));
}

// Writes four words at offsets 0, 1, 2 and 4 from the stage's base and leaves offset 3 as the
// scene had it. The stage must be a valid index into kTevStageBases.
void SetStage(PicaRegisterStateBuilder& b, int stage, const TevStageWords& words) {
    const std::uint16_t base = static_cast<std::uint16_t>(kTevStageBases[stage]);
    b.Set(base, words.sources)
        .Set(base + 1, words.modifiers)
        .Set(base + 2, words.operations)
        .Set(base + 4, words.scales);
}

// Stage 1 reads the previous stage's colour and alpha with the given operand and combiner words.
TevStageWords StageWith(std::uint32_t modifiers, std::uint32_t operations) {
    return {TevSources(15, 15, 15, 15, 15, 15), modifiers, operations, 0};
}

// Source 6 in one colour input is enough to count as a read of unit 3. It does not enable the
// unit, so a case that wants it on sets register 0x80 bit 10 itself.
void ReadProcTexInStage1(PicaRegisterStateBuilder& b) {
    SetStage(b, 1, {TevSources(6, 0, 0, 15, 0, 0), 0, 0, 0});
}

TEST(PicaFragmentFeatures, UnsupportedMaskAndReadTextures) {
    struct Case {
        const char* name;
        std::function<void(PicaRegisterStateBuilder&)> change;
        // Expected refusal bits, for example 0x04 for a cube map, 0x20 for gas and 0x80 for a
        // combiner word.
        std::uint32_t unsupported;
        // Bit n stands for texture unit n, which combiner source 3 + n reads: sources 3, 4, 5 and
        // 6 together give 0xF. Lighting adds its bump or shadow unit, so a bump map from unit 2
        // turns 0x1 into 0x5.
        std::uint8_t referenced;
    };
    // Neighbouring rows differ in one setting to pin down a rule: alpha combiner 6 passes beside
    // colour combiner 7 but is refused beside 8.
    const Case cases[] = {
        {"scene draw", [](auto&) {}, 0, 0x1},
        {"dot3 RGBA colour with alpha combiner 6", [](auto& b) { SetStage(b, 1, StageWith(0, TevPair(7, 6))); }, 0,
         0x1},
        {"colour combiner 8 with alpha combiner 6", [](auto& b) { SetStage(b, 1, StageWith(0, TevPair(8, 6))); }, 0x80,
         0x1},
        {"colour combiner 10", [](auto& b) { SetStage(b, 1, StageWith(0, TevPair(10, 0))); }, 0x80, 0x1},
        {"alpha operand 7 is not examined",
         [](auto& b) { SetStage(b, 1, StageWith(TevModifiers(0, 0, 0, 7, 7, 7), 0)); }, 0, 0x1},
        {"colour operand 6", [](auto& b) { SetStage(b, 1, StageWith(TevModifiers(0, 6, 0, 0, 0, 0), 0)); }, 0x80, 0x1},
        {"alpha source 7",
         [](auto& b) {
             SetStage(b, 5, {TevSources(15, 0, 0, 15, 0, 7), 0, 0, 0});
         },
         0x80, 0x1},
        {"every texture unit read by an unused input",
         [](auto& b) {
             SetStage(b, 2, {TevSources(15, 4, 5, 6, 3, 3), 0, 0, 0});
         },
         0, 0xF},
        {"texture 0 as a cube map", [](auto& b) { b.SetBits(0x83, 28, 3, 1); }, 0x04, 0x1},
        {"texture 0 as a shadow cube map", [](auto& b) { b.SetBits(0x83, 28, 3, 4); }, 0x10, 0x1},
        {"texture 0 of type 6", [](auto& b) { b.SetBits(0x83, 28, 3, 6); }, 0x80, 0x1},
        {"texture 0 shadow 2D", [](auto& b) { b.SetBits(0x83, 28, 3, 2); }, 0, 0x1},
        {"cube map nobody reads",
         [](auto& b) {
             b.SetBits(0x83, 28, 3, 1);
             // Removes the scene's only texture read, so the cube map type set above is no longer
             // refused.
             SetStage(b, 0, {TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0});
         },
         0, 0x0},
        {"cube map read but disabled",
         [](auto& b) {
             b.SetBits(0x83, 28, 3, 1);
             // Disabling the unit drops the refusal but not the read, so the referenced mask stays
             // 0x1.
             b.SetTextureEnabled(0, false);
         },
         0, 0x1},
        {"gas", [](auto& b) { b.SetBits(0xE0, 0, 3, 7); }, 0x20, 0x1},
        {"fog mode 3", [](auto& b) { b.SetBits(0xE0, 0, 3, 3); }, 0x40, 0x1},
        {"no fog", [](auto& b) { b.SetBits(0xE0, 0, 3, 0); }, 0, 0x1},
        {"bump unit 3 reads nothing and is refused",
         [](auto& b) { LightingRegisters(b).Enable(true).LightCount(1).BumpMode(1, 3); }, 0x01, 0x1},
        {"bump map from unit 2", [](auto& b) { LightingRegisters(b).Enable(true).LightCount(1).BumpMode(1, 2); }, 0,
         0x5},
        {"shadow from unit 3", [](auto& b) { LightingRegisters(b).Enable(true).LightCount(1).ShadowFactor(true, 3); },
         0, 0x9},
        {"shadow unit without the shadow factor",
         [](auto& b) { LightingRegisters(b).Enable(true).LightCount(1).ShadowFactor(false, 3); }, 0, 0x1},
        {"procedural texture read in a refused configuration (table width 0)",
         [](auto& b) {
             b.SetBits(0x80, 10, 1, 1);
             ReadProcTexInStage1(b);
         },
         0x02, 0x9},
        {"procedural texture read and supported",
         [](auto& b) {
             // Width 128 in bits 11 to 18 is the only difference from the refused row before it.
             b.SetBits(0x80, 10, 1, 1).SetBits(0xAC, 11, 8, 128);
             ReadProcTexInStage1(b);
         },
         0, 0x9},
        {"refused procedural texture read while disabled", ReadProcTexInStage1, 0, 0x9},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case keeps one row's change out of the next.
        PicaRegisterStateBuilder b = SceneDrawRegisters();
        c.change(b);
        const WexorPicaFragmentFeatureSet features = Analyze(b);
        EXPECT_EQ(features.unsupported_feature_mask, c.unsupported) << c.name;
        EXPECT_EQ(features.FullySupported(), c.unsupported == 0) << c.name;
        EXPECT_EQ(features.referenced_texture_mask, c.referenced) << c.name;
        EXPECT_EQ(features.procedural_texture_referenced, (c.referenced & 0x8) != 0) << c.name;
    }
}

TEST(PicaFragmentFeatures, FogGasAndTheDrawsOwnFacts) {
    struct Case {
        std::uint32_t fog_control;
        bool fog, fog_flip, gas;
    };
    // Bits 0 to 2 hold the mode and bit 16 the flip. 0x10005 is flipped fog, while 0x10007 is gas
    // and must not report a flip although bit 16 is set.
    for (const Case& c : {Case{0x5, true, false, false}, Case{0x10005, true, true, false},
                          Case{0x10007, false, false, true}, Case{0x10000, false, false, false}}) {
        PicaRegisterStateBuilder b = SceneDrawRegisters();
        b.Set(0xE0, c.fog_control);
        const WexorPicaFragmentFeatureSet features = Analyze(b);
        EXPECT_EQ(features.fog, c.fog) << std::hex << c.fog_control;
        EXPECT_EQ(features.fog_flip, c.fog_flip) << std::hex << c.fog_control;
        EXPECT_EQ(features.gas, c.gas) << std::hex << c.fog_control;
        // The raw mode is kept even when it is not fog, so 0x10007 gives 7.
        EXPECT_EQ(features.fog_mode, c.fog_control & 7);
    }

    PicaRegisterStateBuilder b = SceneDrawRegisters();
    b.SetTexture(2, 8, 8, 0x20400000, 0).SetBits(0x80, 10, 1, 1).SetBits(0x83, 28, 3, 3);
    LightingRegisters(b).Enable(true).LightCount(2);
    // The packet is kept here instead of calling Analyze, because the lighting layout below is
    // built from it for comparison.
    const WexorPicaDrawPacket packet = SceneDrawPacket(b);
    const WexorPicaFragmentFeatureSet features = AnalyzeWexorPicaFragmentFeatures(packet, DecodeSceneDraw(packet));
    EXPECT_EQ(features.surface_color_response, 1u);
    EXPECT_TRUE(features.fragment_lighting);
    EXPECT_TRUE(features.procedural_texture_enabled);
    // Enabling the procedural unit does not count as reading it, since no stage here uses source
    // 6.
    EXPECT_FALSE(features.procedural_texture_referenced);
    EXPECT_EQ(features.texture0_type, 3);
    // Units 0 and 2. The enabled procedural unit has its own flag and adds no 0x8 here, unlike in
    // the referenced mask.
    EXPECT_EQ(features.enabled_texture_mask, 0x5);
    EXPECT_EQ(features.fragment_lighting_layout, BuildWexorPicaFragmentLightingLayout(packet));
}

}  // namespace
