// Decoding the fragment-lighting registers: number formats, the enable rule, every field, the per-thread
// decode cache, which states read lookup tables, and the structural key. Also run under ThreadSanitizer
// (tsan preset) for the per-thread cache.
#include "runtime/pica/lighting/PicaFragmentLightingState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "tests/pica/lighting/LightingRegisters.h"

namespace {

using namespace Frelk::Wexor;
using wexor::test::LightingRegisters;
using wexor::test::PicaRegisterStateBuilder;
using Sampler = PicaLightingLutSampler;

// The packet stays in a named local so that its registers are alive for the whole decode; the
// state is returned by value.
PicaFragmentLightingState Decode(const PicaRegisterStateBuilder& builder) {
    const auto packet = builder.Packet();
    return DecodePicaFragmentLighting(packet.registers);
}

// Writes raw bit patterns at the edges of the three number formats and compares the decoded floats
// exactly. The expected values are exact in float or are the same division by 2047, so no
// tolerance is needed.
TEST(PicaFragmentLightingDecode, NumberFormatsDecodeAsTheHardwareReadsThem) {
    PicaRegisterStateBuilder builder;
    LightingRegisters(builder)
        .PositionBits(0, 0x3C00, 0xBC00, 0x7C00)  // 1, -1, infinity
        .PositionBits(1, 0x0001, 0x83FF, 0x7E00)  // smallest subnormal, negative largest subnormal, NaN
        .PositionBits(2, 0x7BFF, 0x0400, 0x8000)  // largest finite, smallest normal, negative zero
        .AttenuationBits(0, 0x3F000, 0x00001)     // 1, smallest subnormal
        .AttenuationBits(1, 0x80FFF, 0x7F000)     // negative largest subnormal, infinity
        .AttenuationBits(2, 0xFFF40400, 0x00001)  // 2.5: bits above 19 are not part of the field
        .SpotBits(0, 0x1000, 0x0FFF, 0x1FFF)      // -4096, 4095, -1 over 2047
        .SpotBits(1, 0x0000, 0x07FF, 0x0001);
    const PicaFragmentLightingState state = Decode(builder);
    const PicaFragmentLight* lights = state.lights.data();
    const float infinity = std::numeric_limits<float>::infinity();

    EXPECT_EQ(lights[0].position[0], 1.0f);
    EXPECT_EQ(lights[0].position[1], -1.0f);
    EXPECT_EQ(lights[0].position[2], infinity);
    // A binary16 subnormal is its fraction times 2^-24: 0x0001 gives 1 x 2^-24, and 0x83FF gives
    // 1023 x 2^-24 with the sign bit set. A decoder that flushed subnormals to zero would fail
    // here.
    EXPECT_EQ(lights[1].position[0], 0x1p-24f);
    EXPECT_EQ(lights[1].position[1], -1023.0f * 0x1p-24f);
    // NaN compares unequal to everything, itself included, so it needs isnan.
    EXPECT_TRUE(std::isnan(lights[1].position[2]));
    EXPECT_EQ(lights[2].position[0], 65504.0f);
    EXPECT_EQ(lights[2].position[1], 0x1p-14f);
    // Negative zero equals positive zero in a comparison, so the sign has to be checked apart.
    EXPECT_TRUE(lights[2].position[2] == 0.0f && std::signbit(lights[2].position[2]));

    EXPECT_EQ(lights[0].attenuation_bias, 1.0f);
    // The 20-bit format has a sign, seven exponent bits and twelve fraction bits, with an exponent
    // bias of 63. Its smallest subnormal is therefore 2^-62 x 2^-12 = 2^-74.
    EXPECT_EQ(lights[0].attenuation_scale, 0x1p-74f);
    EXPECT_EQ(lights[1].attenuation_bias, -4095.0f * 0x1p-74f);
    EXPECT_EQ(lights[1].attenuation_scale, infinity);
    // Of 0xFFF40400 only 0x40400 counts: exponent 0x40 gives 2^1 and fraction 0x400 gives 1.25,
    // together 2.5.
    EXPECT_EQ(lights[2].attenuation_bias, 2.5f);
    EXPECT_EQ(lights[2].attenuation_scale, 0x1p-74f);

    // The divisor is 2047 although the field reaches from -4096 to 4095, so components can go to
    // about twice unit length. The decoder must neither clamp nor normalise them.
    EXPECT_EQ(lights[0].spot_direction[0], -4096.0f / 2047.0f);
    EXPECT_EQ(lights[0].spot_direction[1], 4095.0f / 2047.0f);
    EXPECT_EQ(lights[0].spot_direction[2], -1.0f / 2047.0f);
    EXPECT_EQ(lights[1].spot_direction[1], 1.0f);
    EXPECT_EQ(lights[1].spot_direction[2], 1.0f / 2047.0f);
}

TEST(PicaFragmentLightingDecode, ScaleCodesAndColours) {
    // Indexed by scale code. Codes 4 and 5 decode as 1, and codes 6 and 7 are a quarter and a
    // half.
    const float scales[8] = {1.0f, 2.0f, 4.0f, 8.0f, 1.0f, 1.0f, 0.25f, 0.5f};
    // The codes are rotated over the inputs, so in eight rounds each input meets each code while
    // neighbouring inputs hold different ones. In round 7 input 2 gets code (7 + 2) % 8 = 1 and
    // must decode to scale 2.
    for (unsigned code = 0; code < 8; ++code) {
        PicaRegisterStateBuilder builder;
        LightingRegisters registers(builder);
        for (int k = 0; k < kPicaLightingLutSamplerCount; ++k)
            registers.Input(static_cast<Sampler>(k), 0, true, (code + k) % 8);
        const PicaFragmentLightingState state = Decode(builder);
        for (int k = 0; k < kPicaLightingLutSamplerCount; ++k)
            EXPECT_EQ(state.luts[k].scale, scales[(code + k) % 8]) << "code " << (code + k) % 8;
    }

    PicaRegisterStateBuilder builder;
    LightingRegisters(builder).Diffuse(3, {255, 128, 0}).GlobalAmbient({1, 2, 3});
    // Has to follow Diffuse, which writes the whole word and would clear these bits. They are bits
    // 8 and 9, between blue and green; if blue were read ten bits wide it would no longer be 0.
    builder.SetBits(wexor::test::lighting_reg::kLightDiffuse + 3 * 16, 8, 2, 3);  // bits between channels
    const PicaFragmentLightingState state = Decode(builder);
    EXPECT_EQ(state.lights[3].diffuse, (PicaLightingColor{1.0f, 128.0f / 255.0f, 0.0f}));
    EXPECT_EQ(state.global_ambient, (PicaLightingColor{1.0f / 255.0f, 2.0f / 255.0f, 3.0f / 255.0f}));
}

TEST(PicaFragmentLightingDecode, EnableRuleAndLightCountWithAllLightsDecodedRegardless) {
    struct Case {
        std::uint32_t enable;   // 0x08F
        std::uint32_t disable;  // 0x1C6
        std::uint32_t count;    // 0x1C2
        bool enabled;
        int light_count;
    };
    // The count field holds the count minus one: 7 means eight lights, and the low three bits of
    // 0xF8 are 0, which means one. When lighting is off the decoded count is 0 whatever the
    // register holds. In the last row bit 0 is set in the enable word and clear in the disable
    // word, so lighting is on with 2 + 1 lights.
    const Case cases[] = {
        {1, 1, 7, false, 0},    // the disable register wins
        {1, 0, 7, true, 8},     //
        {1, 2, 0xF8, true, 1},  // only bit 0 of the disable register, bits 0-2 of the count
        {0, 0, 3, false, 0},    //
        {2, 0, 3, false, 0},    // only bit 0 of the enable register
        {0xFFFFFFFF, 0xFFFFFFFE, 2, true, 3},
    };
    for (const Case& c : cases) {
        PicaRegisterStateBuilder builder;
        // Whole words go in by register number because the named writers touch only their own
        // field and could not set the bits that must be ignored.
        builder.Set(0x08F, c.enable).Set(0x1C6, c.disable).Set(0x1C2, c.count);
        LightingRegisters(builder).Specular1(7, {0, 0, 255}).LightConfig(6, 1).Position(5, 0.5f, 0.0f, 0.0f);
        const PicaFragmentLightingState state = Decode(builder);
        EXPECT_EQ(state.enabled, c.enabled) << c.enable << " " << c.disable;
        EXPECT_EQ(state.light_count, c.light_count) << c.enable << " " << c.disable;
        // These hold in the disabled rows too, and for lights past the count: the decoder fills in
        // all eight lights and leaves it to the reader to respect the enable flag and the count.
        EXPECT_EQ(state.lights[7].specular1[2], 1.0f);
        EXPECT_TRUE(state.lights[6].directional);
        EXPECT_EQ(state.lights[5].position[0], 0.5f);
    }
}

// Gives the fields values that mostly differ from their neighbours and from the zero default, so
// that a field read from the wrong bits shows up as a wrong number.
TEST(PicaFragmentLightingDecode, EveryFieldComesFromItsOwnBits) {
    PicaRegisterStateBuilder builder;
    LightingRegisters registers(builder);
    registers.Enable(true)
        .LightCount(3)
        .Configuration(6)
        .FresnelSelector(2)
        .BumpMode(2, 1)
        .ShadowFactor(true, 3)
        .Config0Bit(27, true)  // clamp highlights
        .Config0Bit(30, true)  // renormalisation off
        .Config0Bit(16, true)  // shadow primary
        .Config0Bit(19, true)  // shadow alpha
        .ShadowOff(2, true)
        .SpotOff(5, true)
        .DistanceOff(7, true)
        .Input(Sampler::D0, 5, false, 3)
        .Input(Sampler::RR, 4, true, 7)
        .LightConfig(1, 0b1010);
    // The order is reversed so that no slot holds its own number; decoding the slot index instead
    // of the register content would fail.
    for (unsigned slot = 0; slot < 8; ++slot)
        registers.SlotLight(slot, 7 - slot);
    // Slot 0 already holds 7 in bits 0 to 2. A decoder that read four bits would return 15
    // instead.
    builder.SetBits(0x1D9, 3, 1, 1);  // the bit above slot 0's field is not part of it
    const PicaFragmentLightingState state = Decode(builder);

    EXPECT_EQ(state.light_count, 3);
    EXPECT_EQ(state.light_ids, (std::array<std::uint8_t, 8>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(state.configuration, 6);
    EXPECT_EQ(state.fresnel_selector, 2);
    EXPECT_EQ(state.bump_mode, 2);
    EXPECT_EQ(state.bump_texture_unit, 1);
    EXPECT_TRUE(state.shadow_factor);
    EXPECT_EQ(state.shadow_texture_unit, 3);
    EXPECT_TRUE(state.clamp_highlights);
    // Bit 30 switches renormalisation off, so the decoded flag is the inverse of the register bit.
    EXPECT_FALSE(state.bump_renormalize);
    EXPECT_TRUE(state.shadow_primary);
    EXPECT_FALSE(state.shadow_secondary);
    EXPECT_TRUE(state.shadow_alpha);
    EXPECT_FALSE(state.shadow_invert);
    // The two configuration words are also kept undecoded in the state and must equal the
    // registers bit for bit.
    EXPECT_EQ(state.config0, builder.Value(0x1C3));
    EXPECT_EQ(state.config1, builder.Value(0x1C4));
    // A set register bit means off, so each switch is false for exactly the one light that was
    // disabled above. Using three different lights exposes switches that are read from each
    // other's bits.
    for (unsigned n = 0; n < 8; ++n) {
        EXPECT_EQ(state.lights[n].shadow, n != 2) << n;
        EXPECT_EQ(state.lights[n].spot, n != 5) << n;
        EXPECT_EQ(state.lights[n].distance_attenuation, n != 7) << n;
    }
    // The light configuration 0b1010 has bits 1 and 3 set: two-sided diffuse and geometric factor
    // 1, with the other two clear.
    EXPECT_FALSE(state.lights[1].directional);
    EXPECT_TRUE(state.lights[1].two_sided_diffuse);
    EXPECT_FALSE(state.lights[1].geometric_factor_0);
    EXPECT_TRUE(state.lights[1].geometric_factor_1);
    // Scale code 3 decodes to 8 for D0 and code 7 to a half for RR. Input 3 was never written, and
    // its zero bits mean absolute value on, selector 0 and scale 1.
    EXPECT_EQ(state.luts[0], (PicaFragmentLightingLutInput{false, 5, 8.0f}));
    EXPECT_EQ(state.luts[6], (PicaFragmentLightingLutInput{true, 4, 0.5f}));
    EXPECT_EQ(state.luts[3], (PicaFragmentLightingLutInput{true, 0, 1.0f}));
}

TEST(PicaFragmentLightingDecode, ShortRegisterFileGivesTheDefaultStateWhichAZeroFileMatches) {
    // One word short of the 768 that the decoder needs. The words are all ones, so if any of them
    // were read the result would differ from the default state.
    const std::vector<std::uint32_t> short_file(767, 0xFFFFFFFFu);
    const PicaFragmentLightingState state = DecodePicaFragmentLighting(short_file);
    EXPECT_EQ(state, PicaFragmentLightingState{});
    EXPECT_FALSE(state.enabled);
    // On by default, because the register bit behind it means off; an all-zero file therefore
    // agrees with the default state.
    EXPECT_TRUE(state.bump_renormalize);
    for (const PicaFragmentLightingLutInput& input : state.luts)
        EXPECT_EQ(input, (PicaFragmentLightingLutInput{true, 0, 1.0f}));
    EXPECT_EQ(DecodePicaFragmentLighting({}), PicaFragmentLightingState{});

    const std::vector<std::uint32_t> zero_file(768, 0);
    PicaFragmentLightingState zero = DecodePicaFragmentLighting(zero_file);
    for (PicaFragmentLight& light : zero.lights) {  // a zero configuration word 1 switches them on
        EXPECT_TRUE(light.shadow && light.spot && light.distance_attenuation);
        // The default state has these three off while a zero file decodes them as on. Clearing
        // them after the check leaves the rest of the state to be compared as a whole.
        light.shadow = light.spot = light.distance_attenuation = false;
    }
    EXPECT_EQ(zero, PicaFragmentLightingState{});
}

TEST(PicaFragmentLightingDecode, CacheFollowsEveryKeyedWordAndTheEnableWord) {
    // The same vector is edited in place throughout, so its address and size stay the same while
    // its content changes. A cache that recognised a file by its address would return stale states
    // here.
    std::vector<std::uint32_t> registers(768, 0);
    registers[0x08F] = 1;
    const PicaFragmentLightingState first = DecodePicaFragmentLighting(registers);
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(DecodePicaFragmentLighting(registers), first);  // a hit

    // The enable word lies before the keyed range, which starts at 0x140, so the cache has to
    // follow it separately. A hit on the range alone would still report lighting as enabled.
    registers[0x08F] = 0;
    EXPECT_FALSE(DecodePicaFragmentLighting(registers).enabled);
    registers[0x08F] = 1;
    registers[0x140] = 0xFF;  // first keyed word: light 0 specular 0 blue
    EXPECT_EQ(DecodePicaFragmentLighting(registers).lights[0].specular0[2], 1.0f);
    registers[0x1D9] = 5;  // last keyed word: slot 0's light
    EXPECT_EQ(DecodePicaFragmentLighting(registers).light_ids[0], 5);
    // 0x1BB is 0x140 + 16 x 7 + 0xB, a word inside the keyed range, so the cache is tested between
    // its ends as well as at them.
    registers[0x1BB] = 0x3F000;  // light 7's attenuation scale
    EXPECT_EQ(DecodePicaFragmentLighting(registers).lights[7].attenuation_scale, 1.0f);

    // A second register file in between does not disturb the first.
    std::vector<std::uint32_t> other(768, 0);
    EXPECT_FALSE(DecodePicaFragmentLighting(other).enabled);
    // The earlier edits must all still show after the other file was decoded, whether this call
    // finds a cached state or decodes again.
    const PicaFragmentLightingState again = DecodePicaFragmentLighting(registers);
    EXPECT_TRUE(again.enabled);
    EXPECT_EQ(again.light_ids[0], 5);
    EXPECT_EQ(again.lights[7].attenuation_scale, 1.0f);
}

// Two threads decode different register files over and over and compare each result with a state
// computed beforehand on the main thread. A cache shared without protection would show up as a
// mismatch, or as a race under ThreadSanitizer.
TEST(PicaFragmentLightingDecode, ThreadsDecodingDifferentFilesEachGetTheirOwnState) {
    std::vector<std::vector<std::uint32_t>> files;
    std::vector<PicaFragmentLightingState> expected;
    for (unsigned t = 0; t < 2; ++t) {
        PicaRegisterStateBuilder builder;
        LightingRegisters registers(builder);
        registers.Enable(true).LightCount(t == 0 ? 2 : 8).Configuration(t == 0 ? 1 : 4);
        for (unsigned n = 0; n < 8; ++n)
            registers.Diffuse(n, {t * 100 + n, 7 * n, 255 - n}).Position(n, t == 0 ? 1.0f : -2.0f, 0.5f, n * 0.25f);
        const auto packet = builder.Packet();
        // The words are copied out because the packet lives only for this round of the loop.
        files.emplace_back(packet.registers.begin(), packet.registers.end());
        expected.push_back(DecodePicaFragmentLighting(files.back()));
    }
    // If both files decoded alike, one thread receiving the other's state would go unnoticed.
    ASSERT_NE(expected[0], expected[1]);

    // Both threads may count at once, so the counter is atomic; it is read only after they have
    // been joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it while the thread runs. The
        // rest is captured by reference, which holds because the threads are joined before those
        // variables go out of scope.
        threads.emplace_back([&, t] {
            // A private copy, so that flipping a bit below does not touch memory that the other
            // thread or the main thread uses.
            std::vector<std::uint32_t> own = files[t];
            for (int i = 0; i < 2000; ++i) {
                // Every few rounds a change and its undo, so that both threads keep missing and refilling.
                if (i % 3 == 0) own[0x142] ^= 1u;
                PicaFragmentLightingState state = DecodePicaFragmentLighting(own);
                // In rounds 0, 3, 6 and so on the first decode saw the flipped word and its result
                // is dropped. The word is restored and decoded again, so what gets compared below
                // always belongs to the unchanged file. The two rounds in between decode the file
                // as it stands.
                if (i % 3 == 0) {
                    own[0x142] ^= 1u;
                    state = DecodePicaFragmentLighting(own);
                }
                if (state != expected[t]) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Registers for the lookup-table rule: lighting on, one light in slot 0 (light 3), everything that reads a
// table off; each case switches some of it back on.
PicaRegisterStateBuilder NoTables(unsigned configuration) {
    PicaRegisterStateBuilder builder;
    // Slot 0 selects light 3 rather than light 0, so code that mistakes the slot number for the
    // light number looks at the wrong switches and fails the cases below.
    LightingRegisters(builder).Enable(true).LightCount(1).SlotLight(0, 3).Configuration(configuration).AllTablesOff();
    return builder;
}

// A table counts as read only if lighting is on, its switch is on and the configuration has that
// table; spot and distance tables also need a counted slot that selects the light. The cases
// mostly come in pairs that differ in one of these conditions.
TEST(PicaFragmentLightingDecode, UsesLutsOnlyForTablesTheConfigurationReads) {
    struct Case {
        const char* name;
        PicaRegisterStateBuilder builder;
        bool uses;
    };
    // Starts from the state with no tables on and applies the case's change to it. The writer
    // refers to the local builder and is used only before that builder is returned by value.
    auto with = [](unsigned configuration, auto change) {
        PicaRegisterStateBuilder builder = NoTables(configuration);
        LightingRegisters registers(builder);
        change(registers);
        return builder;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing on", NoTables(0), false});
    cases.push_back({"configuration 1: D0 and D1 on, but it has neither table",
                     with(1, [](LightingRegisters& r) { r.InputOff(Sampler::D0, false).InputOff(Sampler::D1, false); }),
                     false});
    cases.push_back(
        {"configuration 3: D0 on", with(3, [](LightingRegisters& r) { r.InputOff(Sampler::D0, false); }), true});
    cases.push_back(
        {"configuration 1: FR on", with(1, [](LightingRegisters& r) { r.InputOff(Sampler::FR, false); }), true});
    cases.push_back({"configuration 0: RB on, but it has no RB table",
                     with(0, [](LightingRegisters& r) { r.InputOff(Sampler::RB, false); }), false});
    cases.push_back(
        {"configuration 4: RB on", with(4, [](LightingRegisters& r) { r.InputOff(Sampler::RB, false); }), true});
    cases.push_back(
        {"configuration 8: RG on", with(8, [](LightingRegisters& r) { r.InputOff(Sampler::RG, false); }), true});
    cases.push_back({"configuration 2: slot light's spot on, but it has no spotlight tables",
                     with(2, [](LightingRegisters& r) { r.SpotOff(3, false); }), false});
    cases.push_back(
        {"configuration 0: slot light's spot on", with(0, [](LightingRegisters& r) { r.SpotOff(3, false); }), true});
    // Light 2 has its spot table on, but the only counted slot selects light 3, so nothing reads
    // that table.
    cases.push_back({"configuration 0: another light's spot on",
                     with(0, [](LightingRegisters& r) { r.SpotOff(2, false); }), false});
    cases.push_back({"configuration 2: slot light's distance attenuation on",
                     with(2, [](LightingRegisters& r) { r.DistanceOff(3, false); }), true});
    // Slot 1 selects light 5, but the light count is still 1, so only slot 0 is examined. The next
    // case raises the count to 2 and changes nothing else.
    cases.push_back({"distance attenuation on a light past the light count",
                     with(0, [](LightingRegisters& r) { r.SlotLight(1, 5).DistanceOff(5, false); }), false});
    cases.push_back({"the same light counted",
                     with(0, [](LightingRegisters& r) { r.LightCount(2).SlotLight(1, 5).DistanceOff(5, false); }),
                     true});
    cases.push_back({"configuration 3: D0 on but lighting disabled",
                     with(3, [](LightingRegisters& r) { r.InputOff(Sampler::D0, false).Disable(true); }), false});
    for (const Case& c : cases)
        EXPECT_EQ(PicaFragmentLightingUsesLuts(Decode(c.builder)), c.uses) << c.name;
}

// The key must stay the same when only values such as colours and positions change, and must
// change with the bits that select how lighting is computed. Both halves start from an all-zero
// register file.
TEST(PicaFragmentLightingKey, IgnoresValuesAndFollowsEveryKeyedBit) {
    std::vector<std::uint32_t> registers(768, 0);
    const std::uint64_t base = ComputePicaFragmentLightingStructuralKey(registers);

    // Colours, positions, spot directions, attenuation and the global ambient of every light.
    std::vector<std::uint32_t> values = registers;
    // Word 9 of each light's block is left out because it is keyed: it returns below as 0x149 + 16
    // x n. The written pattern depends on both light and word, so equal values cannot cancel out
    // across lights.
    for (unsigned n = 0; n < 8; ++n) {
        for (unsigned word : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xAu, 0xBu})
            values[0x140 + 16 * n + word] = 0x0ABCDEF1u * (n + 1) + word;
    }
    // Sets the eight bits of each colour channel of the global ambient, at bits 0, 10 and 20, and
    // leaves the gap bits clear.
    values[0x1C0] = 0x0FF3FCFFu;
    EXPECT_EQ(ComputePicaFragmentLightingStructuralKey(values), base);

    // Bits outside the keyed fields.
    std::vector<std::uint32_t> unkeyed = registers;
    // Only bit 0 of the enable and disable words and the low three bits of the count are keyed.
    // These masks set everything else in each word, so a key that took in the whole word would
    // change.
    unkeyed[0x08F] = 0xFFFFFFFEu;
    unkeyed[0x1C2] = 0xFFFFFFF8u;
    unkeyed[0x1C6] = 0xFFFFFFFEu;
    unkeyed[0x1C5] = 0x1234u;  // the write cursor
    EXPECT_EQ(ComputePicaFragmentLightingStructuralKey(unkeyed), base);

    // Every byte of the keyed words, and the masked fields, each on its own.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> flips = {{0x08F, 1}, {0x1C2, 1}, {0x1C2, 4}, {0x1C6, 1}};
    std::vector<std::uint16_t> words = {0x1C3, 0x1C4, 0x1D0, 0x1D1, 0x1D2, 0x1D9};
    for (unsigned n = 0; n < 8; ++n)
        words.push_back(static_cast<std::uint16_t>(0x149 + 16 * n));
    for (std::uint16_t word : words) {
        // Flips the top bit of each byte in turn, from 0x80 up to 0x80000000, so a key that
        // dropped any byte of a word would be caught. With 14 words and the four masked flips this
        // makes 60 separate changes.
        for (unsigned byte = 0; byte < 4; ++byte)
            flips.push_back({word, 0x80u << (8 * byte)});
    }
    for (const auto& [word, bits] : flips) {
        // Each flip starts again from the zero file, so an earlier flip cannot hide the failure of
        // a later one.
        std::vector<std::uint32_t> changed = registers;
        changed[word] ^= bits;
        EXPECT_NE(ComputePicaFragmentLightingStructuralKey(changed), base) << std::hex << word << " " << bits;
    }
    // Words are not interchangeable: the same byte in two keyed words gives two keys.
    std::vector<std::uint32_t> first = registers;
    std::vector<std::uint32_t> second = registers;
    // A key that merely added or XORed the words together would give the same result for both
    // files.
    first[0x1D0] = 1;
    second[0x1D1] = 1;
    EXPECT_NE(ComputePicaFragmentLightingStructuralKey(first), ComputePicaFragmentLightingStructuralKey(second));

    // With 767 words the file is too short to be read. The exact value is pinned, so a change to
    // how the key is formed for short files fails here even if the key stays self-consistent.
    EXPECT_EQ(ComputePicaFragmentLightingStructuralKey(std::vector<std::uint32_t>(767, 5)), 0x14650FB0739D0383ull);
}

}  // namespace
