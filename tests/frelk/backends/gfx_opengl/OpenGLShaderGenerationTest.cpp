// The OpenGL combiner shaders: item and formula texts, the variable tables, and every program of the id-pair
// table generated from the built templates, compiled and linked by glslang.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "frelk/backends/gfx_opengl/OpenGLShaderGeneration.h"
#include "tests/frelk/backends/gfx_opengl/support/CombinerIdPairs.h"
#include "tests/frelk/backends/gfx_opengl/support/GlslangOracle.h"
#include "tests/frelk/backends/gfx_opengl/support/ItemTextRows.h"
#include "tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.h"

namespace {

using namespace wexor::test::combiner;

// The result is sorted and holds no values, so comparing two sets finds missing and surplus names
// whatever order the table keeps them in.
std::set<std::string> Names(const prism::VariableTable& table) {
    std::set<std::string> names;
    for (const auto& entry : table) {
        names.insert(entry.first);
    }
    return names;
}

// Both steps throw instead of falling back: at() for a missing name and std::get for a value of
// another type. A flag stored as a bool or a string therefore fails the test and is not converted.
int IntOf(const prism::VariableTable& table, const std::string& name) {
    return std::get<int>(table.at(name));
}

// The first id carries the combiner codes of both cycles and the second the options and the mode.
// Tests that need a combination the ids would not spell directly fill in CCFeatures by hand.
Frelk::CCFeatures Features(std::uint64_t id0, std::uint64_t id1) {
    Frelk::CCFeatures features;
    Frelk::gfx_cc_get_features(id0, id1, &features);
    return features;
}

// The function under test is handed over as a pointer and each row brings its own expected GLSL,
// so a new case needs only a new row.
TEST(OpenGLShaderTextTest, ItemTexts) {
    for (const ItemTextRow& row : ItemTextRows()) {
        EXPECT_EQ(ItemText(&Frelk::shader_item_to_str, row), row.glsl) << Describe(row);
    }
}

// The comparison is on exact text, so a change of spacing or brackets in the formula output fails
// here even if the GLSL means the same.
TEST(OpenGLShaderTextTest, FormulaTexts) {
    for (const FormulaRow& row : FormulaRows()) {
        EXPECT_EQ(FormulaText(&Frelk::append_formula, row), row.glsl) << row.name;
    }
}

TEST(OpenGLShaderTextTest, FormulaArgumentsOfTheWrongKindFail) {
    std::array<int, 4> short_codes{1, 2, 3, 4};
    prism::Value one = 1;
    prism::Value not_an_array = 3;
    // The shape {1, 4} covers the four ints as one channel of four codes, so index 1 in the first
    // dimension is out of range while index 0 is valid.
    prism::Value too_small = prism::MTDArray<int>{short_codes.data(), {1, 4}};
    EXPECT_THROW(Frelk::append_formula(nullptr, &not_an_array, &one, &one, &one, &one, &one, &one, &one),
                 std::bad_variant_access);
    // A null argument in place of the code array gives the same std::bad_variant_access as a value
    // of the wrong type.
    EXPECT_THROW(Frelk::append_formula(nullptr, nullptr, &one, &one, &one, &one, &one, &one, &one),
                 std::bad_variant_access);
    // Only alpha reads channel 1, which a [1][4] array lacks.
    EXPECT_THROW(Frelk::append_formula(nullptr, &too_small, nullptr, nullptr, nullptr, nullptr, &one, nullptr, nullptr),
                 prism::RuntimeError);
}

TEST(OpenGLShaderTextTest, OnlyTheIntOneIsTrue) {
    // The float 1.0 and the string "1" count as false, and so does the int 2. A template condition
    // read through get_bool thus holds only if the variable table stores the int 1, not just
    // something non-zero.
    const std::vector<std::pair<prism::Value, bool>> rows = {
        {1, true},
        {0, false},
        {2, false},
        {-1, false},
        {1.0f, false},
        {std::string("1"), false},
        {prism::Void{}, false},
    };
    for (const auto& [value, expected] : rows) {
        // The printed index is the variant alternative, which tells the int, float, string and
        // Void rows apart when one fails.
        EXPECT_EQ(Frelk::get_bool(&value), expected) << value.index();
    }
    EXPECT_FALSE(Frelk::get_bool(nullptr));
}

TEST(OpenGLShaderVariablesTest, NameSets) {
    // Default features are enough, because only the names are compared here. The values are
    // checked by the tests that follow.
    Frelk::CCFeatures features;
    const std::set<std::string> fragment = Names(Frelk::OpenGLFragmentVariables(features, {}));
    const std::set<std::string> expected_fragment = {"VERTEX_SHADER",
                                                     "o_c",
                                                     "o_alpha",
                                                     "o_fog",
                                                     "o_texture_edge",
                                                     "o_noise",
                                                     "o_2cyc",
                                                     "o_alpha_threshold",
                                                     "o_invisible",
                                                     "o_grayscale",
                                                     "o_prim_depth",
                                                     "o_textures",
                                                     "o_masks",
                                                     "o_blend",
                                                     "o_clamp",
                                                     "o_inputs",
                                                     "o_do_mix",
                                                     "o_do_single",
                                                     "o_do_multiply",
                                                     "o_color_alpha_same",
                                                     "o_pica_texture_env_clamp",
                                                     "o_pica_texture_env_post_multiply",
                                                     "o_wexor_pica_texture2_mult_add",
                                                     "o_wexor_pica_shadow2d",
                                                     "o_wexor_pica_fog",
                                                     "o_wexor_pica_alpha_test",
                                                     "FILTER_THREE_POINT",
                                                     "FILTER_LINEAR",
                                                     "FILTER_NONE",
                                                     "srgb_mode",
                                                     "SHADER_0",
                                                     "SHADER_INPUT_1",
                                                     "SHADER_INPUT_2",
                                                     "SHADER_INPUT_3",
                                                     "SHADER_INPUT_4",
                                                     "SHADER_INPUT_5",
                                                     "SHADER_INPUT_6",
                                                     "SHADER_INPUT_7",
                                                     "SHADER_TEXEL0",
                                                     "SHADER_TEXEL0A",
                                                     "SHADER_TEXEL1",
                                                     "SHADER_TEXEL1A",
                                                     "SHADER_1",
                                                     "SHADER_COMBINED",
                                                     "SHADER_NOISE",
                                                     "o_three_point_filtering",
                                                     "append_formula",
                                                     "GLSL_VERSION",
                                                     "attr",
                                                     "opengles",
                                                     "core_opengl",
                                                     "texture",
                                                     "vOutColor"};
    // A std::set silently merges duplicates, so a name typed twice above would hide a miscount.
    // The size check catches that before the two sets are compared, and it has to be raised along
    // with the list when a variable is added.
    EXPECT_EQ(expected_fragment.size(), 53u);
    EXPECT_EQ(fragment, expected_fragment);

    const std::set<std::string> vertex = Names(Frelk::OpenGLVertexVariables(features));
    // The stages share only part of their names. The native transform flag, update_floats and
    // "out" belong to the vertex stage alone, while the combiner codes, the filter constants and
    // the alpha-test flag are found only in the fragment table.
    const std::set<std::string> expected_vertex = {"VERTEX_SHADER",
                                                   "o_textures",
                                                   "o_clamp",
                                                   "o_fog",
                                                   "o_grayscale",
                                                   "o_alpha",
                                                   "o_inputs",
                                                   "o_pica_texture_env_clamp",
                                                   "o_pica_texture_env_post_multiply",
                                                   "o_wexor_pica_texture2_mult_add",
                                                   "o_wexor_pica_shadow2d",
                                                   "o_wexor_pica_fog",
                                                   "o_wexor_native_transform",
                                                   "update_floats",
                                                   "GLSL_VERSION",
                                                   "attr",
                                                   "out",
                                                   "opengles"};
    EXPECT_EQ(expected_vertex.size(), 18u);
    EXPECT_EQ(vertex, expected_vertex);
}

TEST(OpenGLShaderVariablesTest, PicaVariablesByMode) {
    // The mode and the two options are the input, and the seven ints are the expected flags in the
    // order in which they are checked below.
    struct Row {
        std::int16_t mode;
        bool fog, threshold;
        int env_clamp, post_multiply, texture2, shadow2d, pica_fog, alpha_test, native_transform;
    };
    // Each mode from -8 to -2 turns on the native transform, and -1, 0 and 3 set none of the
    // flags. Fog and alpha test need both a mode that supports them and their option. Mode -6 with
    // both options on yields alpha test but no fog, and mode -5 yields whichever option is set.
    // Mode -8 ignores both.
    const std::vector<Row> rows = {
        {-8, true, true, 0, 0, 0, 0, 0, 0, 1},   {-7, true, true, 1, 0, 1, 0, 1, 1, 1},
        {-7, false, false, 1, 0, 1, 0, 0, 0, 1}, {-6, true, true, 0, 0, 0, 0, 0, 1, 1},
        {-5, true, false, 0, 0, 0, 0, 1, 0, 1},  {-5, false, true, 0, 0, 0, 0, 0, 1, 1},
        {-4, true, true, 1, 1, 0, 0, 1, 1, 1},   {-3, true, true, 1, 0, 0, 1, 1, 1, 1},
        {-3, false, false, 1, 0, 0, 1, 0, 0, 1}, {-2, true, true, 1, 0, 0, 0, 1, 1, 1},
        {-1, true, true, 0, 0, 0, 0, 0, 0, 0},   {0, true, true, 0, 0, 0, 0, 0, 0, 0},
        {3, true, true, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        Frelk::CCFeatures features;
        // The mode is written straight into the record, so this test covers the step from features
        // to variables without the decoding of ids.
        features.shader_id = row.mode;
        features.opt_fog = row.fog;
        features.opt_alpha_threshold = row.threshold;
        const prism::VariableTable fragment = Frelk::OpenGLFragmentVariables(features, {});
        const prism::VariableTable vertex = Frelk::OpenGLVertexVariables(features);
        const std::string where = "mode " + std::to_string(row.mode) + " fog " + std::to_string(row.fog) +
                                  " threshold " + std::to_string(row.threshold);
        // These five flags exist in both tables and have to agree, because the two stages are
        // linked into one program. The alpha-test and native-transform flags each exist in one
        // table only and are checked after the loop.
        for (const prism::VariableTable* table : {&fragment, &vertex}) {
            EXPECT_EQ(IntOf(*table, "o_pica_texture_env_clamp"), row.env_clamp) << where;
            EXPECT_EQ(IntOf(*table, "o_pica_texture_env_post_multiply"), row.post_multiply) << where;
            EXPECT_EQ(IntOf(*table, "o_wexor_pica_texture2_mult_add"), row.texture2) << where;
            EXPECT_EQ(IntOf(*table, "o_wexor_pica_shadow2d"), row.shadow2d) << where;
            EXPECT_EQ(IntOf(*table, "o_wexor_pica_fog"), row.pica_fog) << where;
        }
        EXPECT_EQ(IntOf(fragment, "o_wexor_pica_alpha_test"), row.alpha_test) << where;
        EXPECT_EQ(IntOf(vertex, "o_wexor_native_transform"), row.native_transform) << where;
    }
}

TEST(OpenGLShaderVariablesTest, BackendOptionsAndFixedValues) {
    Frelk::CCFeatures features;
    // Each row holds the options, the expected srgb_mode and the expected three-point flag. Linear
    // filtering and no filtering both give 0, so the flag only separates three-point filtering
    // from the rest.
    const std::vector<std::tuple<Frelk::OpenGLShaderOptions, int, int>> rows = {
        {{false, Frelk::FILTER_THREE_POINT}, 0, 1},
        {{true, Frelk::FILTER_LINEAR}, 1, 0},
        {{false, Frelk::FILTER_NONE}, 0, 0},
    };
    for (const auto& [options, srgb, three_point] : rows) {
        const prism::VariableTable table = Frelk::OpenGLFragmentVariables(features, options);
        EXPECT_EQ(IntOf(table, "srgb_mode"), srgb);
        EXPECT_EQ(IntOf(table, "o_three_point_filtering"), three_point);
        EXPECT_EQ(std::get<std::string>(table.at("GLSL_VERSION")), "#version 410 core");
        // This constant has to match the combiner code for noise, which the uniform test below
        // passes as 14 in its ids.
        EXPECT_EQ(IntOf(table, "SHADER_NOISE"), 14);
        EXPECT_EQ(IntOf(table, "FILTER_NONE"), 2);
    }
}

// The arrays are views on the features record, with its shape.
TEST(OpenGLShaderVariablesTest, ArraysViewTheFeatures) {
    // The record is a named local because the table's arrays point into it. Built from a
    // temporary, they would dangle once the full expression ended.
    Frelk::CCFeatures features =
        Features(Cycle(0, {1, 2, 3, 4, 8, 9, 10, 11}) | Cycle(1, {12, 13, 14, 0, 0, 0, 0, 5}), ClampT(1) | kTwoCycles);
    const prism::VariableTable table = Frelk::OpenGLFragmentVariables(features, {});
    const auto& c = std::get<prism::MTDArray<int>>(table.at("o_c"));
    // The dimensions are cycle, then colour or alpha, then slot. In cycle 0 the alpha half is {8,
    // 9, 10, 11}, so at(0, 1, 2) is 10, and in cycle 1 the colour half starts 12, 13, so at(1, 0,
    // 1) is 13.
    EXPECT_EQ(c.shape, (std::vector<std::uint64_t>{2, 2, 4}));
    EXPECT_EQ(*c.at(0, 0, 3), 4);
    EXPECT_EQ(*c.at(0, 1, 2), 10);
    EXPECT_EQ(*c.at(1, 0, 1), 13);
    EXPECT_EQ(*c.at(1, 1, 3), 5);
    const auto& clamp = std::get<prism::MTDArray<bool>>(table.at("o_clamp"));
    EXPECT_EQ(clamp.shape, (std::vector<std::uint64_t>{2, 2}));
    // ClampT(1) sets the second axis of texture 1 and leaves its first axis clear, which fixes the
    // order of the indices as texture, then axis.
    EXPECT_TRUE(*clamp.at(1, 1));
    EXPECT_FALSE(*clamp.at(1, 0));
    // Cycle 0 uses inputs 1 to 4 and cycle 1 ends with input 5. The codes from 8 up are not inputs
    // and do not count.
    EXPECT_EQ(IntOf(table, "o_inputs"), 5);
}

// The environment is a member, so it exists before a test body runs and until that body has ended.
// The calls that build whole shaders are made in tests on this fixture, while the plain tests
// above need only the text and table functions.
class OpenGLProgramTest : public ::testing::Test {
protected:
    ShaderArchiveEnvironment archives_;
};

// Every program of the id-pair table: the vertex float count is the stride of the attributes the backend
// binds, both stages link as desktop GLSL 4.10, and the vertex stage's live inputs are exactly those attributes.
TEST_F(OpenGLProgramTest, EveryIdPairLinksWithTheBoundAttributes) {
    // The two option sets differ in both members, so one run links the templates with sRGB off and
    // three-point filtering, the other with sRGB on and linear filtering.
    for (const Frelk::OpenGLShaderOptions options : {Frelk::OpenGLShaderOptions{false, Frelk::FILTER_THREE_POINT},
                                                     Frelk::OpenGLShaderOptions{true, Frelk::FILTER_LINEAR}}) {
        for (const IdPair& pair : IdPairs()) {
            const Frelk::CCFeatures features = Features(pair.id0, pair.id1);
            const std::string fragment = Frelk::BuildOpenGLFragmentShader(features, options);
            const Frelk::OpenGLVertexShader vertex = Frelk::BuildOpenGLVertexShader(features);
            const auto attributes = BoundAttributes(features);
            // The backend steps through the vertex buffer by this count. If it differed from the
            // sum of the attribute sizes, the second vertex and those after it would be read from
            // the wrong offset.
            EXPECT_EQ(vertex.float_count, static_cast<std::size_t>(Stride(attributes))) << pair.name;

            const GlslangResult result = CompileAndLinkGlsl(vertex.text, fragment);
            // The check is fatal because an unlinked program has no input list worth comparing.
            // The first bad pair ends the test and prints both sources.
            ASSERT_TRUE(result.linked) << pair.name << "\n" << result.log << "\n" << vertex.text << "\n" << fragment;
            // Reflection need not report inputs in binding order, so both lists are sorted before
            // they are compared. The test is for equality: an attribute the shader never reads
            // fails just like an input nobody binds.
            auto sorted_attributes = attributes;
            auto inputs = result.vertex_inputs;
            std::sort(sorted_attributes.begin(), sorted_attributes.end());
            std::sort(inputs.begin(), inputs.end());
            EXPECT_EQ(inputs, sorted_attributes) << pair.name << "\n" << vertex.text;
        }
    }
}

// Every uniform and sampler the backend looks up is live in the program whose features use it.
TEST_F(OpenGLProgramTest, TheBackendsUniformsAndSamplersAreLive) {
    // Noise needs both the code 14 in the formula and the kNoise option, which the last row adds.
    // The code 1 in the third slot multiplies it by input 1.
    const std::uint64_t noisy = Same(0, 14, 0, 1, 0);
    // The formula (8 - 10) * 9 + 10 blends between both textures and so keeps both samplers live.
    // The first two rows put mask and blend on opposite textures, which covers all four of those
    // samplers. Modes -7 and -3 are native-transform modes, hence the matrix in their lists.
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::set<std::string>>> rows = {
        {Same(0, 8, 10, 9, 10),
         Mode(-7) | kAlpha | kFog | kAlphaTest | kPrimDepth | Mask(0) | Blend(1),
         {"uTex0", "uTex1", "uWexorPicaTex2", "uTexMask0", "uTexBlend1", "texture_width", "texture_height",
          "texture_filtering", "wexor_pica_fog_lut", "wexor_pica_fog_flip", "wexor_pica_alpha_test_enabled",
          "wexor_pica_alpha_test_func", "wexor_pica_alpha_test_ref", "prim_depth", "uWexorModelViewProjection"}},
        {Same(0, 8, 10, 9, 10), Mask(1) | Blend(0), {"uTex0", "uTex1", "uTexMask1", "uTexBlend0"}},
        {Same(0, 8, 0, 1, 0),
         Mode(-3),
         {"uTex0", "uWexorShadow2d", "wexor_shadow2d_texture_bias", "wexor_shadow2d_orthographic",
          "wexor_shadow2d_invert", "uWexorModelViewProjection"}},
        {noisy, kAlpha | kNoise, {"frame_count", "noise_scale"}},
    };
    for (const auto& [id0, id1, expected] : rows) {
        const Frelk::CCFeatures features = Features(id0, id1);
        const GlslangResult result = CompileAndLinkGlsl(Frelk::BuildOpenGLVertexShader(features).text,
                                                        Frelk::BuildOpenGLFragmentShader(features, {}));
        ASSERT_TRUE(result.linked) << result.log;
        for (const std::string& name : expected) {
            // Only the listed names must be present, and further uniforms are allowed. A linker
            // removes a uniform the code never uses, and the backend would then get location -1
            // for it.
            EXPECT_TRUE(result.uniforms.count(name)) << name << " in " << id1;
        }
    }
}

// What the combiner computes is the formula of each cycle; the generated text carries it.
TEST_F(OpenGLProgramTest, TheFragmentStageCarriesEachCyclesFormula) {
    // With the second and fourth slots at 0, each formula shrinks to a product. Cycle 0 multiplies
    // texture 0 by input 1. In cycle 1, code 13 is the result so far, held in texel, and the
    // texture codes trade places: 10 and 11 name texture 1 in the first cycle but read texture 0
    // here. That is why both products use texVal0.a.
    const Frelk::CCFeatures features =
        Features(Cycle(0, {8, 0, 1, 0, 9, 0, 1, 0}) | Cycle(1, {13, 0, 11, 0, 13, 0, 10, 0}), kTwoCycles | kAlpha);
    const std::string fragment = Frelk::BuildOpenGLFragmentShader(features, {});
    // The whole statement is matched, including its semicolon and line end, so an extra term or a
    // different layout in the template fails.
    EXPECT_NE(fragment.find("texel = vec4(texVal0.rgb * vInput1.rgb, texVal0.a * vInput1.a);\n"), std::string::npos)
        << fragment;
    EXPECT_NE(fragment.find("texel = vec4(texel.rgb * texVal0.a, texel.a * texVal0.a);\n"), std::string::npos)
        << fragment;
}

}  // namespace
