// The procedural texture on the CPU side: the raw program, the combiner question, the refusals with their
// message, and the specialised sampler's text (numbers, shifts, clamps, levels, coordinate sources);
// every generated text and the parametric library compiled through shaderc and spirv-val.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/proctex/WexorPicaProcTex.h"
#include "tests/pica/proctex/ProcTexFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// Baseline for the sampler tests, which then change only the fields they are about. The width has
// to be non-zero because an enabled unit with width 0 is refused, and the fields left alone keep
// the fixture's defaults, which the refusal messages below show as 0 for clamp, combiner, shift
// and filter.
ProcTexSettings ValidSettings() {
    ProcTexSettings settings;
    settings.width = 128;
    settings.lod_max = 7;
    return settings;
}

// Generates the specialised text for settings that must be accepted. A refusal is recorded as a
// test failure with the generator's message, but the function still returns, since an ASSERT
// cannot be used in a function that returns a value; the caller's own checks then run on whatever
// text is left.
std::string Sampler(const ProcTexSettings& settings, const WexorPicaProcTexLutState& tables = {}) {
    std::string text;
    std::string error;
    EXPECT_TRUE(GenerateWexorPicaProceduralTextureSampler(ProcTexPacket(settings, tables), text, &error)) << error;
    return text;
}

// The whole line of `text` that contains `needle`, without its newline; empty when there is none.
std::string LineWith(const std::string& text, const std::string& needle) {
    // Finds the first occurrence only, so a needle has to be specific enough not to match an
    // earlier line.
    const std::size_t at = text.find(needle);
    if (at == std::string::npos) return {};
    // When the match is on the first line, rfind gives npos and adding 1 wraps to 0, the start of
    // the text. A last line without a newline works too: the oversized count is cut by substr at
    // the end of the string.
    const std::size_t begin = text.rfind('\n', at) + 1;
    return text.substr(begin, text.find('\n', at) - begin);
}

// Fixes the flat layout that the program hands on. Register 0x080 goes to slot 0, 0x0A8 to 0x0AD
// go to slots 1 to 6, and slot 7 stays zero. The tables follow each other as noise at 0, colour
// map at 128, alpha map at 256, colour at 384 and colour difference at 640.
TEST(PicaProcTexProgram, CopiesTheRegistersAndTheTablesInOrder) {
    ProcTexSettings settings = ValidSettings();
    settings.noise_u = 0x11112222;
    settings.noise_v = 0x33334444;
    settings.noise_frequency = 0x55556666;
    settings.offsets = {1, 2, 3, 4};
    WexorPicaProcTexLutState tables;
    // Each marker sits at a place that exposes a wrong base or length: colour map entry 127 must
    // land at 128 + 127 = 255, alpha map entry 5 at 256 + 5 = 261, and colour entry 255 at 384 +
    // 255 = 639, directly before the first difference entry at 640.
    tables.noise[0] = 0xA0;
    tables.color_map[127] = 0xA1;
    tables.alpha_map[5] = 0xA2;
    tables.color[255] = 0xA3;
    tables.color_difference[0] = 0xA4;
    WexorPicaDrawPacket packet = ProcTexPacket(settings, tables);
    packet.registers[0x0AE] = 0xDEAD;  // past the unit's registers: not copied

    const WexorPicaProcTexProgram program = BuildWexorPicaProcTexProgram(packet);
    EXPECT_EQ(program.registers[0], packet.registers[0x080]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(program.registers[1 + i], packet.registers[0x0A8 + i]) << i;
    // Slot 3 is register 0x0AA, which carries noise_v. Checking a literal here ties the slot to
    // the setting, whereas the loop above only compares the packet with its copy.
    EXPECT_EQ(program.registers[3], 0x33334444u);
    EXPECT_EQ(program.registers[7], 0u);
    EXPECT_EQ(program.lut[0], 0xA0u);
    EXPECT_EQ(program.lut[255], 0xA1u);
    EXPECT_EQ(program.lut[261], 0xA2u);
    EXPECT_EQ(program.lut[639], 0xA3u);
    EXPECT_EQ(program.lut[640], 0xA4u);
}

// A disabled unit is a valid configuration with nothing to sample: its registers are still copied,
// its tables are replaced by zeros, and the generator succeeds with empty text. The clamp and the
// zero width would each be refused on an enabled unit, so success here shows that the enable is
// tested before the fields.
TEST(PicaProcTexProgram, DisabledUnitKeepsItsRegistersButHoldsZeroTablesAndNoSamplerText) {
    ProcTexSettings settings = ValidSettings();
    settings.enabled = false;
    settings.u_clamp = 7;  // refused if the unit were enabled
    settings.width = 0;
    settings.noise_u = 0x1234;
    const WexorPicaDrawPacket packet = ProcTexPacket(settings, RandomProcTexTables(3));

    const WexorPicaProcTexProgram program = BuildWexorPicaProcTexProgram(packet);
    EXPECT_EQ(program.registers[2], 0x1234u);
    // The low three bits of register 0x0A8 hold the u clamp, so the value 7 survives the copy even
    // though no sampler could be generated from it when enabled.
    EXPECT_EQ(program.registers[1] & 7u, 7u);
    EXPECT_TRUE(std::all_of(program.lut.begin(), program.lut.end(), [](std::uint32_t word) { return word == 0; }));

    EXPECT_TRUE(WexorPicaProceduralTextureConfigurationSupported(packet));
    // Starts non-empty so that the test notices a generator that returns success without clearing
    // the caller's string.
    std::string text = "left over";
    std::string error;
    EXPECT_TRUE(GenerateWexorPicaProceduralTextureSampler(packet, text, &error));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(error.empty());
}

// A draw uses the unit when one of the source selectors in six combiner stage registers equals 6.
// Each register holds six four-bit selectors, at bits 0, 4, 8, 16, 20 and 24, so the loops below
// build 36 positive cases with exactly one selector set. The negative cases place a 6 outside
// those positions or registers, or use other source numbers.
TEST(PicaProcTexCombiners, AnySourceSelectorOfSixReferencesTheUnit) {
    constexpr std::array<std::uint16_t, 6> kStages = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
    struct Case {
        std::uint16_t id;
        std::uint32_t value;
        bool referenced;
    };
    std::vector<Case> cases;
    for (const std::uint16_t stage : kStages) {
        for (const unsigned shift : {0u, 4u, 8u, 16u, 20u, 24u})
            cases.push_back({stage, 6u << shift, true});
    }
    cases.push_back({0x0C0, 0x00F0F0F0, false});  // sources 0 and 15 only
    cases.push_back({0x0C0, 0x00006000, false});  // bits 12-15 hold no selector
    cases.push_back({0x0C1, 0x00666666, false});  // operand modifiers, not sources
    cases.push_back({0x0E0, 0x66666666, false});  // buffer register
    cases.push_back({0x0F8, 0x0E0D0503, false});  // textures 0-2, constant, buffer
    for (const Case& c : cases) {
        WexorPicaDrawPacket packet;
        packet.registers[c.id] = c.value;
        EXPECT_EQ(WexorPicaReferencesProceduralTexture(packet), c.referenced)
            << std::hex << "register 0x" << c.id << " = 0x" << c.value;
    }
    WexorPicaDrawPacket disabled;  // the unit's enable is not looked at
    disabled.registers[0x0D8] = 6u << 20;
    EXPECT_TRUE(WexorPicaReferencesProceduralTexture(disabled));
}

// The support query and the generator must agree on every configuration, so each case asks both.
// The message lists all the checked fields, not just the offending one, with pairs in the order
// u,v for clamp and shift and colour,alpha for combiner.
TEST(PicaProcTexValidation, RefusalsNameEveryFieldAndOnlyTheEnabledUnitIsChecked) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each one edits a
        // fresh copy of the valid settings, so cases cannot affect each other.
        void (*change)(ProcTexSettings&);
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"valid", [](ProcTexSettings&) {}, nullptr},
        {"clamp 4 and filter 5 are the highest accepted",
         [](ProcTexSettings& s) {
             s.u_clamp = s.v_clamp = 4;
             s.filter = 5;
             s.color_combiner = 9;
             s.u_shift = s.v_shift = 2;
         },
         nullptr},
        {"alpha combiner 12 without separate alpha", [](ProcTexSettings& s) { s.alpha_combiner = 12; }, nullptr},
        {"u clamp 5", [](ProcTexSettings& s) { s.u_clamp = 5; }, "clamp=5,0 combiner=0,0 shift=0,0 filter=0 width=128"},
        {"v clamp 7 beside an unused alpha combiner 12",
         [](ProcTexSettings& s) {
             // The v clamp alone causes this refusal. The alpha combiner 12 is accepted while
             // separate alpha is off, yet it still appears in the message because the text reports
             // raw field values.
             s.v_clamp = 7;
             s.alpha_combiner = 12;
         },
         "clamp=0,7 combiner=0,12 shift=0,0 filter=0 width=128"},
        {"colour combiner 10", [](ProcTexSettings& s) { s.color_combiner = 10; },
         "clamp=0,0 combiner=10,0 shift=0,0 filter=0 width=128"},
        {"alpha combiner 15 with separate alpha",
         [](ProcTexSettings& s) {
             s.alpha_combiner = 15;
             s.separate_alpha = true;
         },
         "clamp=0,0 combiner=0,15 shift=0,0 filter=0 width=128"},
        {"u shift 3", [](ProcTexSettings& s) { s.u_shift = 3; }, "clamp=0,0 combiner=0,0 shift=3,0 filter=0 width=128"},
        {"v shift 3", [](ProcTexSettings& s) { s.v_shift = 3; }, "clamp=0,0 combiner=0,0 shift=0,3 filter=0 width=128"},
        {"filter 6", [](ProcTexSettings& s) { s.filter = 6; }, "clamp=0,0 combiner=0,0 shift=0,0 filter=6 width=128"},
        {"width 0", [](ProcTexSettings& s) { s.width = 0; }, "clamp=0,0 combiner=0,0 shift=0,0 filter=0 width=0"},
    };
    for (const Case& c : cases) {
        ProcTexSettings settings = ValidSettings();
        c.change(settings);
        const WexorPicaDrawPacket packet = ProcTexPacket(settings);
        std::string text = "left over";
        std::string error;
        const bool generated = GenerateWexorPicaProceduralTextureSampler(packet, text, &error);
        EXPECT_EQ(WexorPicaProceduralTextureConfigurationSupported(packet), c.message == nullptr) << c.what;
        EXPECT_EQ(generated, c.message == nullptr) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(error, std::string("PICA procedural texture configuration is invalid: ") + c.message) << c.what;
            EXPECT_TRUE(text.empty()) << c.what;
            std::string ignored;
            // The error pointer is optional: a refusal with nullptr must still return false and
            // not write through it.
            EXPECT_FALSE(GenerateWexorPicaProceduralTextureSampler(packet, ignored, nullptr)) << c.what;
        } else {
            EXPECT_FALSE(text.empty()) << c.what;
        }
    }
}

// Checks the conversion from 16-bit floats through three fields at once: the bias, the noise
// frequency and the noise phase. As an ordinary value, 0xC500 has a negative sign, exponent 17 -
// 15 = 2 and mantissa 1 + 256/1024 = 1.25, giving -5. Infinities and NaNs become the largest
// finite float, since the result has to be written as a decimal literal in the shader.
TEST(PicaProcTexSampler, SixteenBitFloatsReadExponentZeroAsNormalAndNonFiniteAsTheLargestFloat) {
    struct Case {
        std::uint16_t raw;
        const char* literal;
    };
    const Case cases[] = {
        {0x0001, "3.054738045e-05"},   // 2^-15 x (1 + 1/1024), not a subnormal
        {0x0000, "0.000000000e+00"},   // zero
        {0x8000, "-0.000000000e+00"},  // negative zero
        {0x3C00, "1.000000000e+00"},   //
        {0xC500, "-5.000000000e+00"},  //
        {0x7BFF, "6.550400000e+04"},   // largest finite
        {0x7C00, "3.402823466e+38"},   // infinity
        {0xFC00, "-3.402823466e+38"},  // negative infinity
        {0x7E00, "3.402823466e+38"},   // NaN
        {0xFE01, "3.402823466e+38"},   // NaN with the sign bit: still positive
    };
    for (const Case& c : cases) {
        ProcTexSettings settings = ValidSettings();
        settings.bias = c.raw;  // split over two registers: high byte in 0x0AC, low byte in 0x0A8
        settings.noise = true;
        // The shift binds tighter than the or, so the low half is the raw value under test, read
        // as the u frequency, and the high half is 0x3C00, which is 1.0 for v.
        settings.noise_frequency = c.raw | 0x3C00u << 16;
        // The phase is the high half of the noise register; the low half, the amplitude, stays
        // zero.
        settings.noise_u = c.raw << 16;
        const std::string text = Sampler(settings);
        EXPECT_EQ(LineWith(text, "const float proctex_bias"),
                  std::string("    const float proctex_bias = ") + c.literal + ";")
            << std::hex << c.raw;
        EXPECT_EQ(LineWith(text, "pica_proctex_noise_f ="),
                  std::string("const vec2 pica_proctex_noise_f = vec2(") + c.literal + ",1.000000000e+00);")
            << std::hex << c.raw;
        EXPECT_EQ(LineWith(text, "pica_proctex_noise_p ="),
                  std::string("const vec2 pica_proctex_noise_p = vec2(") + c.literal + ",0.000000000e+00);")
            << std::hex << c.raw;
    }
}

// The amplitude is the low half of each noise register, read as a signed 16-bit integer and
// divided by 4095, so it can go well beyond 1: -32768 / 4095 is about -8.00195, and 1024 / 4095 is
// about 0.25006.
TEST(PicaProcTexSampler, NoiseAmplitudesAreSignedSixteenBitOver4095) {
    ProcTexSettings settings = ValidSettings();
    settings.noise = true;
    settings.noise_u = 0xFFFF8000;  // -32768; the phase half is NaN
    settings.noise_v = 0x00000400;  // 1024
    const std::string text = Sampler(settings);
    EXPECT_EQ(LineWith(text, "pica_proctex_noise_a ="),
              "const vec2 pica_proctex_noise_a = vec2(-8.001954079e+00,2.500610650e-01);");
    EXPECT_EQ(LineWith(text, "pica_proctex_noise_p ="),
              "const vec2 pica_proctex_noise_p = vec2(3.402823466e+38,0.000000000e+00);");
    // The first mention of any noise name must be the frequency constant, so no generated code
    // refers to the noise constants before they are declared.
    EXPECT_EQ(text.find("pica_proctex_noise"), text.find("pica_proctex_noise_f ="));

    settings.noise = false;
    // With noise off the word must not occur anywhere, neither in constants, nor in helper code,
    // nor in a comment of the generated text.
    EXPECT_EQ(Sampler(settings).find("noise"), std::string::npos);
}

// Checks both the packing of the table words and the position of every table in the text. A value
// entry holds an unsigned 12-bit value in bits 0-11 and a signed 12-bit difference in bits 12-23,
// each divided by 4095. Colour entries hold red in the lowest byte up to alpha in the highest,
// divided by 255.
TEST(PicaProcTexSampler, TableEntriesAreCorrectlyRoundedQuotientsInTableOrder) {
    WexorPicaProcTexLutState tables;
    tables.noise[0] = 0x800000;           // value 0, difference -2048
    tables.noise[1] = 0x7FFFFF;           // value 4095, difference 2047
    tables.color_map[0] = 0x001001;       // value 1, difference 1
    tables.alpha_map[127] = 0xFFFFFA00u;  // bits above 23 are not read; value 2560, difference -1
    tables.color[0] = 0xFF804000;
    // Difference bytes are signed and count double: the lowest byte 0xFF is -1 and gives -2/255,
    // 0x01 gives 2/255, 0x7F gives 254/255, and 0x80 is -128 and gives -256/255, slightly below
    // -1.
    tables.color_difference[255] = 0x807F01FF;
    const std::string text = Sampler(ValidSettings(), tables);

    std::vector<std::string> lines;
    // Splits at newlines and drops them, so a line's index in the vector is its position in the
    // text; a trailing piece without a newline is not collected.
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    ASSERT_GT(lines.size(), 900u);
    EXPECT_EQ(lines[0], "const vec2 pica_proctex_value_lut[384] = vec2[384](");
    EXPECT_EQ(lines[1], "vec2(0.000000000e+00,-5.001221299e-01),");
    EXPECT_EQ(lines[2], "vec2(1.000000000e+00,4.998778999e-01),");
    EXPECT_EQ(lines[3], "vec2(0.000000000e+00,0.000000000e+00),");
    EXPECT_EQ(lines[129], "vec2(2.442002587e-04,2.442002587e-04),");
    EXPECT_EQ(lines[384], "vec2(6.251526475e-01,-2.442002587e-04)");  // the last one: no comma
    EXPECT_EQ(lines[385], ");");
    EXPECT_EQ(lines[386], "const vec4 pica_proctex_color_lut[256] = vec4[256](");
    EXPECT_EQ(lines[387], "vec4(0.000000000e+00,2.509804070e-01,5.019608140e-01,1.000000000e+00),");
    EXPECT_EQ(lines[642], "vec4(0.000000000e+00,0.000000000e+00,0.000000000e+00,0.000000000e+00)");
    EXPECT_EQ(lines[643], ");");
    EXPECT_EQ(lines[644], "const vec4 pica_proctex_color_diff_lut[256] = vec4[256](");
    EXPECT_EQ(lines[900], "vec4(-7.843137719e-03,7.843137719e-03,9.960784912e-01,-1.003921628e+00)");
    EXPECT_EQ(lines[901], ");");
}

TEST(PicaProcTexSampler, ShiftFactorFollowsTheOtherAxisClampAndEachAxisReadsTheOther) {
    struct Case {
        unsigned shift;
        unsigned clamp;
        const char* u_shift_line;
    };
    // Mode 1 shifts the coordinate rows in pairs: int(uv.y) of 0 and 1 gives 0, 2 and 3 gives 1.
    // Mode 2 adds 1 first, which moves the pairs by one row: 0 gives 0, 1 and 2 give 1, 3 and 4
    // give 0. Mode 0 still declares the variable, as zero.
    const Case cases[] = {
        {0, 3, "    float u_shift = 0.0;"},
        {1, 3, "    float u_shift = 1.0 * float((int(uv.y) / 2) % 2);"},
        {1, 1, "    float u_shift = 0.5 * float((int(uv.y) / 2) % 2);"},
        {2, 0, "    float u_shift = 0.5 * float(((int(uv.y) + 1) / 2) % 2);"},
        {2, 3, "    float u_shift = 1.0 * float(((int(uv.y) + 1) / 2) % 2);"},
    };
    for (const Case& c : cases) {
        ProcTexSettings settings = ValidSettings();
        settings.u_shift = c.shift;
        settings.u_clamp = c.clamp;
        settings.v_shift = 1;
        settings.v_clamp = 2;
        const std::string text = Sampler(settings);
        EXPECT_EQ(LineWith(text, "float u_shift"), c.u_shift_line) << c.shift << " " << c.clamp;
        EXPECT_EQ(LineWith(text, "float v_shift"), "    float v_shift = 0.5 * float((int(uv.x) / 2) % 2);");
    }
}

TEST(PicaProcTexSampler, ClampModesWriteOneStatementEachAndHigherModesNone) {
    // Indexed by clamp mode. Mode 3 mirrors: for u = 1.25 the integer part is odd, so the result
    // is 1 - 0.25 = 0.75.
    const char* const statements[] = {
        "    u = (u > 1.0) ? 0.0 : u;",
        "    u = min(u, 1.0);",
        "    u = fract(u);",
        "    u = (int(u) % 2 == 0) ? fract(u) : 1.0 - fract(u);",
        "    u = (u > 0.5) ? 1.0 : 0.0;",
    };
    for (unsigned mode = 0; mode < 5; ++mode) {
        ProcTexSettings settings = ValidSettings();
        settings.u_clamp = mode;
        // The v axis runs through the modes in reverse, so a generator that used one axis's mode
        // for both would fail in every round except mode 2.
        settings.v_clamp = 4 - mode;
        const std::string text = Sampler(settings);
        EXPECT_NE(text.find(std::string(statements[mode]) + "\n"), std::string::npos) << mode;
        std::string v_statement = statements[4 - mode];
        // Replacing every letter u is enough because it occurs in these statements only as the
        // variable name.
        std::replace(v_statement.begin(), v_statement.end(), 'u', 'v');
        EXPECT_NE(text.find(v_statement + "\n"), std::string::npos) << mode;
    }
}

// The first four level offsets come from the settings and the last four are fixed. The width is
// halved per level by a shift, so 200 becomes 25 at level 3. The filter decides how the level is
// picked and whether the difference table is used.
TEST(PicaProcTexSampler, LevelsUseTheirOffsetsAndTheWidthShiftedByTheLevel) {
    ProcTexSettings settings = ValidSettings();
    settings.offsets = {16, 32, 64, 128};
    settings.width = 200;
    settings.filter = 3;
    const std::string linear = Sampler(settings);
    EXPECT_EQ(LineWith(linear, "const int offsets"),
              "    const int offsets[8] = int[8](16, 32, 64, 128, 240, 248, 252, 254);");
    EXPECT_EQ(LineWith(linear, "int width"), "    int width = 200 >> level;");
    // The mask wraps the index within the 256 colours: coordinate 230 at level 1 gives 230 + 32 =
    // 262, which reads entry 6.
    EXPECT_NE(linear.find("    int index = (int(lut_coord) + offsets[level]) & 255;\n"), std::string::npos);
    EXPECT_NE(linear.find("pica_sample_proctex_color(lut_coord, int(round(lod)));"), std::string::npos);

    settings.filter = 4;
    const std::string nearest = Sampler(settings);
    // The nearest path rounds after adding the offset and masks last, so 15.6 at level 4 gives
    // 255.6, rounds to 256 and wraps to entry 0.
    EXPECT_NE(nearest.find("    return pica_proctex_color_lut[int(round(lut_coord + float(offsets[level]))) & 255];\n"),
              std::string::npos);
    // The index is part of the needle so that only a lookup counts; a declaration of the table
    // would read [256] and not match.
    EXPECT_EQ(nearest.find("color_diff_lut[index]"), std::string::npos);
    // Filter 4 has to deal with a fractional level of detail, unlike filter 3, which rounds it to
    // one level.
    EXPECT_NE(nearest.find("    if (fract(lod) != 0.0) {\n"), std::string::npos);

    // Filter 0 passes level 0 as a constant, so the level of detail does not select the colours.
    settings.filter = 0;
    EXPECT_NE(Sampler(settings).find("vec4 final_color = pica_sample_proctex_color(lut_coord, 0);"), std::string::npos);
}

// The upper bound is capped at 7, the last index of the eight-entry offset array, so a maximum of
// 15 is written as 7. The minimum is applied first and the maximum last: with bounds 6 and 3, a
// level of 0 is raised to 6 and then cut to 3, so the maximum wins. Source 3 reads the same
// coordinates as source 0.
TEST(PicaProcTexSampler, LevelOfDetailBoundsAndCoordinateSources) {
    struct Case {
        unsigned lod_min;
        unsigned lod_max;
        unsigned source;
        const char* bounds;
        const char* texcoord;
    };
    const Case cases[] = {
        {0, 7, 0, "lod = min(max(lod, 0.000000000e+00), 7.000000000e+00);", "abs(pica_texcoord0)"},
        {2, 15, 1, "lod = min(max(lod, 2.000000000e+00), 7.000000000e+00);", "abs(pica_texcoord1)"},
        {6, 3, 2, "lod = min(max(lod, 6.000000000e+00), 3.000000000e+00);", "abs(pica_texcoord2)"},
        {1, 5, 3, "lod = min(max(lod, 1.000000000e+00), 5.000000000e+00);", "abs(pica_texcoord0)"},
    };
    for (const Case& c : cases) {
        ProcTexSettings settings = ValidSettings();
        settings.lod_min = c.lod_min;
        settings.lod_max = c.lod_max;
        settings.coordinate_source = c.source;
        // Differs from the baseline 128, so the 64 expected in the log2 expression can only come
        // from this setting.
        settings.width = 64;
        const std::string text = Sampler(settings);
        EXPECT_EQ(LineWith(text, "lod = min"), std::string("    ") + c.bounds);
        EXPECT_EQ(LineWith(text, "vec2 uv ="), std::string("    vec2 uv = ") + c.texcoord + ";");
        EXPECT_NE(text.find("log2(abs(float(64) * proctex_bias) * (duv.x + duv.y))"), std::string::npos);
    }
}

// Runs the ten combiners for colour while alpha takes them in reverse, so the two expressions
// always differ: combiner 2 pairs v for colour with min(u, v) for alpha. The first lookup argument
// is the start of the map in the shared value table, 128 for colour and 256 for alpha.
TEST(PicaProcTexSampler, CombinersAndSeparateAlpha) {
    const char* const expressions[] = {"u",
                                       "(u * u)",
                                       "v",
                                       "(v * v)",
                                       "((u + v) * 0.5)",
                                       "((u * u + v * v) * 0.5)",
                                       "min(sqrt(u * u + v * v), 1.0)",
                                       "min(u, v)",
                                       "max(u, v)",
                                       "min(((u + v) * 0.5 + sqrt(u * u + v * v)) * 0.5, 1.0)"};
    for (unsigned combiner = 0; combiner < 10; ++combiner) {
        ProcTexSettings settings = ValidSettings();
        settings.color_combiner = combiner;
        settings.alpha_combiner = 9 - combiner;
        // Only even combiners use separate alpha. In the odd rounds an alpha combiner is set but
        // must leave no trace, and the colour result is returned with its own alpha.
        settings.separate_alpha = combiner % 2 == 0;
        const std::string text = Sampler(settings);
        EXPECT_EQ(LineWith(text, "float lut_coord ="),
                  std::string("    float lut_coord = pica_proctex_lookup_value(128, ") + expressions[combiner] + ");");
        if (settings.separate_alpha) {
            EXPECT_EQ(LineWith(text, "float final_alpha"),
                      std::string("    float final_alpha = pica_proctex_lookup_value(256, ") +
                          expressions[9 - combiner] + ");");
            EXPECT_NE(text.find("    return vec4(final_color.rgb, final_alpha);\n}\n"), std::string::npos);
        } else {
            EXPECT_EQ(text.find("final_alpha"), std::string::npos);
            EXPECT_NE(text.find("    return final_color;\n}\n"), std::string::npos);
        }
    }
}

// The text must depend on nothing but the settings and the tables. Since the table contents are
// written into it as constants, changing only the tables has to change the text as well.
TEST(PicaProcTexSampler, EqualInputsGiveByteIdenticalText) {
    const WexorPicaProcTexLutState tables = RandomProcTexTables(11);
    const ProcTexSettings settings = ProcTexConfigurationSweep()[17];
    EXPECT_EQ(Sampler(settings, tables), Sampler(settings, tables));
    EXPECT_NE(Sampler(settings, tables), Sampler(settings, RandomProcTexTables(12)));
}

// The lavapipe comparison compiles the whole sweep; here the ten configurations that hold every field value.
TEST(PicaProcTexGlsl, SweptSamplersCompileInsideAFragmentShader) {
    const WexorPicaProcTexLutState tables = RandomProcTexTables(5);
    const std::vector<ProcTexSettings> sweep = ProcTexConfigurationSweep();
    for (std::size_t i = 0; i < 10; ++i) {
        // Every swept configuration used here has to be an accepted one, because Sampler reports a
        // refusal as a failure before the compiler sees the shader.
        const std::string shader = ProcTexSpecialisedFragmentShader(Sampler(sweep[i], tables));
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(shader, vulkan::ShaderStage::Fragment,
                                                 "proctex_specialised_" + std::to_string(i) + ".frag"));
    }
}

// The parametric library is one fixed text that reads its configuration from the uniforms, so
// compiling it once per shader stage covers it, whereas the specialised text has to be compiled
// per configuration.
TEST(PicaProcTexGlsl, ParametricLibraryCompilesInFragmentAndComputeShaders) {
    const std::string_view library = WexorPicaProcTexLibraryGlsl();
    // The leading newline puts the #define at the start of a line even when the text before the
    // library does not end with one. The matching #undef keeps the short macro name from replacing
    // identifiers in the shader code that follows.
    EXPECT_EQ(library.front(), '\n');
    EXPECT_EQ(library.find("#define PT fragment_uniforms.proctex_program\n"), 1u);
    EXPECT_NE(library.find("#undef PT\n"), std::string_view::npos);
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(ProcTexParametricFragmentShader(), vulkan::ShaderStage::Fragment,
                                             "proctex_parametric.frag"));
    EXPECT_TRUE(
        vulkan::CompilesToValidSpirv(ProcTexComputeShader(), vulkan::ShaderStage::Compute, "proctex_parametric.comp"));
}

}  // namespace
}  // namespace wexor::test
