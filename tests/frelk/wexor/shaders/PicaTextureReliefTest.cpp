// The texture relief pieces: their texts for a unit and a coordinate, the pieces inside generated fragment
// shaders for units 0 to 2 (shaderc and spirv-val), and on lavapipe the normal they give for a flat
// texture, a degenerate mapping, strength 0 and a luminance slope.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaTextureRelief.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Wexor;
namespace vulkan = wexor::test::vulkan;

// Checks the pieces as text only, so it needs neither a compiler nor a device. Unit 2 is paired
// with coordinate 0 to show that the two arguments are used independently.
TEST(PicaTextureRelief, PrologueSamplesTheUnitAtItsCoordinateFlippedInV) {
    const std::string prologue = PicaTextureReliefPrologue("2", "pica_texcoord0");
    // The first line is compared whole, indentation included, because the flip 1.0 - y happens
    // there and a lost flip would still compile.
    EXPECT_EQ(prologue.substr(0, prologue.find('\n') + 1),
              "    vec2 wexor_relief_uv = vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y);\n");
    EXPECT_NE(prologue.find("textureSize(pica_texture2, 0)"), std::string::npos);
    EXPECT_NE(prologue.find("fragment_uniforms.texture_lod_bias[2]"), std::string::npos);
    // The other units must not appear, which would reveal a unit number fixed in the text instead
    // of taken from the argument.
    EXPECT_EQ(prologue.find("pica_texture0"), std::string::npos);
    EXPECT_EQ(prologue.find("pica_texture1"), std::string::npos);
    // Four samples at the computed level.
    std::size_t samples = 0;
    // Resuming at at + 1 steps past the match just counted; searching again from at would find the
    // same one forever.
    for (std::size_t at = prologue.find("textureLod(pica_texture2"); at != std::string::npos;
         at = prologue.find("textureLod(pica_texture2", at + 1)) {
        ++samples;
    }
    EXPECT_EQ(samples, 4u);
    // The strength is pasted in as an expression, so a uniform member works as well as a literal.
    // The check on the tail shows where it ends up: as the factor on the bend taken from the
    // normal.
    const std::string declarations = PicaTextureReliefDeclarations("wexor_uber.values.x");
    const std::string tail =
        "    return normalize(n - wexor_uber.values.x *\n"
        "        (slope.x * normalize(axis_u) + slope.y * normalize(axis_v)));\n}\n";
    // Has to come before the subtraction below, which would wrap around for a text shorter than
    // the tail.
    ASSERT_GE(declarations.size(), tail.size());
    EXPECT_EQ(declarations.substr(declarations.size() - tail.size()), tail);
}

// Compiles 27 shaders, three strengths by three units by three coordinates, each made by splicing
// the pieces into one generated shader.
TEST(PicaTextureRelief, PiecesCompileInsideGeneratedShadersForEveryUnit) {
    using namespace wexor::test;
    FragmentShaderDraw draw;
    // Sets up all three units, since the spliced text names the sampler and the coordinate of each
    // in turn.
    draw.Texture(0, true).Texture(1, true).Texture(2, true);
    const FragmentShaderBuild build = draw.Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
    ASSERT_TRUE(build.ok) << build.error;
    const std::string& source = build.shader->source;
    const char* coordinates[] = {"pica_texcoord0", "pica_texcoord1", "pica_texcoord2"};
    for (const char* strength : {"1.0", "2.0", "3.0"}) {
        for (int unit = 0; unit < 3; ++unit) {
            for (const char* coordinate : coordinates) {
                std::string text = source;
                // The last closing brace is taken as the end of main, so the prologue runs after
                // the generated code and can use pica_view and pica_color. Multiplying the result
                // by 0.0 puts the call into the output expression without meaning to change the
                // colour.
                text.insert(text.rfind('}'), PicaTextureReliefPrologue(std::to_string(unit), coordinate) +
                                                 "    vec3 wexor_relief_result = wexor_relief_normal(pica_view, "
                                                 "wexor_relief_slope, wexor_relief_dpdx, wexor_relief_dpdy, "
                                                 "wexor_relief_duvdx, wexor_relief_duvdy);\n"
                                                 "    pica_color.rgb += wexor_relief_result * 0.0;\n");
                // GLSL needs a function declared before it is called, so the declarations go in
                // front of main.
                text.insert(text.find("void main()"), PicaTextureReliefDeclarations(strength));
                const std::string name = std::string("relief_") + strength + "_" + std::to_string(unit) + coordinate;
                EXPECT_TRUE(vulkan::CompilesToValidSpirv(text, vulkan::ShaderStage::Fragment, name + ".frag"));
            }
        }
    }
}

// The square size of both the target and the textures. The coordinate expression below divides by
// a literal 8.0 and has to change along with it.
constexpr std::uint32_t kSize = 8;

// A harness around the pieces: texture 0 at binding 2, the level-of-detail function and uniform block the
// prologue reads, pica_view from the window position, the normal (0, 0, 2) bent and written out.
std::string HarnessShader(const std::string& strength, const std::string& coordinate) {
    // The normal has length 2 so that a normalised result, (0, 0, 1), can be told from one
    // returned untouched, (0, 0, 2). With gl_FragCoord.xy / 8.0 on an 8-texel texture the
    // footprint is one texel per pixel and the level log2(1) = 0. A constant coordinate has
    // footprint 0, for which log2 is undefined, so the function returns -128.0 instead.
    return "#version 450\n"
           "layout(set=0,binding=2) uniform sampler2D pica_texture0;\n"
           "layout(set=0,binding=0,std140) uniform Uniforms { vec4 texture_lod_bias; } fragment_uniforms;\n"
           "layout(location=0) out vec4 color;\n"
           "float pica_texture_lod(vec2 coord, vec2 size) {\n"
           "    vec2 scaled = coord * size;\n"
           "    vec2 delta = max(abs(dFdx(scaled)), abs(dFdy(scaled)));\n"
           "    float footprint = max(delta.x, delta.y);\n"
           "    return footprint > 0.0 ? log2(footprint) : -128.0;\n"
           "}\n" +
           PicaTextureReliefDeclarations(strength) +
           "void main() {\n"
           "    vec3 pica_view = vec3(gl_FragCoord.xy, 0.0);\n"
           "    vec2 coordinate = " +
           coordinate + ";\n" + PicaTextureReliefPrologue("0", "coordinate") +
           "    color = vec4(wexor_relief_normal(vec3(0.0, 0.0, 2.0), wexor_relief_slope, wexor_relief_dpdx, "
           "wexor_relief_dpdy, wexor_relief_duvdx, wexor_relief_duvdy), 1.0);\n"
           "}\n";
}

// Three rows expect an exact normal; the fourth checks that a real slope does bend it, without
// which a function that never bends anything would pass.
TEST(PicaTextureReliefLavapipe, FlatDegenerateAndZeroStrengthKeepTheNormal) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_relief_lavapipe");
    std::string error;
    auto runner = vulkan::OffscreenVulkanRunner::Create(&error);
    ASSERT_NE(runner, nullptr) << error;
    vulkan::OffscreenUintImage flat{2, kSize, kSize, std::vector<std::uint32_t>(kSize * kSize, 0xff808080u)};
    vulkan::OffscreenUintImage slope{2, kSize, kSize, {}};
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            // Runs from 16 at x = 0 to 212 at x = 7, so it stays within a byte. The grey rises by
            // 28 per texel along u and does not change along v.
            const std::uint32_t level = 16 + 28 * x;
            slope.texels.push_back(0xff000000u | level << 16 | level << 8 | level);
        }
    }
    // Pixel centres fall on texel centres: x = 0 gives 0.5 / 8, the middle of the first texel.
    const std::string per_pixel = "gl_FragCoord.xy / 8.0";
    struct Row {
        const char* name;
        std::string strength;
        std::string coordinate;
        // A reference, so flat and slope have to outlive the rows.
        const vulkan::OffscreenUintImage& texture;
        // A component of a unit vector cannot be below -1, which leaves -2 free as a marker; the
        // other two values of that row are not read.
        std::array<float, 3> expected;  // x < -1: bent away from (0, 0, 1)
    };
    // A constant coordinate has zero derivatives and leaves no surface axes to bend along, so the
    // input normal is expected back with its length of 2. The flat and strength 0 rows do go
    // through the normalisation and expect length 1.
    const Row rows[] = {
        {"flat texture", "3.0", per_pixel, flat, {0, 0, 1}},
        {"degenerate mapping", "3.0", "vec2(0.25, 0.5)", slope, {0, 0, 2}},
        {"strength 0", "0.0", per_pixel, slope, {0, 0, 1}},
        {"a slope", "1.0", per_pixel, slope, {-2, 0, 0}},
    };
    for (const Row& row : rows) {
        vulkan::OffscreenDraw draw;
        draw.width = draw.height = kSize;
        draw.format = vulkan::ColorFormat::Rgba32F;
        draw.rgba8_images = {row.texture};
        ASSERT_TRUE(vulkan::CompilesToValidSpirv(HarnessShader(row.strength, row.coordinate),
                                                 vulkan::ShaderStage::Fragment, "relief_harness.frag",
                                                 &draw.fragment_spirv))
            << row.name;
        vulkan::OffscreenImage image;
        ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;
        // Only pixels 2 to 5 are read in each direction. The margin keeps the result from hinging
        // on what the sampler returns for neighbours beyond the texture's edge.
        for (std::uint32_t y = 2; y < kSize - 2; ++y) {
            for (std::uint32_t x = 2; x < kSize - 2; ++x) {
                if (row.expected[0] < -1.0f) {
                    const float length = std::hypot(image.Float(x, y, 0), image.Float(x, y, 1), image.Float(x, y, 2));
                    EXPECT_NEAR(length, 1.0f, 1e-4f) << row.name;
                    // Takes the absolute value, so the test demands a visible tilt along x but
                    // does not fix its direction.
                    EXPECT_GT(std::fabs(image.Float(x, y, 0)), 0.01f) << row.name << " at " << x << "," << y;
                    EXPECT_NEAR(image.Float(x, y, 1), 0.0f, 1e-4f) << row.name << ": no slope along v";
                    // Skips the comparison below, which would otherwise measure the pixel against
                    // the marker.
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(image.Float(x, y, c), row.expected[c], 1e-5f)
                        << row.name << " at " << x << "," << y << " component " << c;
                }
            }
        }
    }
}

}  // namespace
