// Packing a lighting state into the shader program record.
#include "runtime/pica/lighting/PicaLightingProgram.h"

#include <gtest/gtest.h>

#include "tests/pica/lighting/LightingRegisters.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::RendererDuomar::PicaLightingProgram;
using wexor::test::LightingRegisters;
using wexor::test::PicaRegisterStateBuilder;
using Sampler = PicaLightingLutSampler;

// Runs the decode and the packing together, so the expectations below cover both steps.
PicaLightingProgram Program(const PicaRegisterStateBuilder& builder) {
    const auto packet = builder.Packet();
    return BuildPicaLightingProgram(DecodePicaFragmentLighting(packet.registers));
}

TEST(PicaLightingProgram, ControlWordPacksTheConfigurationFields) {
    PicaRegisterStateBuilder builder;
    LightingRegisters(builder)
        .Enable(true)
        .LightCount(5)
        .Configuration(8)
        .FresnelSelector(2)
        .BumpMode(2, 1)
        .ShadowFactor(true, 2)
        .Config0Bit(27, true)   // clamp highlights
        .Config0Bit(17, true)   // shadow secondary
        .Config0Bit(19, true)   // shadow alpha
        .Config0Bit(18, true);  // shadow invert
    const PicaLightingProgram program = Program(builder);
    EXPECT_EQ(program.control[0], 5u);
    EXPECT_EQ(program.control[1], 8u);
    // Shifts bind tighter than the bitwise or: the bump mode adds 32, its unit 512 and the shadow
    // unit 4096. As the two units differ, swapping them would fail here.
    EXPECT_EQ(program.control[2], 2u);
    // clamp 0, secondary 2, alpha 3, bump mode 2 at 4, renormalise 6, factor 7, invert 8, units 1 and 2.
    EXPECT_EQ(program.control[3], 1u | 4u | 8u | 2u << 4 | 64u | 128u | 256u | 1u << 9 | 2u << 11);

    // Writes to the same builder, where the count of 5 was set, yet the packed count must drop to
    // 0. Register bit 30 is now set, and the renormalise bit goes from 1 to 0.
    LightingRegisters(builder).Disable(true).Config0Bit(30, true);
    const PicaLightingProgram disabled = Program(builder);
    EXPECT_EQ(disabled.control[0], 0u);  // no light is counted
    EXPECT_EQ(disabled.control[3] & 64u, 0u);
}

TEST(PicaLightingProgram, SpotBitOnlyWhereTheConfigurationReadsThatLightsTable) {
    for (unsigned configuration : {0u, 2u, 3u, 7u, 8u}) {
        PicaRegisterStateBuilder builder;
        LightingRegisters registers(builder);
        registers.Enable(true).LightCount(1).Configuration(configuration).AllTablesOff();
        // Slot 0 gets light 3 and slot 1 light 4. The switches below are set by light but the
        // records are read by slot, so packing must go through the slot's light number.
        for (unsigned slot = 0; slot < 8; ++slot)
            registers.SlotLight(slot, (slot + 3) % 8);
        registers.SpotOff(3, false).LightConfig(3, 0b1111).DistanceOff(3, false).ShadowOff(4, true);
        const PicaLightingProgram program = Program(builder);
        const bool reads_spot = configuration == 0 || configuration == 8;
        EXPECT_EQ(program.lights[0][0], 3u);
        // Bits 0 to 3 are the light's own configuration, 16 its shadow, 32 its spot table and 64
        // its distance table: 127 for configurations 0 and 8, 95 for the others. The distance bit
        // is expected in configuration 7 too, although that one reads no distance table.
        EXPECT_EQ(program.lights[0][1], 0b1111u | 16u | (reads_spot ? 32u : 0u) | 64u) << configuration;
        // Every slot is filled, past the light count too.
        for (unsigned slot = 1; slot < 8; ++slot) {
            EXPECT_EQ(program.lights[slot][0], (slot + 3) % 8);
            // Light 4, with its shadow off, sits in slot 1, the one slot left without flags.
            const std::uint32_t shadow = (slot + 3) % 8 == 4 ? 0u : 16u;
            EXPECT_EQ(program.lights[slot][1], shadow) << configuration << " slot " << slot;
            EXPECT_EQ(program.lights[slot][2] | program.lights[slot][3], 0u);
        }
    }
}

TEST(PicaLightingProgram, LookupInputsCarrySelectorAbsoluteScaleAndActivity) {
    PicaRegisterStateBuilder builder;
    LightingRegisters registers(builder);
    registers.Enable(true)
        .Configuration(1)  // reads FR and RR, not D0, D1, RB or RG
        .AllTablesOff()
        .InputOff(Sampler::D0, false)
        .InputOff(Sampler::FR, false)
        .InputOff(Sampler::RG, false)
        .Input(Sampler::D0, 2, false, 6)
        .Input(Sampler::SP, 4, true, 3)
        .Input(Sampler::FR, 5, true, 7);
    const PicaLightingProgram program = Program(builder);
    using Lut = std::array<float, 4>;
    // The order is selector, absolute, scale, active. An inactive table clears only the last:
    // selector 2 and scale code 6, which gives 0.25, are still packed.
    EXPECT_EQ(program.luts[0], (Lut{2.0f, 0.0f, 0.25f, 0.0f}));  // on, but configuration 1 has no D0
    EXPECT_EQ(program.luts[1], (Lut{0.0f, 1.0f, 1.0f, 0.0f}));   // off
    // Whether a given light uses the spot table is bit 32 of that light's word, not this flag.
    EXPECT_EQ(program.luts[2], (Lut{4.0f, 1.0f, 8.0f, 1.0f}));   // SP: always active
    EXPECT_EQ(program.luts[3], (Lut{5.0f, 1.0f, 0.5f, 1.0f}));   // FR on and read
    EXPECT_EQ(program.luts[4], (Lut{0.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(program.luts[5], (Lut{0.0f, 1.0f, 1.0f, 0.0f}));  // RG on, but not read
    EXPECT_EQ(program.luts[6], (Lut{0.0f, 1.0f, 1.0f, 0.0f}));  // RR read, but off

    // Configuration 1 already reads RR, so its switch alone decides the activity here.
    LightingRegisters(builder).InputOff(Sampler::RR, false);
    EXPECT_EQ(Program(builder).luts[6][3], 1.0f);
}

}  // namespace
