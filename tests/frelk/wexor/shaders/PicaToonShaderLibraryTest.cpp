// The toon library text: the locale-free float format, the literal provider of the default style and of
// clamped band counts, the uniform and uber providers, every provider compiled inside generated PICA
// fragment shaders (shaderc and spirv-val), and the band and banded-colour formulas on lavapipe against
// a CPU transcription over a grid of guides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaToonShaderLibrary.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaShaderHookPoint;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

bool Contains(const std::string& text, std::string_view piece) {
    return text.find(piece) != std::string::npos;
}

// These strings are pasted into GLSL. The decimal point makes each a float literal, and a decimal
// comma would split one argument into two. 1/3 shows the rounding to six places, and 123456 that
// large values get neither an exponent nor digit grouping.
TEST(PicaToonShaderLibrary, FloatIsFixedWithSixDecimals) {
    EXPECT_EQ(PicaToon::Float(0.228f), "0.228000");
    EXPECT_EQ(PicaToon::Float(1.0f), "1.000000");
    EXPECT_EQ(PicaToon::Float(3.17f), "3.170000");
    EXPECT_EQ(PicaToon::Float(1.0f / 3.0f), "0.333333");
    EXPECT_EQ(PicaToon::Float(-0.5f), "-0.500000");
    EXPECT_EQ(PicaToon::Float(0.0f), "0.000000");
    EXPECT_EQ(PicaToon::Float(123456.0f), "123456.000000");
}

TEST(PicaToonShaderLibrary, LiteralProviderOfTheDefaultStyle) {
    const ToonStyleSettings style;
    // The second argument is the has-lighting flag, the third chooses the uniform block (true) or
    // literals (false).
    const std::string lit = PicaToon::Declarations(style, true, false);
    // The first number is the band count less one, so 3 means four bands. Their levels are i/3 (0,
    // 0.333333, 0.666667, 1) and the thresholds between them (2i+1)/6 (0.166667, 0.5, 0.833333).
    // Levels fill six places and thresholds five, with unused ones at 1; the zeros after them pad
    // each array to two vec4.
    EXPECT_TRUE(Contains(lit,
                         "\nToonSurfaceParameters wexor_toon_parameters() {\n    return ToonSurfaceParameters("
                         "vec4(3.000000, 0.228000, 1.090000, 0.000000), vec4(0.480000, 0.560000, 0.720000, 1.000000), "
                         "vec4(1.000000, 0.930000, 0.720000, 0.340000), vec4(1.000000, 1.000000, 3.170000, 0.000000), "
                         "vec4[2](vec4(0.000000, 0.333333, 0.666667, 1.000000), vec4(1.000000, 1.000000, 0.000000, "
                         "0.000000)), vec4[2](vec4(0.166667, 0.500000, 0.833333, 1.000000), vec4(1.000000, 0.000000, "
                         "0.000000, 0.000000)));\n}\n"));
    const std::string unlit = PicaToon::Declarations(style, false, false);
    // Without lighting, the second number of the flags vector drops from 1 to 0 and its neighbours
    // stay.
    EXPECT_TRUE(Contains(unlit, "vec4(1.000000, 0.000000, 3.170000, 0.000000)"));
    // Library first, provider, then the entry functions.
    EXPECT_LT(lit.find("struct ToonSurfaceParameters"), lit.find("wexor_toon_parameters() {"));
    // GLSL needs this order: the provider returns the library's struct, and the entry functions
    // call the provider.
    EXPECT_LT(lit.find("wexor_toon_parameters() {"), lit.find("vec3 wexor_apply_toon("));
}

TEST(PicaToonShaderLibrary, BandCountsAreClampedToTwoToSix) {
    struct Row {
        std::uint8_t bands;
        float control_x;
    };
    // The first parameter is the clamped count less one: 0 becomes 2 and gives 1, while 9 becomes
    // 6 and gives 5. Small whole numbers are exact in a float, so comparing with EXPECT_EQ is
    // sound.
    for (const Row row : {Row{0, 1.0f}, Row{1, 1.0f}, Row{2, 1.0f}, Row{6, 5.0f}, Row{9, 5.0f}}) {
        ToonStyleSettings style;
        style.LightBands = row.bands;
        EXPECT_EQ(PicaToon::SurfaceParameters(style, true)[0], row.control_x) << int(row.bands);
        // The array and the literal text must agree, since one feeds the uniform block's values
        // and the other is compiled in.
        EXPECT_TRUE(Contains(PicaToon::Declarations(style, true, false),
                             "ToonSurfaceParameters(vec4(" + PicaToon::Float(row.control_x) + ", "))
            << int(row.bands);
    }
    ToonStyleSettings custom;
    custom.CustomLightBands = true;
    // Index 3 holds the custom profile flag and index 13 the has-lighting flag, which is `flags.y`
    // in GLSL. Anything that reads the array by position depends on these places.
    EXPECT_EQ(PicaToon::SurfaceParameters(custom, false)[3], 1.0f);
    EXPECT_EQ(PicaToon::SurfaceParameters(custom, false)[13], 0.0f);
}

TEST(PicaToonShaderLibrary, UniformAndUberProviders) {
    // The provider copies the block and then overwrites `flags.y` with a constant. Lighting
    // belongs to the shader and not to the style, so whatever the block holds in that place is
    // ignored.
    const std::string uniform = PicaToon::Declarations(ToonStyleSettings{}, false, true);
    EXPECT_TRUE(Contains(uniform,
                         "\nlayout(set=0,binding=15,std140) uniform WexorToonSurface {\n    ToonSurfaceParameters "
                         "parameters;\n} wexor_toon_uniforms;\nToonSurfaceParameters wexor_toon_parameters() {\n    "
                         "ToonSurfaceParameters p = wexor_toon_uniforms.parameters;\n    p.flags.y = 0.0;\n    return "
                         "p;\n}\n"));
    EXPECT_TRUE(Contains(PicaToon::Declarations(ToonStyleSettings{}, true, true), "    p.flags.y = 1.0;\n"));
    EXPECT_FALSE(Contains(uniform, "return ToonSurfaceParameters("));

    // The caller supplies the block text, but the provider reads `wexor_uber.toon`, so the block
    // must use that instance name and have a member of that name.
    const std::string block =
        "layout(set=0,binding=15,std140) uniform B {\n    ToonSurfaceParameters toon;\n} wexor_uber;\n";
    // The second argument is GLSL source, pasted as it stands to the right of the `p.flags.y`
    // assignment.
    const std::string uber = PicaToonUberDeclarations(block, "x ? 1.0 : 0.0");
    const std::size_t library = uber.find("struct ToonSurfaceParameters");
    const std::size_t block_at = uber.find(block);
    const std::size_t provider = uber.find(
        "ToonSurfaceParameters wexor_toon_parameters() {\n    ToonSurfaceParameters p = wexor_uber.toon;\n    "
        "p.flags.y = "
        "x ? 1.0 : 0.0;\n    return p;\n}\n");
    // Both must be found before positions are compared: npos is the largest value, so a missing
    // piece would pass the "less than" check that follows.
    ASSERT_NE(block_at, std::string::npos);
    ASSERT_NE(provider, std::string::npos);
    EXPECT_LT(library, block_at);
    EXPECT_EQ(provider, block_at + block.size());
    EXPECT_LT(provider, uber.find("vec3 wexor_apply_toon("));
}

// Inserts `declarations` before main and the toon statements at the typed hooks of a generated shader:
// the combiner recolouring before the depth tail, and with fragment lighting the material bands after
// the lighting extension marker.
std::string WithToon(const WexorNativeGame::WexorPicaGeneratedFragmentShader& shader, const std::string& declarations,
                     bool material) {
    // The offsets belong to the unedited source, so the insertions run from the back of the text
    // to the front: depth tail, lighting extension, main. Each one then leaves the offsets still
    // to be used where they were.
    const RendererDuomar::PicaShaderHookLayout layout = WexorNativeGame::WexorPicaFragmentShaderHookLayout(shader);
    std::string text = shader.source;
    text.insert(layout.Hook(PicaShaderHookPoint::DepthEpilogue),
                "    combiner_output.rgb = wexor_apply_toon(combiner_output.rgb);\n");
    // The inserted lines use the lighting colours and the normal, so they are added only to a
    // shader generated with lighting.
    if (material) {
        // The text begins with a newline, so its first statement gets a line of its own even where
        // the hook stands at the end of one.
        text.insert(layout.Hook(PicaShaderHookPoint::LightingExtension),
                    "\n    primary_fragment_color.rgb = wexor_material_bands(primary_fragment_color.rgb, true);\n"
                    "    secondary_fragment_color.rgb = clamp(wexor_material_bands(secondary_fragment_color.rgb, "
                    "false) + wexor_material_rim(normal), 0.0, 1.0);");
    }
    text.insert(layout.Hook(PicaShaderHookPoint::MainDeclaration), declarations);
    return text;
}

TEST(PicaToonShaderLibrary, EveryProviderCompilesInsideGeneratedShaders) {
    using namespace wexor::test;
    std::vector<std::unique_ptr<WexorNativeGame::WexorPicaGeneratedFragmentShader>> shaders;
    for (bool lighting : {false, true}) {
        FragmentShaderDraw draw;
        if (lighting) draw.Lighting().Enable(true).LightCount(1).AllTablesOff();
        draw.Texture(0, true);
        FragmentShaderBuild build = draw.Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
        ASSERT_TRUE(build.ok) << build.error;
        // The loop below reads this flag to decide on the material statements, so it has to match
        // what was asked for. The comparison with 0 turns the masked bit into a bool first.
        ASSERT_EQ((build.shader->feature_flags & WexorNativeGame::kWexorPicaFragmentFeatureLighting) != 0, lighting);
        shaders.push_back(std::move(build.shader));
    }
    const std::string uber_block =
        "layout(set=0,binding=15,std140) uniform WexorUberEffects {\n    ToonSurfaceParameters toon;\n    uvec4 "
        "control;\n    vec4 values;\n} wexor_uber;\n";
    int compiled = 0;
    // Provider 0 is the uniform block, 1 the literals and 2 the uber block. The style and
    // `has_lighting` do not enter the uber text, whose flag is taken from bit 0 of `control` at
    // run time.
    for (int provider = 0; provider < 3; ++provider) {
        // This flag is independent of the shader's own lighting, so mismatched pairs, such as a
        // set flag in an unlit shader, have to compile too.
        for (bool has_lighting : {false, true}) {
            for (bool custom : {false, true}) {
                ToonStyleSettings style;
                style.CustomLightBands = custom;
                style.LightBands = custom ? 5 : 3;
                const std::string declarations =
                    provider == 2
                        ? PicaToonUberDeclarations(uber_block, "(wexor_uber.control.x & 1u) != 0u ? 1.0 : 0.0")
                        : PicaToon::Declarations(style, has_lighting, provider == 0);
                for (const auto& shader : shaders) {
                    const bool material =
                        (shader->feature_flags & WexorNativeGame::kWexorPicaFragmentFeatureLighting) != 0;
                    // The digits are the provider, has-lighting, custom and material in that
                    // order: "toon_1011.frag" is the literal provider without the flag, with
                    // custom bands, in a lit shader.
                    const std::string name = "toon_" + std::to_string(provider) + std::to_string(has_lighting) +
                                             std::to_string(custom) + std::to_string(material) + ".frag";
                    EXPECT_TRUE(
                        CompilesToValidSpirv(WithToon(*shader, declarations, material), ShaderStage::Fragment, name));
                    ++compiled;
                }
            }
        }
    }
    // 3 providers × 2 lighting flags × 2 profiles × 2 shaders = 24. The count makes sure that no
    // combination was passed over.
    EXPECT_EQ(compiled, 24);
}

// CPU transcription of the band luminance and banded colour of the library, in single precision.
struct CpuToon {
    // The parameters in the order of the GLSL struct: band count less one, softness, saturation
    // and custom flag at 0 to 3, the tint colour at 4 to 6 with its strength at 7, flags from 12,
    // levels from 16 and thresholds from 24.
    std::array<float, 32> p;

    static float SmoothStep(float e0, float e1, float x) {
        const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
        return t * t * (3.0f - 2.0f * t);
    }
    static float Transition(float edge, float softness, float guide) {
        // A softness of 0 would make both ends equal and divide by zero in SmoothStep, so it
        // becomes a hard step, with a guide exactly on the edge counted as above it. With edge 0.5
        // and softness 0.228, a guide of 0.5 gives t = 0.5 and a result of 0.5.
        return softness > 0.0f ? SmoothStep(edge - softness, edge + softness, guide) : (guide < edge ? 0.0f : 1.0f);
    }
    // Written in the form GLSL defines for mix, because a + (b - a) * t rounds differently.
    static float Mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
    float Level(int i) const { return p[16 + i]; }
    float Threshold(int i) const { return p[24 + i]; }

    float Band(float guide) const {
        if (p[3] < 0.5f) {
            // Even bands. With p[0] = 3 and softness 0.228, a guide of 0.2 gives s = 0.6, a
            // transition of about 0.81 and a band of about 0.27. A guide just below 0 has floor -1
            // and a fraction near 1, so the transition adds 1 and the band is 0.
            const float s = guide * p[0];
            return (std::floor(s) + Transition(0.5f, p[1], s - std::floor(s))) / p[0];
        }
        // n counts the steps between bands. The cap of 5 keeps Level(i + 1) within the six levels
        // and Threshold(i) within the five thresholds.
        const int n = std::clamp(static_cast<int>(p[0]), 0, 5);
        // Starts at the lowest level, and each threshold passed adds the difference to the next,
        // so the sum ends at Level(n). With levels 0.1, 0.3, 0.75, 0.9, thresholds 0.2, 0.35, 0.8
        // and softness 0.3, a guide of 0.5 has fully passed two: 0.1 + 0.2 + 0.45 = 0.75.
        float level = Level(0);
        for (int i = 0; i < n; ++i) {
            const float edge = Threshold(i);
            float spacing = 1.0f;
            if (n > 1) {
                const float before = edge - Threshold(std::max(i - 1, 0));
                const float after = Threshold(std::min(i + 1, n - 1)) - edge;
                // Softness is scaled by the gap to the nearest threshold, so close bands get
                // narrower blends. At the two ends the clamped index points back at the threshold
                // itself and its gap is 0, so the other side is used. A single threshold keeps a
                // spacing of 1.
                spacing = i == 0 ? after : (i == n - 1 ? before : std::min(before, after));
            }
            // The lower bound of 0.001 keeps some blend width when two thresholds coincide. A
            // softness of 0 still multiplies to 0 and gives a hard edge.
            level += (Level(i + 1) - Level(i)) * Transition(edge, p[1] * std::max(spacing, 0.001f), guide);
        }
        return std::clamp(level, 0.0f, 1.0f);
    }

    std::array<float, 3> Banded(std::array<float, 3> source, float lighting, float has_lighting, bool tint) const {
        const float luma[3] = {0.2126f, 0.7152f, 0.0722f};
        // `lighting` is one number because the shader passes a grey vec3(guide). The three
        // products are kept apart, as in a dot product, to follow its rounding.
        const float guide = std::clamp(lighting * luma[0] + lighting * luma[1] + lighting * luma[2], 0.0f, 1.0f);
        const float band = Band(guide);
        // The colour is scaled by band over guide, which swaps smooth light for stepped light:
        // 0.27 over 0.2 is about 1.35. The floor of 0.05 and the cap of 2 stop dark guides from
        // blowing up the colour. With has_lighting at 0 the scale is exactly 1.
        const float scale = Mix(1.0f, std::clamp(band / std::max(guide, 0.05f), 0.0f, 2.0f), has_lighting);
        std::array<float, 3> col;
        for (int c = 0; c < 3; ++c)
            col[c] = source[c] * scale;
        // Saturation moves each channel away from or towards this grey: 0 gives grey, 1 leaves the
        // colour, and the default 1.09 goes slightly beyond it.
        const float grey = col[0] * luma[0] + col[1] * luma[1] + col[2] * luma[2];
        for (int c = 0; c < 3; ++c)
            col[c] = Mix(grey, col[c], p[2]);
        if (tint) {
            // The tint is strongest in the darkest band and gone from a band of 0.55 upwards; a
            // band of 0.27 gives a mask of about 0.52. Multiplying by has_lighting leaves unlit
            // colours untinted.
            const float mask = (1.0f - SmoothStep(0.0f, 0.55f, band)) * has_lighting;
            for (int c = 0; c < 3; ++c)
                col[c] = Mix(col[c], col[c] * p[4 + c], mask * p[7]);
        }
        return col;
    }
};

// Also the width of the rendered image, one pixel for each guide.
constexpr std::uint32_t kGuides = 97;

// Must stay the same expression as in the shader text below, or the two sides compare different
// guides. x = 0 gives about -0.0061 and x = 96 about 0.9939, in steps of 1/96.
float Guide(std::uint32_t x) {
    return (static_cast<float>(x) + 0.37f) / static_cast<float>(kGuides - 1) - 0.01f;  // a little past both ends
}

// Draws both cases in one image. gl_FragCoord lies at pixel centres, so floor gives the column,
// and y < 1.0 selects row 0. That row holds the band luminance in red and the lit, tinted colour
// in the other three channels; row 1 holds the unlit, untinted colour there and 0 in red.
std::string CrossCheckShader(const ToonStyleSettings& style) {
    // The entry functions read the generated shader's inputs; plain globals stand in for them here.
    return "#version 450\nlayout(location=0) out vec4 out_color;\nvec4 pica_primary_color = vec4(0.0);\n"
           "vec4 pica_normquat = vec4(0.0);\nvec3 pica_view = vec3(0.0);\n" +
           PicaToon::Declarations(style, true, false) +
           "void main() {\n    float x = floor(gl_FragCoord.x);\n"
           "    float guide = (x + 0.37) / " +
           PicaToon::Float(static_cast<float>(kGuides - 1)) +
           " - 0.01;\n"
           "    ToonSurfaceParameters p = wexor_toon_parameters();\n"
           "    if (gl_FragCoord.y < 1.0) {\n"
           "        out_color = vec4(wexor_toon_band_luminance(guide, p), "
           "wexor_toon_banded_color(vec3(0.8, 0.5, 0.3), vec3(guide), 1.0, true, p));\n"
           "    } else {\n"
           "        out_color = vec4(0.0, wexor_toon_banded_color(vec3(0.2, 0.9, 0.6), vec3(guide), 0.0, false, p));\n"
           "    }\n}\n";
}

TEST(PicaToonShaderLibraryLavapipe, BandsAndBandedColourMatchTheCpuTranscription) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_toon_lavapipe");
    std::string error;
    auto runner = wexor::test::vulkan::OffscreenVulkanRunner::Create(&error);
    ASSERT_NE(runner, nullptr) << error;
    struct Style {
        const char* name;
        ToonStyleSettings settings;
    };
    // Settings not assigned below keep their defaults, so "custom four bands" takes its count from
    // the default style. Together the styles reach even and custom bands, soft and hard edges, and
    // the single-threshold case.
    std::vector<Style> styles(5);
    styles[0].name = "default";
    styles[1].name = "six hard bands";
    styles[1].settings.LightBands = 6;
    styles[1].settings.BandSoftness = 0.0f;
    styles[2].name = "custom four bands";
    styles[2].settings.CustomLightBands = true;
    styles[2].settings.LightBandLevels = {0.1f, 0.3f, 0.75f, 0.9f, 1.0f, 1.0f};
    styles[2].settings.LightBandThresholds = {0.2f, 0.35f, 0.8f, 1.0f, 1.0f};
    styles[2].settings.BandSoftness = 0.3f;
    styles[3].name = "custom two bands";
    styles[3].settings.CustomLightBands = true;
    styles[3].settings.LightBands = 2;
    styles[3].settings.LightBandLevels = {0.2f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f};
    styles[3].settings.LightBandThresholds = {0.45f, 1.0f, 1.0f, 1.0f, 1.0f};
    styles[4].name = "custom six hard bands";
    styles[4].settings.CustomLightBands = true;
    styles[4].settings.LightBands = 6;
    styles[4].settings.BandSoftness = 0.0f;
    styles[4].settings.Saturation = 0.5f;
    styles[4].settings.LightBandLevels = {0.0f, 0.15f, 0.3f, 0.55f, 0.8f, 1.0f};
    styles[4].settings.LightBandThresholds = {0.11f, 0.29f, 0.52f, 0.71f, 0.93f};
    for (const Style& style : styles) {
        SCOPED_TRACE(style.name);
        wexor::test::vulkan::OffscreenDraw draw;
        // The last argument receives the compiled SPIR-V, which the draw below runs.
        ASSERT_TRUE(CompilesToValidSpirv(CrossCheckShader(style.settings), ShaderStage::Fragment,
                                         "toon_cross_check.frag", &draw.fragment_spirv));
        draw.width = kGuides;
        draw.height = 2;
        // A float target keeps the results as computed. Eight bits per channel would round to
        // steps of about 0.004, far coarser than the tolerance of 1e-5.
        draw.format = wexor::test::vulkan::ColorFormat::Rgba32F;
        wexor::test::vulkan::OffscreenImage image;
        ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;
        // The CPU side takes the parameters at full float precision, while the shader has them as
        // six-decimal literals, each off by up to 0.0000005. That is one reason the comparison
        // needs a tolerance.
        const CpuToon cpu{PicaToon::SurfaceParameters(style.settings, true)};
        for (std::uint32_t x = 0; x < kGuides; ++x) {
            const float guide = Guide(x);
            // The colours, flags and tint choices must repeat those written in the shader text,
            // row by row.
            const auto lit = cpu.Banded({0.8f, 0.5f, 0.3f}, guide, 1.0f, true);
            const auto unlit = cpu.Banded({0.2f, 0.9f, 0.6f}, guide, 0.0f, false);
            EXPECT_NEAR(image.Float(x, 0, 0), cpu.Band(guide), 1e-5) << "guide " << guide;
            for (int c = 0; c < 3; ++c) {
                // Channel 0 of the image is the band luminance, so colour channel c is found at c
                // + 1.
                EXPECT_NEAR(image.Float(x, 0, c + 1), lit[c], 1e-5) << "guide " << guide << " channel " << c;
                EXPECT_NEAR(image.Float(x, 1, c + 1), unlit[c], 1e-5) << "guide " << guide << " channel " << c;
            }
        }
    }
    // Checked once after the loop, because one runner serves all the styles.
    EXPECT_TRUE(runner->Messages().empty());
}

}  // namespace
}  // namespace Frelk::Wexor
