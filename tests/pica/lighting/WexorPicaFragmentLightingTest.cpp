// The packet forms of the lighting decode: the configuration check with its messages and order, the
// purpose and table rules, the layout record and the per-draw uniforms.
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/pica/lighting/PicaFragmentLightingState.h"
#include "tests/pica/lighting/LightingRegisters.h"

namespace {

using namespace WexorNativeGame;
using Frelk::Wexor::PicaLightingLutSampler;
using wexor::test::LightingRegisters;
using wexor::test::PicaRegisterStateBuilder;
using Purpose = WexorPicaShaderBuildPurpose;

// Lighting on with one light and nothing that reads a table.
PicaRegisterStateBuilder Lit() {
    // With the tables off, a case can drop the packet's table state without being refused for it.
    // Cases that need a table read switch D0 back on.
    PicaRegisterStateBuilder builder;
    LightingRegisters(builder).Enable(true).LightCount(1).AllTablesOff();
    return builder;
}

TEST(WexorPicaFragmentLighting, ConfigurationCheckRefusesInOrderWithItsMessages) {
    // A case changes the registers first and the finished packet second, because the table state
    // belongs to the packet and not to the registers.
    struct Case {
        const char* name;
        std::function<void(LightingRegisters&)> change;
        Purpose purpose;
        std::function<void(WexorPicaDrawPacket&)> tables;  // changes the packet's lighting tables
        const char* message;                               // nullptr: supported
    };
    const auto keep = [](WexorPicaDrawPacket&) {};
    const auto drop = [](WexorPicaDrawPacket& packet) { packet.lighting_luts.reset(); };
    // The packet holds its table state through a shared pointer, so the state is copied, changed
    // and swapped in, which leaves other holders of the old state unaffected.
    const auto unhashed = [](WexorPicaDrawPacket& packet) {
        auto luts = std::make_shared<WexorPicaLightingLutState>(*packet.lighting_luts);
        luts->content_hash_valid = false;
        packet.lighting_luts = luts;
    };
    // The valid flag stays as it was, so this case shows that a hash of 0 is refused by its value
    // alone.
    const auto zero_hash = [](WexorPicaDrawPacket& packet) {
        auto luts = std::make_shared<WexorPicaLightingLutState>(*packet.lighting_luts);
        luts->content_hash = 0;
        packet.lighting_luts = luts;
    };
    // The argument says whether the input is off, so false switches the D0 table on.
    const auto d0_on = [](LightingRegisters& r) { r.InputOff(PicaLightingLutSampler::D0, false); };
    const char* bump_mode = "PICA fragment-lighting bump mode is invalid";
    const char* bump_unit = "PICA fragment-lighting bump texture unit is invalid";
    const char* configuration = "PICA fragment-lighting environment configuration is invalid";
    const char* tables = "PICA fragment-lighting LUT state is unavailable";
    // Several cases break more than one rule, and the message shows which check comes first: bump
    // mode, then bump unit, then configuration. Disabled lighting skips them all, and unit 3 is
    // refused only while bump mapping is on.
    const Case cases[] = {
        {"disabled, everything wrong", [](LightingRegisters& r) { r.Disable(true).BumpMode(3, 3).Configuration(7); },
         Purpose::Draw, drop, nullptr},
        {"bump mode 3 comes first", [](LightingRegisters& r) { r.BumpMode(3, 3).Configuration(7); }, Purpose::Draw,
         keep, bump_mode},
        {"bump unit 3 with bump mapping", [](LightingRegisters& r) { r.BumpMode(1, 3).Configuration(7); },
         Purpose::Draw, keep, bump_unit},
        {"bump unit 3 without bump mapping", [](LightingRegisters& r) { r.BumpMode(0, 3); }, Purpose::Draw, keep,
         nullptr},
        {"tangent mapping from unit 2", [](LightingRegisters& r) { r.BumpMode(2, 2); }, Purpose::Draw, keep, nullptr},
        {"configuration 7", [](LightingRegisters& r) { r.Configuration(7); }, Purpose::Draw, keep, configuration},
        {"configuration 9", [](LightingRegisters& r) { r.Configuration(9); }, Purpose::RegisterOnly, keep,
         configuration},
        {"configuration 15", [](LightingRegisters& r) { r.Configuration(15); }, Purpose::Draw, keep, configuration},
        {"configuration 8", [](LightingRegisters& r) { r.Configuration(8); }, Purpose::Draw, keep, nullptr},
        {"tables read, none present", d0_on, Purpose::Draw, drop, tables},
        {"tables read, hash not valid", d0_on, Purpose::Draw, unhashed, tables},
        {"tables read, hash zero", d0_on, Purpose::Draw, zero_hash, tables},
        {"tables read, present with their hash", d0_on, Purpose::Draw, keep, nullptr},
        {"tables read, built from registers alone", d0_on, Purpose::RegisterOnly, drop, nullptr},
        {"no table read, none present", [](LightingRegisters&) {}, Purpose::Draw, drop, nullptr},
    };
    for (const Case& c : cases) {
        PicaRegisterStateBuilder builder = Lit();
        LightingRegisters registers(builder);
        c.change(registers);
        WexorPicaDrawPacket packet = builder.Packet();
        c.tables(packet);
        // The marker shows that a supported packet leaves the caller's string alone instead of
        // clearing it.
        std::string error = "untouched";
        EXPECT_EQ(WexorPicaFragmentLightingConfigurationSupported(packet, &error, c.purpose), c.message == nullptr)
            << c.name;
        EXPECT_EQ(error, c.message == nullptr ? "untouched" : c.message) << c.name;
        // The answer must be the same when the caller passes no string for the message.
        EXPECT_EQ(WexorPicaFragmentLightingConfigurationSupported(packet, nullptr, c.purpose), c.message == nullptr)
            << c.name;
    }
}

TEST(WexorPicaFragmentLighting, PacketFormsAnswerFromThePacketsRegisters) {
    PicaRegisterStateBuilder builder = Lit();
    // D0 is the one table switched on, and that alone makes the packet count as reading tables in
    // configuration 3.
    LightingRegisters(builder).Configuration(3).InputOff(PicaLightingLutSampler::D0, false);
    const WexorPicaDrawPacket packet = builder.Packet();
    EXPECT_TRUE(WexorPicaFragmentLightingEnabled(packet));
    EXPECT_TRUE(WexorPicaFragmentLightingUsesLuts(packet));
    // The packet form must add nothing of its own to the key: it equals the key computed from the
    // registers directly.
    EXPECT_EQ(ComputeWexorPicaFragmentLightingStructuralKey(packet),
              Frelk::Wexor::ComputePicaFragmentLightingStructuralKey(packet.registers));

    // A packet with untouched registers reads as lighting off, so it uses no tables and is
    // supported even for a draw.
    const WexorPicaDrawPacket empty;
    EXPECT_FALSE(WexorPicaFragmentLightingEnabled(empty));
    EXPECT_FALSE(WexorPicaFragmentLightingUsesLuts(empty));
    EXPECT_TRUE(WexorPicaFragmentLightingConfigurationSupported(empty, nullptr, Purpose::Draw));
}

TEST(WexorPicaFragmentLighting, LayoutCopiesTheStructureOnlyWhenEnabled) {
    PicaRegisterStateBuilder builder = Lit();
    LightingRegisters registers(builder);
    // Slot and hardware number differ on purpose: slot 1 holds light 6, and the light's own
    // settings are then made under number 6.
    registers.LightCount(4)
        .SlotLight(1, 6)
        .Configuration(5)
        .FresnelSelector(3)
        .BumpMode(1, 2)
        .ShadowFactor(true, 1)
        .Config0Bit(18, true)  // shadow invert
        .LightConfig(6, 0b0101)
        .SpotOff(6, false)
        .Input(PicaLightingLutSampler::FR, 3, false, 6);

    const Frelk::RendererDuomar::PicaFragmentLightingLayout layout =
        BuildWexorPicaFragmentLightingLayout(builder.Packet());
    EXPECT_EQ(layout.version, 1u);
    EXPECT_EQ(layout.light_count, 4);
    // The two arrays are indexed differently: light_ids by slot, lights by hardware number. Slot 1
    // therefore leads to entry 6, whose flags are checked next.
    EXPECT_EQ(layout.light_ids[1], 6);
    EXPECT_EQ(layout.lights[6],
              (Frelk::RendererDuomar::PicaFragmentLightingLayoutLight{true, false, true, false, true, true, false}));
    // FR is table 3. Its input 3, scale code 6 and false flag become 3, 0.25 and false, while
    // table 0, which was not touched, keeps input 0, scale 1.0 and a true flag.
    EXPECT_EQ(layout.luts[3], (Frelk::RendererDuomar::PicaFragmentLightingLayoutLut{3, 0.25f, false}));
    EXPECT_EQ(layout.luts[0], (Frelk::RendererDuomar::PicaFragmentLightingLayoutLut{0, 1.0f, true}));
    EXPECT_EQ(layout.configuration, 5);
    EXPECT_EQ(layout.fresnel_selector, 3);
    EXPECT_EQ(layout.bump_mode, 1);
    EXPECT_EQ(layout.bump_texture_unit, 2);
    EXPECT_EQ(layout.shadow_texture_unit, 1);
    EXPECT_TRUE(layout.shadow_factor);
    EXPECT_TRUE(layout.shadow_invert);
    EXPECT_TRUE(layout.bump_renormalize);

    // The other settings stay in the registers, yet the layout must equal a default one, so
    // disabled draws with different leftovers share a single layout.
    LightingRegisters(builder).Disable(true);
    const auto disabled = BuildWexorPicaFragmentLightingLayout(builder.Packet());
    EXPECT_EQ(disabled, Frelk::RendererDuomar::PicaFragmentLightingLayout{});
    // The comparison above would hold for whatever defaults the type has, so the table defaults
    // are spelled out here: they are not all zero.
    for (const auto& lut : disabled.luts)
        EXPECT_EQ(lut, (Frelk::RendererDuomar::PicaFragmentLightingLayoutLut{0, 1.0f, true}));
}

TEST(WexorPicaFragmentLighting, UniformsHoldEveryLightByHardwareNumberEvenWhenDisabled) {
    // Lighting is not enabled and no light count is set, so the values checked below cannot depend
    // on either.
    PicaRegisterStateBuilder builder;
    LightingRegisters registers(builder);
    // Putting light 5 in slot 0 would show up at once if the arrays followed the slots: entry 0
    // would then hold the values of light 5.
    registers.SlotLight(0, 5).GlobalAmbient({255, 0, 51});
    // Specular 0, specular 1 and diffuse each use a different channel and the value follows the
    // light's number, so a mix-up of colours or lights changes the result.
    for (unsigned n = 0; n < 8; ++n) {
        registers.Specular0(n, {n, 0, 0})
            .Specular1(n, {0, n, 0})
            .Diffuse(n, {0, 0, n})
            .Ambient(n, {n, n, n})
            .Position(n, static_cast<float>(n), -0.5f, 2.0f)
            .SpotBits(n, n, 0x1FFF, 0)
            .Attenuation(n, 0.5f * n, -0.25f);
    }
    const WexorPicaFragmentLightingUniformState uniforms = BuildWexorPicaFragmentLightingUniformState(builder.Packet());
    for (unsigned n = 0; n < 8; ++n) {
        // Colour bytes are divided by 255, so light 5 gives 5/255 in the channel that was set.
        const float c = static_cast<float>(n) / 255.0f;
        EXPECT_EQ(uniforms.specular0[n], (WexorPicaVec4{c, 0, 0, 0})) << n;
        EXPECT_EQ(uniforms.specular1[n], (WexorPicaVec4{0, c, 0, 0})) << n;
        EXPECT_EQ(uniforms.diffuse[n], (WexorPicaVec4{0, 0, c, 0})) << n;
        EXPECT_EQ(uniforms.ambient[n], (WexorPicaVec4{c, c, c, 0})) << n;
        EXPECT_EQ(uniforms.position[n], (WexorPicaVec4{static_cast<float>(n), -0.5f, 2.0f, 0})) << n;
        // The spot direction is signed fixed point in 13 bits: 0x1FFF is -1 in two's complement
        // and becomes -1/2047, and light 7 gets 7/2047 in x.
        EXPECT_EQ(uniforms.spot_direction[n], (WexorPicaVec4{n / 2047.0f, -1.0f / 2047.0f, 0, 0})) << n;
        EXPECT_EQ(uniforms.attenuation[n], (WexorPicaVec4{0.5f * n, -0.25f, 0, 0})) << n;
    }
    // The byte 51 is exactly a fifth of 255, hence 0.2.
    EXPECT_EQ(uniforms.global_ambient, (WexorPicaVec4{1.0f, 0.0f, 0.2f, 0.0f}));

    EXPECT_EQ(BuildWexorPicaFragmentLightingUniformState(builder.Packet()), uniforms);
    // Light 7 had {7, 7, 7}, so red goes up by one and blue down by one. This one change in the
    // last light must make the states unequal.
    LightingRegisters(builder).Ambient(7, {8, 7, 6});
    EXPECT_NE(BuildWexorPicaFragmentLightingUniformState(builder.Packet()), uniforms);
}

}  // namespace
