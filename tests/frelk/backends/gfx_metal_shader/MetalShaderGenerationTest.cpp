// The Metal combiner program: item and formula texts, the variable table, the vertex layout the template
// builds, and every program of the id-pair table checked by clang against the Metal library stand-in.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_metal_shader/MetalShaderGeneration.h"
#include "tests/frelk/backends/gfx_opengl/support/CombinerIdPairs.h"
#include "tests/frelk/backends/gfx_opengl/support/ItemTextRows.h"
#include "tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.h"
#include "tests/frelk/backends/gfx_metal_shader/support/MetalSyntaxOracle.h"

namespace {

using namespace wexor::test::combiner;
using Format = Frelk::MetalVertexFormat;

// Builds Metal programs from combiner features and holds the text, the vertex layout and the float
// count to tables, to clang and to each other. An id pair becomes features through
// gfx_cc_get_features, and gfx_metal_build_shader then returns the layout and fills the text and
// the float count through its arguments. The template it loads comes from a
// ShaderArchiveEnvironment, which has to be alive before a build starts and until it ends. A build
// also leaves its counters and descriptor in the namespace-level variables raw_numFloats,
// vertex_index and vertex_descriptor, which one test reads directly afterwards.
Frelk::CCFeatures Features(std::uint64_t id0, std::uint64_t id1) {
    Frelk::CCFeatures features;
    Frelk::gfx_cc_get_features(id0, id1, &features);
    return features;
}

// Puts the fragment-type line in front of the body. The layout rows compare built text without
// that line, so it must not reach the output.
std::string TemplateResource(const std::string& body) {
    return VuriTest::MakeResource("SHAD", 0, "@prism(type=fragment)\n" + body);
}

// Size in floats, not bytes; callers multiply by 4. An unknown type name makes at() throw, so it
// fails the test instead of counting as zero.
int FloatsOf(const std::string& type) {
    static const std::map<std::string, int> kFloats = {{"float", 1}, {"float2", 2}, {"float3", 3}, {"float4", 4}};
    return kFloats.at(type);
}

// Accepts the same four names that the pattern in DeclaredAttributes can match. A type added to
// one has to be added to the other, or at() throws here.
Format FormatOf(const std::string& type) {
    static const std::map<std::string, Format> kFormats = {
        {"float", Format::Float}, {"float2", Format::Float2}, {"float3", Format::Float3}, {"float4", Format::Float4}};
    return kFormats.at(type);
}

TEST(MetalShaderTextTest, ItemTexts) {
    for (const ItemTextRow& row : ItemTextRows()) {
        EXPECT_EQ(ItemText(&Frelk::p_shader_item_to_str, row), row.metal) << Describe(row);
    }
}

TEST(MetalShaderTextTest, FormulaTexts) {
    for (const FormulaRow& row : FormulaRows()) {
        EXPECT_EQ(FormulaText(&Frelk::p_append_formula, row), row.metal) << row.name;
    }
    // The value 2 is nonzero and still has to read as false, so p_get_bool cannot be a plain
    // nonzero test.
    const prism::Value one = 1;
    const prism::Value two = 2;
    EXPECT_TRUE(Frelk::p_get_bool(&one));
    EXPECT_FALSE(Frelk::p_get_bool(&two));
}

TEST(MetalShaderVariablesTest, NameSetAndModes) {
    Frelk::CCFeatures features;
    std::set<std::string> names;
    // Only the names are collected here; the values of two of the entries are checked further
    // down.
    for (const auto& entry : Frelk::MetalVariables(features, true)) {
        names.insert(entry.first);
    }
    const std::set<std::string> expected = {"SHADER_0",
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
                                            "FILTER_THREE_POINT",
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
                                            "o_three_point_filtering",
                                            "get_vertex_index",
                                            "append_formula",
                                            "update_floats"};
    // A set silently drops a name listed twice, so the size check catches a duplicate or a lost
    // line in the list itself.
    EXPECT_EQ(expected.size(), 40u);
    EXPECT_EQ(names, expected);

    // Only the byte-rounding mode clamps in the Metal program.
    for (const auto& [mode, clamp] : std::vector<std::pair<std::int16_t, int>>{
             {-8, 0}, {-7, 0}, {-6, 0}, {-5, 0}, {-4, 0}, {-3, 0}, {-2, 1}, {-1, 0}, {0, 0}, {2, 0}}) {
        // Only the mode changes between rows, the other features stay as they were. Its neighbours
        // -3 and -1 have to give 0, so a range test around -2 would fail.
        features.shader_id = mode;
        for (const bool three_point : {false, true}) {
            const prism::VariableTable table = Frelk::MetalVariables(features, three_point);
            // std::get<int> also pins the stored type: an entry holding another alternative throws
            // instead of comparing.
            EXPECT_EQ(std::get<int>(table.at("o_pica_texture_env_clamp")), clamp) << mode;
            EXPECT_EQ(std::get<int>(table.at("o_three_point_filtering")), three_point ? 1 : 0);
        }
    }
}

class MetalProgramTest : public ::testing::Test {};

// The layout follows the update_floats calls; get_vertex_index answers the next index without advancing.
TEST_F(MetalProgramTest, TheTemplateBuildsTheVertexLayout) {
    // One template body and what a build of it has to yield. An empty text means the built text is
    // not compared for that row.
    struct Row {
        std::string calls;
        std::vector<std::pair<Format, std::uint32_t>> attributes;  // format, byte offset
        std::size_t floats;
        std::string text;
    };
    // The first row adds 4, 2, 4 and 3 floats: the offsets are 0, 16, 24 and 40 bytes, and 13
    // floats make a stride of 52. The second row pins counts outside 1 to 4: both get the Float4
    // format, but the offset moves by the count passed in, so 0 leaves the next attribute at byte
    // 4 as well and 5 moves on by 20 bytes to 24. The third shows the index staying 0 until an
    // update_floats call makes it 1.
    const std::vector<Row> rows = {
        {"@{update_floats(4)}\n@{update_floats(2)}\n@{update_floats(4)}\n@{update_floats(3)}\n",
         {{Format::Float4, 0}, {Format::Float2, 16}, {Format::Float4, 24}, {Format::Float3, 40}},
         13,
         ""},
        {"@{update_floats(1)}\n@{update_floats(0)}\n@{update_floats(5)}\n@{update_floats(1)}\n",
         {{Format::Float, 0}, {Format::Float4, 4}, {Format::Float4, 4}, {Format::Float, 24}},
         7,
         ""},
        {"[@{get_vertex_index()}]\n[@{get_vertex_index()}]\n@{update_floats(2)}\n[@{get_vertex_index()}]\n",
         {{Format::Float2, 0}},
         2,
         "[0]\n[0]\n[1]\n"},
        {"none\n", {}, 0, "none\n"},
    };
    for (const Row& row : rows) {
        // A new environment per row supplies that row's body as the default template; it lives to
        // the end of the iteration and so covers the build.
        ShaderArchiveEnvironment archives({{"shaders/metal/default.shader.metal", TemplateResource(row.calls)}}, false);
        std::string text;
        // Starts at a value no row expects, so a build that never writes the count fails, even for
        // the row that expects 0.
        std::size_t floats = 99;
        // The features are left at their defaults, so the attributes come from the calls in the
        // row's body.
        const Frelk::MetalVertexLayout layout = Frelk::gfx_metal_build_shader(text, floats, {}, false);
        EXPECT_EQ(floats, row.floats) << row.calls;
        EXPECT_EQ(layout.stride, row.floats * 4) << row.calls;
        EXPECT_EQ(layout.step_function, Frelk::MetalVertexStepFunction::PerVertex);
        // Stops the test on a mismatch, because the loop below indexes the layout by the row's own
        // attribute count.
        ASSERT_EQ(layout.attributes.size(), row.attributes.size()) << row.calls;
        for (std::size_t i = 0; i < row.attributes.size(); ++i) {
            EXPECT_EQ(layout.attributes[i].format, row.attributes[i].first) << row.calls << " attribute " << i;
            EXPECT_EQ(layout.attributes[i].offset, row.attributes[i].second) << row.calls << " attribute " << i;
            EXPECT_EQ(layout.attributes[i].buffer_index, 0u);
        }
        if (!row.text.empty()) {
            EXPECT_EQ(text, row.text);
        }
    }
}

// The build state is per thread and starts empty with every build.
TEST_F(MetalProgramTest, BuildsDoNotShareTheirLayoutState) {
    ShaderArchiveEnvironment archives(
        {{"shaders/metal/default.shader.metal", TemplateResource("@{update_floats(3)}\n")}}, false);
    std::string text;
    std::size_t floats = 0;
    Frelk::gfx_metal_build_shader(text, floats, {}, false);
    // Reuses the same text and count variables on purpose. State carried over from the first build
    // would give two attributes and 6 floats instead of one and 3.
    Frelk::MetalVertexLayout second = Frelk::gfx_metal_build_shader(text, floats, {}, false);
    EXPECT_EQ(second.attributes.size(), 1u);
    EXPECT_EQ(floats, 3u);
    // The other thread builds into its own locals, so the state behind the build is the only thing
    // the two threads could share.
    std::thread other([&] {
        std::string other_text;
        std::size_t other_floats = 0;
        Frelk::gfx_metal_build_shader(other_text, other_floats, {}, false);
        // One more call after the build takes this thread to 7 floats and two attributes. If the
        // state were shared, the checks after the join would see those numbers. The temporary
        // value lives until the end of the full expression, so the pointer stays valid during the
        // call.
        Frelk::update_raw_floats(nullptr, std::make_unique<prism::Value>(4).get());
    });
    // The join has to come before the checks: it guarantees that the other thread's updates are
    // over, and destroying a joinable thread would end the process.
    other.join();
    // Read on the thread that ran the second build, so they still describe that build: 3 floats,
    // next index 1, one attribute.
    EXPECT_EQ(Frelk::raw_numFloats, 3);
    EXPECT_EQ(Frelk::vertex_index, 1);
    EXPECT_EQ(Frelk::vertex_descriptor.attributes.size(), 1u);
}

// The oracle itself: a width mix and an undeclared name are refused.
TEST_F(MetalProgramTest, TheSyntaxCheckRefusesMixedWidthsAndUnknownNames) {
    const std::string prologue = "#include <metal_stdlib>\nusing namespace metal;\n";
    // The accepted case comes first and proves that the prologue and the compiler work; without
    // it, a broken setup would make the refusals below pass too. It uses swizzles, a vector times
    // a scalar, and both ways of building a float4.
    EXPECT_TRUE(CheckMetalSyntax(
                    prologue + "float4 f(float4 a, float3 b) { return a + float4(b.xyz * b.x, a.w) + float4(a.x); }\n")
                    .accepted);
    EXPECT_FALSE(CheckMetalSyntax(prologue + "float4 f(float4 a, float3 b) { return a + b; }\n").accepted);
    // Three components returned as four: the width check has to cover return values as well as
    // operators.
    EXPECT_FALSE(CheckMetalSyntax(prologue + "float4 f(float4 a) { return a.xyz; }\n").accepted);
    EXPECT_FALSE(CheckMetalSyntax(prologue + "float4 f(float4 a) { return a * texVal2; }\n").accepted);
}

// Every program of the id-pair table passes the syntax check, and its declared attributes are the layout.
TEST_F(MetalProgramTest, EveryIdPairPassesTheSyntaxCheckAndMatchesItsLayout) {
    // One environment outside both loops serves all the builds, unlike the layout test, which
    // needs a new template per row.
    ShaderArchiveEnvironment archives;
    for (const bool three_point : {true, false}) {
        for (const IdPair& pair : IdPairs()) {
            const Frelk::CCFeatures features = Features(pair.id0, pair.id1);
            std::string text;
            std::size_t floats = 0;
            const Frelk::MetalVertexLayout layout = Frelk::gfx_metal_build_shader(text, floats, features, three_point);
            const MetalSyntaxResult result = CheckMetalSyntax(text);
            // Ends the test at the first refused program and prints the compiler's log with the
            // whole text, since the later checks mean little for a text that does not parse.
            ASSERT_TRUE(result.accepted) << pair.name << "\n" << result.log << "\n" << text;

            // Read back from the finished text, so the declarations and the returned layout are
            // two separate results of one build that have to agree.
            const std::vector<DeclaredAttribute> declared = DeclaredAttributes(text);
            ASSERT_EQ(declared.size(), layout.attributes.size()) << pair.name;
            // Rebuilds the offsets from the declared types alone: a float4 followed by a float2
            // gives offsets 0 and 16 and ends at 24, which has to be the stride.
            std::uint32_t offset = 0;
            for (std::size_t i = 0; i < declared.size(); ++i) {
                // The attribute numbers have to run from 0 without gaps in text order, because a
                // layout entry is found by its position.
                EXPECT_EQ(declared[i].index, static_cast<int>(i)) << pair.name;
                EXPECT_EQ(layout.attributes[i].format, FormatOf(declared[i].type))
                    << pair.name << " " << declared[i].name;
                EXPECT_EQ(layout.attributes[i].offset, offset) << pair.name << " " << declared[i].name;
                offset += 4 * FloatsOf(declared[i].type);
            }
            EXPECT_EQ(layout.stride, offset) << pair.name;
            EXPECT_EQ(floats * 4, offset) << pair.name;
            // The attributes the OpenGL backend binds, less the extras only its program has.
            auto expected = BoundAttributes(features);
            std::erase_if(expected, [](const auto& a) {
                return a.first == "aWexorPicaTexCoord2" || a.first == "aWexorShadowTexCoord";
            });
            // Stride counts floats here, while layout.stride counts bytes, so this comparison has
            // no factor of 4.
            EXPECT_EQ(static_cast<std::size_t>(Stride(expected)), floats) << pair.name;
        }
    }
}

TEST(MetalShaderLoadingDeathTest, AMissingTemplateEndsTheProcessWithItsLine) {
    // The threadsafe style runs the test binary again for the child instead of only forking, so
    // the child does not inherit a process whose other threads have vanished.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty archive and the replaced default logger are set up inside the statement, so they
    // exist only in the child. The logger has to write to stderr, because that is the stream the
    // death test matches, and its pattern puts level, function name and message in the order the
    // expression expects.
    EXPECT_DEATH(
        {
            ShaderArchiveEnvironment archives({}, false);
            auto logger = spdlog::stderr_logger_st("metal-death-test");
            logger->set_pattern("[%l] %! %v");
            spdlog::set_default_logger(logger);
            std::string text;
            std::size_t floats = 0;
            Frelk::gfx_metal_build_shader(text, floats, {}, false);
        },
        "\\[error\\] gfx_metal_build_shader Failed to load default metal shader, missing rlq.v2s\\?");
}

}  // namespace
