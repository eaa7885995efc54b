// The lighting GLSL: what each mode and state puts into the text, the refusals with their messages, and
// every shape of the text compiled with shaderc and checked by spirv-val inside a shader that declares
// what the fragment shader generator declares.
#include "runtime/pica/lighting/WexorPicaFragmentLightingGlsl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"
#include "tests/pica/lighting/LightingRegisters.h"
#include "tests/pica/lighting/LightingTestShader.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace WexorNativeGame;
using Frelk::Wexor::PicaLightingLutSampler;
using wexor::test::LightingRegisters;
using wexor::test::LightingShaderShape;
using wexor::test::LightingTestShader;
using wexor::test::PicaRegisterStateBuilder;
using Purpose = WexorPicaShaderBuildPurpose;

// The generator pastes these expressions into its text as given, so a test can also pass an empty
// string for no sample, or a plain marker word that it then searches for.
constexpr std::string_view kBump = wexor::test::kInterpolatedBumpSample;
constexpr std::string_view kShadow = wexor::test::kInterpolatedShadowSample;

// One generator call with what it gave back, so a test can check the result, both texts and the
// message together, or keep a whole result to compare with later ones.
struct Generated {
    bool ok = false;
    std::string declarations;
    std::string body;
    std::string error;
};

Generated Generate(const WexorPicaDrawPacket& packet, bool parametric, std::string_view bump = kBump,
                   std::string_view shadow = kShadow, Purpose purpose = Purpose::Draw) {
    Generated out;
    // Both texts start filled, so a test that expects them empty, as with lighting disabled,
    // passes only when the generator has cleared them itself.
    out.declarations = "stale declarations";
    out.body = "stale body";
    out.ok = GenerateWexorPicaFragmentLightingSource(packet, bump, shadow, out.declarations, out.body, &out.error,
                                                     purpose, parametric);
    return out;
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The table inputs stay as the builder starts them, so a draw from these registers does read
// tables: with the tables taken away it is refused. Tests that want no table call AllTablesOff.
PicaRegisterStateBuilder OneLight() {
    PicaRegisterStateBuilder builder;
    LightingRegisters(builder).Enable(true).LightCount(1);
    return builder;
}

TEST(WexorPicaFragmentLightingGlsl, DisabledLightingGivesTwoEmptyTexts) {
    PicaRegisterStateBuilder builder = OneLight();
    LightingRegisters(builder).Disable(true).BumpMode(3, 3);  // nothing is checked either
    for (bool parametric : {false, true}) {
        const Generated out = Generate(builder.Packet(), parametric, "", "");
        EXPECT_TRUE(out.ok);
        EXPECT_TRUE(out.declarations.empty());
        EXPECT_TRUE(out.body.empty());
    }
}

TEST(WexorPicaFragmentLightingGlsl, RefusalsCarryTheirMessages) {
    // The change is a plain function pointer, which a lambda converts to only when it captures
    // nothing, so each case has to carry its values as literals.
    struct Case {
        void (*change)(LightingRegisters&);
        std::string_view bump;
        std::string_view shadow;
        const char* message;
    };
    // A sample that no state asks for may be empty: the second case gives neither sample, yet the
    // bump sample alone is reported, because the shadow factor was not switched on.
    const Case cases[] = {
        {[](LightingRegisters& r) { r.BumpMode(1, 0); }, "", kShadow,
         "PICA fragment-lighting bump texture sample is unavailable"},
        {[](LightingRegisters& r) { r.BumpMode(2, 1); }, "", "",
         "PICA fragment-lighting bump texture sample is unavailable"},
        {[](LightingRegisters& r) { r.ShadowFactor(true, 0); }, kBump, "",
         "PICA fragment-lighting shadow texture sample is unavailable"},
        // The configuration check comes before the samples.
        {[](LightingRegisters& r) { r.BumpMode(1, 0).Configuration(7); }, "", "",
         "PICA fragment-lighting environment configuration is invalid"},
        {[](LightingRegisters& r) { r.BumpMode(3, 0); }, "", "", "PICA fragment-lighting bump mode is invalid"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that the register changes of one case do not pile up on the
        // next and alter which check refuses first.
        PicaRegisterStateBuilder builder = OneLight();
        LightingRegisters registers(builder);
        c.change(registers);
        for (bool parametric : {false, true}) {
            const Generated out = Generate(builder.Packet(), parametric, c.bump, c.shadow);
            EXPECT_FALSE(out.ok) << c.message;
            EXPECT_EQ(out.error, c.message);
            // The error pointer is optional: with null the refusal must still come back as false,
            // with no place to put the message.
            std::string declarations, body;
            EXPECT_FALSE(GenerateWexorPicaFragmentLightingSource(builder.Packet(), c.bump, c.shadow, declarations, body,
                                                                 nullptr, Purpose::Draw, parametric));
        }
    }
    // Tables read by a captured draw must be present; a build from registers alone needs none.
    WexorPicaDrawPacket packet = OneLight().Packet();
    // Dropping the table state leaves the registers as they are, so they still ask for tables. The
    // same packet is then refused for Draw, the default purpose of Generate, and accepted for
    // RegisterOnly.
    packet.lighting_luts.reset();
    EXPECT_EQ(Generate(packet, false).error, "PICA fragment-lighting LUT state is unavailable");
    EXPECT_TRUE(Generate(packet, false, kBump, kShadow, Purpose::RegisterOnly).ok);
}

TEST(WexorPicaFragmentLightingGlsl, SpecialisedTextBakesTheProgramInAsOneConstant) {
    PicaRegisterStateBuilder builder = OneLight();
    // This shows as the fifth vec4 below, vec4(3.0, 0.0, 0.25, 0.0): input 3, its flag false,
    // scale code 6 turned into 0.25, and a last 0.0 because configuration 0 does not read RB.
    LightingRegisters(builder).Input(PicaLightingLutSampler::RB, 3, false, 6);
    const WexorPicaDrawPacket packet = builder.Packet();
    const Generated out = Generate(packet, false, "", "");
    ASSERT_TRUE(out.ok) << out.error;

    // Configuration 0 with every switch on: D0, SP and RR read; each light shadowed, spotted, attenuated.
    const std::string light = "uvec4(0u, 112u, 0u, 0u)";
    // The array in the constant has a fixed length of eight, so the text holds eight light records
    // even though the light count is 1. The loop adds seven copies to the first.
    std::string lights = light;
    for (int k = 1; k < 8; ++k)
        lights += ", " + light;
    // Compared as one exact string, so a change in number format, spacing or element order fails
    // here, and the whole body is printed to show the new text.
    const std::string constant =
        "    const PicaLightingProgram pica_lighting_constant_program = PicaLightingProgram(uvec4(1u, 0u, 0u, 64u), "
        "uvec4[8](" +
        lights +
        "), vec4[7](vec4(0.0, 1.0, 1.0, 1.0), vec4(0.0, 1.0, 1.0, 0.0), vec4(0.0, 1.0, 1.0, 1.0), "
        "vec4(0.0, 1.0, 1.0, 0.0), vec4(3.0, 0.0, 0.25, 0.0), vec4(0.0, 1.0, 1.0, 0.0), vec4(0.0, 1.0, 1.0, 1.0)));\n";
    EXPECT_TRUE(Contains(out.body, constant)) << out.body;
    EXPECT_FALSE(Contains(out.body, "fragment_uniforms.lighting_program"));
    EXPECT_TRUE(Contains(out.declarations, "struct PicaLightingProgram"));
    // The empty samples given above are replaced by constants: vec4(0.0) for the bump sample and
    // vec4(1.0) for the shadow sample.
    EXPECT_TRUE(Contains(out.body, "pica_program_surface(pica_lighting_constant_program, vec4(0.0), vec4(1.0), "));
    // Set 0, binding 13 and the integer sampler type are a contract with whoever binds the table
    // texture, so they are checked to the letter.
    EXPECT_TRUE(Contains(out.declarations, "layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;"));

    // Byte-identical for equal inputs, from another packet too.
    const Generated again = Generate(builder.Packet(), false, "", "");
    EXPECT_EQ(again.declarations, out.declarations);
    EXPECT_EQ(again.body, out.body);
}

TEST(WexorPicaFragmentLightingGlsl, ParametricTextReadsTheProgramUniformAndLeavesTheStructToTheCaller) {
    PicaRegisterStateBuilder builder = OneLight();
    LightingRegisters(builder).AllTablesOff();
    // The markers are declared nowhere, which does no harm because this text is searched and not
    // compiled. They must turn up unchanged as the call's arguments.
    const Generated out = Generate(builder.Packet(), true, "bump_here", "shadow_here");
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_FALSE(Contains(out.body, "pica_lighting_constant_program"));
    // The program is a member of fragment_uniforms here, so the caller has to declare its struct
    // for that block. A second declaration in this text would be a redefinition in GLSL.
    EXPECT_FALSE(Contains(out.declarations, "struct PicaLightingProgram"));
    EXPECT_TRUE(
        Contains(out.body, "pica_program_surface(fragment_uniforms.lighting_program, bump_here, shadow_here, "));
    // No table is read: no sampler, and the lookups answer 1.0.
    EXPECT_FALSE(Contains(out.declarations, "pica_lighting_lut;"));
    EXPECT_FALSE(Contains(out.declarations, "binding=13"));
    EXPECT_TRUE(Contains(out.declarations,
                         "float pica_lighting_lut_unsigned(int table_index, float position) {\n"
                         "    return 1.0;\n}"));
    EXPECT_TRUE(Contains(out.declarations,
                         "float pica_lighting_lut_signed(int table_index, float position) {\n"
                         "    return 1.0;\n}"));
}

// The registers of one shape: eight lights, every lookup input on (or every table off), shadow alpha with
// the shadow factor, Fresnel to both alphas.
WexorPicaDrawPacket Shape(unsigned configuration, unsigned bump_mode, bool shadow, bool tables) {
    PicaRegisterStateBuilder builder;
    LightingRegisters registers(builder);
    registers.Enable(true).LightCount(8).Configuration(configuration).BumpMode(bump_mode, 1);
    registers.ShadowFactor(shadow, 2).FresnelSelector(3).Config0Bit(19, shadow);
    // Seven tables share the inputs 0 to 5, so the last one repeats input 5. The flag alternates
    // and the scale code runs from 0 to 6, which varies the settings within one shape.
    for (unsigned k = 0; k < 7; ++k)
        registers.Input(static_cast<PicaLightingLutSampler>(k), k == 6 ? 5 : k, k % 2 == 0, k);
    // Applied after the input settings, so that it has the last word on whether a table is read.
    if (!tables) registers.AllTablesOff();
    return builder.Packet();
}

// The flag must match the form the text was generated in: a specialised text brings its own
// struct, while a parametric one relies on the surrounding shader for it.
bool Compiles(const Generated& out, bool parametric, const std::string& name) {
    return wexor::test::vulkan::CompilesToValidSpirv(
        LightingTestShader(out.declarations, out.body, parametric, LightingShaderShape::Interpolated),
        wexor::test::vulkan::ShaderStage::Fragment, name);
}

// Specialised text of every shape of one configuration: bump modes x shadow factor x table use.
class WexorPicaFragmentLightingGlslConfiguration : public ::testing::TestWithParam<unsigned> {};

TEST_P(WexorPicaFragmentLightingGlslConfiguration, SpecialisedShapesCompileAndValidate) {
    const unsigned configuration = GetParam();
    // Mode 3 is left out because the generator refuses it as invalid.
    for (unsigned bump_mode = 0; bump_mode < 3; ++bump_mode) {
        for (bool shadow : {false, true}) {
            for (bool tables : {false, true}) {
                const WexorPicaDrawPacket packet = Shape(configuration, bump_mode, shadow, tables);
                // Asserted first, because the sampler check below means something only if the
                // registers really give the table use that this loop step stands for.
                ASSERT_EQ(WexorPicaFragmentLightingUsesLuts(packet), tables);
                // A sample is passed just where the shape needs one, so success also shows that
                // the generator does not ask for the others.
                const Generated out = Generate(packet, false, bump_mode != 0 ? kBump : "", shadow ? kShadow : "");
                ASSERT_TRUE(out.ok) << out.error;
                EXPECT_EQ(Contains(out.declarations, "usampler2D pica_lighting_lut"), tables);
                // The name spells out the shape: configuration 4 with bump mode 1, shadow and
                // tables gives lighting_c4_b1_s_t.frag.
                EXPECT_TRUE(Compiles(out, false,
                                     "lighting_c" + std::to_string(configuration) + "_b" + std::to_string(bump_mode) +
                                         (shadow ? "_s" : "") + (tables ? "_t" : "") + ".frag"));
            }
        }
    }
}

// These are the configurations the check accepts; 7 is refused, as are 9 and 15 in the tests of
// the check itself.
INSTANTIATE_TEST_SUITE_P(Configurations, WexorPicaFragmentLightingGlslConfiguration,
                         ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u));

// One parametric shader serves every state of a table use: over all shapes the text takes two forms.
TEST(WexorPicaFragmentLightingGlsl, ParametricTextDependsOnlyOnTableUseAndCompiles) {
    // One text serves all bump modes, so the choice moves into the expression and is made at run
    // time. Bits 4 and 5 hold the mode: mode 2 is stored as 32, and (32 >> 4) & 3 gives 2.
    const std::string bump =
        "(((fragment_uniforms.lighting_program.control.w >> 4u) & 3u) != 0u ? " + std::string(kBump) + " : vec4(0.0))";
    const std::string shadow_sample =
        "((fragment_uniforms.lighting_program.control.w & 128u) != 0u ? " + std::string(kShadow) + " : vec4(1.0))";
    // Indexed by the table flag: entry 0 is the form without tables, entry 1 the form with them.
    std::optional<Generated> forms[2];
    for (unsigned configuration : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u}) {
        for (unsigned bump_mode = 0; bump_mode < 3; ++bump_mode) {
            for (bool shadow : {false, true}) {
                for (bool tables : {false, true}) {
                    const Generated out =
                        Generate(Shape(configuration, bump_mode, shadow, tables), true, bump, shadow_sample);
                    ASSERT_TRUE(out.ok) << out.error;
                    std::optional<Generated>& form = forms[tables];
                    // The first shape of a form becomes the reference. With 8 configurations, 3
                    // bump modes and 2 shadow states, 48 shapes must agree on each form.
                    if (!form) form = out;
                    EXPECT_EQ(out.declarations, form->declarations) << configuration << " " << bump_mode;
                    EXPECT_EQ(out.body, form->body) << configuration << " " << bump_mode;
                }
            }
        }
    }
    EXPECT_NE(forms[0]->declarations, forms[1]->declarations);
    // Compiling each form once is enough, since the loop has shown that the other shapes give the
    // same text.
    EXPECT_TRUE(Compiles(*forms[0], true, "lighting_parametric.frag"));
    EXPECT_TRUE(Compiles(*forms[1], true, "lighting_parametric_tables.frag"));
}

}  // namespace
