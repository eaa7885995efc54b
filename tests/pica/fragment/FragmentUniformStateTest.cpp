/*
 * Builds the fragment uniform record from a draw packet and checks three things: how register and
 * table words become floats and integers, what a refused combiner setup leaves behind, and that
 * records built with a thread's kept inputs equal records built without them. Tests edit either
 * the register builder before the packet is made, or the packet itself where tables are involved.
 * The builder keeps inputs per thread, so the last test depends on the order of its builds and
 * uses new threads for its reference records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>

#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/lighting/PicaFragmentLightingState.h"
#include "tests/pica/lighting/LightingRegisters.h"
#include "tests/pica/proctex/ProcTexFixture.h"
#include "tests/pica/support/PicaSceneDraw.h"
#include "tests/pica/support/PicaSharedBlockEdits.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

// Goes through a temporary packet, so it suits tests that change registers only; tests that edit
// tables make the packet themselves.
WexorPicaFragmentUniformState Build(const PicaRegisterStateBuilder& registers) {
    return BuildWexorPicaFragmentUniformState(SceneDrawPacket(registers));
}

TEST(PicaFragmentUniformState, FogTableEntriesAsValueAndSignedDifference) {
    WexorPicaDrawPacket packet = SceneDrawPacket();
    // Bits 13 to 23 hold the value and bits 0 to 12 a two's complement difference, so 0x00FFE000
    // >> 13 is 2047 and 0x1FFF reads as -1.
    packet.fog_lut[0] = 0x00FFE000;    // value 2047, difference 0
    packet.fog_lut[1] = 0x00001FFF;    // value 0, difference -1
    packet.fog_lut[126] = 0x00001000;  // the most negative difference
    packet.fog_lut[127] = 0x00000FFF;  // the most positive one
    packet.fog_lut[2] = 0xFF000001;    // bits above 23 are not part of the entry
    const WexorPicaFragmentUniformState record = BuildWexorPicaFragmentUniformState(packet);
    // Two table entries share one vec4 as value, difference, value, difference, so entry n lands
    // in element n / 2: entries 126 and 127 fill element 63. Both parts are divided by 2047.
    EXPECT_EQ(record.fog_lut[0], (WexorPicaVec4{1.0f, 0.0f, 0.0f, -1.0f / 2047.0f}));
    EXPECT_EQ(record.fog_lut[63][1], -4096.0f / 2047.0f);
    EXPECT_EQ(record.fog_lut[63][3], 4095.0f / 2047.0f);
    EXPECT_EQ(record.fog_lut[1][0], 0.0f);
    EXPECT_EQ(record.fog_lut[1][1], 1.0f / 2047.0f);
}

TEST(PicaFragmentUniformState, RegisterFieldsInTheirNumberFormats) {
    PicaRegisterStateBuilder b = SceneDrawRegisters();
    // The bias is signed with 8 fraction bits: -4096 / 256 gives -16, and 4095 is the largest
    // positive input tried.
    b.SetTextureLod(0, -4096, 0, 0).SetTexture(1, 8, 8, 0x20400000, 0).SetTextureLod(1, 4095, 0, 0);
    b.SetTexture(2, 8, 8, 0x20400000, 0).SetTextureLod(2, 1, 0, 0);
    // In 0x8B bit 0 is the orthographic flag and the top byte is dropped, so 0xFF123457 splits
    // into flag 1 and bias 0x123456, which stays in place unshifted. The alpha reference is bits 8
    // to 15 of 0x104.
    b.Set(0x8B, 0xFF123457).Set(0x130, 0x00003C00).Set(0x104, 0x0000AB71);
    WexorPicaFragmentUniformState record = Build(b);
    EXPECT_EQ(record.texture_lod_bias, (WexorPicaVec4{-16.0f, 4095.0f / 256.0f, 1.0f / 256.0f, 0.0f}));
    EXPECT_EQ(record.shadow_texture_bias, 0x123456u);
    EXPECT_EQ(record.shadow_orthographic, 1u);
    EXPECT_EQ(record.shadow_bias_constant, 1.0f);
    EXPECT_EQ(record.shadow_bias_linear, 0.0f);
    EXPECT_EQ(record.alpha_reference, 0xABu);
    // The last three words are the raw registers 0x104, 0x80 and 0x83, not decoded fields.
    EXPECT_EQ(record.fragment_control, (std::array<std::uint32_t, 4>{0x5, 0xAB71, b.Value(0x80), b.Value(0x83)}));
    // This test writes none of the colour registers checked from here on; the expected bytes come
    // from SceneDrawRegisters and change with it.
    EXPECT_EQ(record.tev_constants[0], (WexorPicaVec4{192 / 255.0f, 64 / 255.0f, 128 / 255.0f, 1.0f}));
    EXPECT_EQ(record.fog_color, (WexorPicaVec4{192 / 255.0f, 176 / 255.0f, 160 / 255.0f, 0.0f}));
    EXPECT_EQ(record.combiner_buffer_color,
              (WexorPicaVec4{0x44 / 255.0f, 0x33 / 255.0f, 0x22 / 255.0f, 0x11 / 255.0f}));

    // Shadow biases are IEEE half floats: subnormals kept (not the procedural texture's rule), infinities
    // and NaNs as they are.
    struct Half {
        // The low half of the word is the constant bias, the high half the linear one.
        std::uint32_t word;
        float constant, linear;
    };
    // 0x0001 is the smallest subnormal, 0x0400 the smallest normal, 0x83FF the largest negative
    // subnormal in magnitude, 0x7BFF the largest finite value and 0xFC00 negative infinity.
    for (const Half& h : {Half{0x00000001, std::ldexp(1.0f, -24), 0.0f},
                          Half{0x83FF0400, std::ldexp(1.0f, -14), -1023.0f * std::ldexp(1.0f, -24)},
                          Half{0xFC007BFF, 65504.0f, -std::numeric_limits<float>::infinity()}}) {
        b.Set(0x130, h.word);
        record = Build(b);
        EXPECT_EQ(record.shadow_bias_constant, h.constant) << std::hex << h.word;
        EXPECT_EQ(record.shadow_bias_linear, h.linear) << std::hex << h.word;
    }
    // A NaN compares unequal even to itself, so this case can't join the table above.
    b.Set(0x130, 0x7C01);
    EXPECT_TRUE(std::isnan(Build(b).shadow_bias_constant));
}

TEST(PicaFragmentUniformState, RefusedCombinersLeaveOnlyTheProgramZero) {
    PicaRegisterStateBuilder b = SceneDrawRegisters();
    const WexorPicaFragmentUniformState accepted = Build(b);
    EXPECT_EQ(accepted.tev_program.stages[0][0], b.Value(0xC0));
    // Without a nonzero accepted program, the zero check below would prove nothing.
    EXPECT_NE(accepted.tev_program, Frelk::RendererDuomar::PicaTevProgram{});

    b.Set(0xD8, 0x000F0007);  // stage 3 reads source 7
    const WexorPicaFragmentUniformState refused = Build(b);
    EXPECT_EQ(refused.tev_program, Frelk::RendererDuomar::PicaTevProgram{});
    // Everything else is filled as before.
    WexorPicaFragmentUniformState expected = accepted;
    expected.tev_program = {};
    // Compares raw bytes, so a field added to the record is covered here without an edit, and any
    // padding has to match too.
    EXPECT_EQ(std::memcmp(&refused, &expected, sizeof(expected)), 0);
}

TEST(PicaFragmentUniformState, SubRecordsComeFromTheirOwnBuilders) {
    PicaRegisterStateBuilder b = SceneDrawRegisters();
    LightingRegisters(b).Enable(true).LightCount(2).Diffuse(1, {10, 20, 30}).GlobalAmbient({1, 2, 3});
    ProcTexSettings settings;
    settings.width = 64;
    // Taken after the lighting writes, so that the packet's registers include them.
    WexorPicaDrawPacket packet = SceneDrawPacket(b);
    const WexorPicaDrawPacket proctex = ProcTexPacket(settings, RandomProcTexTables(7));
    // Merged with OR because the scene's own bits in 0x80 must survive next to those of the
    // procedural texture.
    packet.registers[0x80] |= proctex.registers[0x80];
    for (std::uint16_t id = 0xA8; id <= 0xAD; ++id) {
        packet.registers[id] = proctex.registers[id];
    }
    packet.proctex_luts = proctex.proctex_luts;
    const WexorPicaFragmentUniformState record = BuildWexorPicaFragmentUniformState(packet);
    EXPECT_EQ(record.lighting_uniforms, BuildWexorPicaFragmentLightingUniformState(packet));
    // Literal values here and below back up the builder comparisons, which would also pass if both
    // sides were equally empty.
    EXPECT_EQ(record.lighting_uniforms.diffuse[1][0], 10 / 255.0f);
    EXPECT_EQ(record.lighting_program,
              Frelk::Wexor::BuildPicaLightingProgram(Frelk::Wexor::DecodePicaFragmentLighting(packet.registers)));
    EXPECT_EQ(record.lighting_program.control[0], 2u);
    const WexorPicaProcTexProgram program = BuildWexorPicaProcTexProgram(packet);
    EXPECT_EQ(std::memcmp(&record.proctex_program, &program, sizeof(program)), 0);
    EXPECT_EQ(record.proctex_program.lut[0], packet.proctex_luts->noise[0]);
}

// The record of a packet whose fog and procedural tables the thread's kept inputs may vouch for by their
// identities, against the record built on a thread of its own, which has nothing kept: equal, however the
// packet came to hold its tables, and again once its tables' identities are kept.
TEST(PicaFragmentUniformState, SharedTablesCompareByIdentityAsByTheirBytes) {
    ProcTexSettings settings;
    settings.width = 64;
    for (const bool filled : {true, false}) {
        for (const bool proctex : {false, true}) {
            for (const PicaSharedBlockEdit& edit : PicaSharedBlockEdits()) {
                SCOPED_TRACE(edit.name + (proctex ? ", unit on" : ", unit off") + (filled ? "" : ", empty blocks"));
                WexorPicaDrawPacket original = ProcTexPacket(settings, RandomProcTexTables(7));
                if (filled) {
                    FillPicaSharedBlocks(original);
                }
                if (!proctex) {
                    // Clears only the enable bit; the packet still carries its tables, so the
                    // edits also run with the unit off.
                    original.registers[0x80] &= ~(1u << 10);
                }
                // Twice, so that the thread keeps the record too.
                BuildWexorPicaFragmentUniformState(original);
                BuildWexorPicaFragmentUniformState(original);
                // A sole edit gets the packet moved into the probe, leaving no copy in the
                // original; otherwise the original stays alive beside the probe. After the move
                // the original must not be read, hence the check on edit.sole further down.
                WexorPicaDrawPacket probe = edit.sole ? std::move(original) : original;
                edit.edit(probe);
                WexorPicaFragmentUniformState plain{};
                // The join must come before plain is read, since the thread writes it by
                // reference.
                std::thread([&] { plain = BuildWexorPicaFragmentUniformState(probe); }).join();
                // Has to run on the test's own thread, which still keeps the inputs of the
                // unedited packet.
                const WexorPicaFragmentUniformState record = BuildWexorPicaFragmentUniformState(probe);
                EXPECT_EQ(std::memcmp(&record, &plain, sizeof(plain)), 0);
                if (!edit.sole) {
                    // Straight back to the original: the thread holds the changed packet's tables and their
                    // identities, not the original's.
                    WexorPicaFragmentUniformState first{};
                    std::thread([&] { first = BuildWexorPicaFragmentUniformState(original); }).join();
                    const WexorPicaFragmentUniformState again = BuildWexorPicaFragmentUniformState(original);
                    EXPECT_EQ(std::memcmp(&again, &first, sizeof(first)), 0);
                }
                // The changed packet twice more: kept by its bytes, then by its identities.
                for (int round = 0; round < 2; ++round) {
                    const WexorPicaFragmentUniformState kept = BuildWexorPicaFragmentUniformState(probe);
                    EXPECT_EQ(std::memcmp(&kept, &plain, sizeof(plain)), 0) << round;
                }
            }
        }
    }
}

}  // namespace
