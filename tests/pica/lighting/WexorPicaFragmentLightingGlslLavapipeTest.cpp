// The lighting GLSL drawn on lavapipe: specialised and parametric text of the same state give the same
// colours over many random states and views, and hand-computed pixels come out of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/pica/lighting/PicaFragmentLightingState.h"
#include "runtime/pica/lighting/PicaLightingProgram.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"
#include "runtime/pica/lighting/WexorPicaFragmentLightingGlsl.h"
#include "tests/pica/lighting/LightingRegisters.h"
#include "tests/pica/lighting/LightingTestShader.h"
#include "tests/pica/lighting/RandomLightingStates.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
using namespace wexor::test::vulkan;
using Frelk::Wexor::PicaLightingLutSampler;

constexpr const char* kEntry = "pica_lighting_lavapipe";

// The parametric fragment shader picks its samples at run time from the program, as the generator does.
const std::string kParametricBump = "(((fragment_uniforms.lighting_program.control.w >> 4u) & 3u) != 0u ? " +
                                    std::string(kCaseBumpSample) + " : vec4(0.0))";
const std::string kParametricShadow = "((fragment_uniforms.lighting_program.control.w & 128u) != 0u ? " +
                                      std::string(kCaseShadowSample) + " : vec4(1.0))";

// The case of one pixel for `packet`, with the pixel's own inputs already set in `pixel`.
LightingCase CaseOf(const WexorPicaDrawPacket& packet, LightingCase pixel) {
    pixel.uniforms = BuildWexorPicaFragmentLightingUniformState(packet);
    pixel.program = Frelk::Wexor::BuildPicaLightingProgram(Frelk::Wexor::DecodePicaFragmentLighting(packet.registers));
    return pixel;
}

// The lighting text of `packet` in one mode, inside the per-case harness shader.
std::string ShaderText(const WexorPicaDrawPacket& packet, bool parametric) {
    const auto state = Frelk::Wexor::DecodePicaFragmentLighting(packet.registers);
    std::string declarations, body, error;
    const std::string_view bump =
        parametric ? std::string_view(kParametricBump) : (state.bump_mode != 0 ? kCaseBumpSample : "");
    const std::string_view shadow =
        parametric ? std::string_view(kParametricShadow) : (state.shadow_factor ? kCaseShadowSample : "");
    EXPECT_TRUE(GenerateWexorPicaFragmentLightingSource(packet, bump, shadow, declarations, body, &error,
                                                        WexorPicaShaderBuildPurpose::Draw, parametric))
        << error;
    return LightingTestShader(declarations, body, parametric, LightingShaderShape::PerCase);
}

// Pixel x of row 0 (primary) or row 1 (secondary).
using Colors = std::vector<WexorPicaVec4>;
struct Drawn {
    Colors primary;
    Colors secondary;
};

// One draw of `cases` (pixel x takes case x) with the lighting tables as the renderer binds them: texel
// (entry, table) of a 256 x 24 R32_UINT texture at binding 13.
Drawn Draw(OffscreenVulkanRunner& runner, const std::string& shader, const std::vector<LightingCase>& cases,
           const WexorPicaLightingLutState* tables, const std::string& name) {
    OffscreenDraw draw;
    EXPECT_TRUE(CompilesToValidSpirv(shader, ShaderStage::Fragment, name, &draw.fragment_spirv));
    draw.width = static_cast<std::uint32_t>(cases.size());
    draw.height = 2;
    draw.format = ColorFormat::Rgba32F;
    draw.storage_data.resize(cases.size() * sizeof(LightingCase));
    std::memcpy(draw.storage_data.data(), cases.data(), draw.storage_data.size());
    if (tables != nullptr) {
        draw.uint_image = OffscreenUintImage{13, 256, 24, {tables->lut_words.begin(), tables->lut_words.end()}};
    }
    OffscreenImage image;
    std::string error;
    Drawn drawn;
    if (draw.fragment_spirv.empty() || !runner.Draw(draw, image, &error)) {
        ADD_FAILURE() << name << ": " << error;
        return drawn;
    }
    for (std::uint32_t x = 0; x < draw.width; ++x) {
        drawn.primary.push_back(
            {image.Float(x, 0, 0), image.Float(x, 0, 1), image.Float(x, 0, 2), image.Float(x, 0, 3)});
        drawn.secondary.push_back(
            {image.Float(x, 1, 0), image.Float(x, 1, 1), image.Float(x, 1, 2), image.Float(x, 1, 3)});
    }
    return drawn;
}

std::unique_ptr<OffscreenVulkanRunner> MakeRunner() {
    std::string error;
    auto runner = OffscreenVulkanRunner::Create(&error);
    EXPECT_NE(runner, nullptr) << error;
    return runner;
}

// Pixel inputs: quaternion, view, shadow sample (bump unused).
LightingCase Pixel(WexorPicaVec4 normquat, WexorPicaVec4 view, WexorPicaVec4 shadow = {1, 1, 1, 1}) {
    LightingCase pixel;
    pixel.normquat = normquat;
    pixel.view = view;
    pixel.shadow = shadow;
    return pixel;
}

constexpr WexorPicaVec4 kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// A view at angle theta from +z in the x-z plane: with the normal and a light along +z, N.H is
// cos(theta / 2) and N.V is cos(theta).
WexorPicaVec4 ViewAt(double theta) {
    return {static_cast<float>(std::sin(theta)), 0.0f, static_cast<float>(std::cos(theta)), 0.0f};
}

// Tables 0 (D0) and 3 (FR) are ramps the hand-computed pixels read: entry e of D0 holds 16 e with a
// difference of +8, entry e of FR 15 e + 100 with +7 (both continuous within a rounding). The others are
// random waves.
double D0Ramp(int entry, double delta) {
    return 16.0 * entry / 4095.0 + delta * 8.0 / 2047.0;
}
double FresnelRamp(int entry, double delta) {
    return (15.0 * entry + 100.0) / 4095.0 + delta * 7.0 / 2047.0;
}

std::shared_ptr<WexorPicaLightingLutState> Tables(LightingRandom& random) {
    auto tables = random.Tables();
    for (std::uint32_t e = 0; e < 256; ++e) {
        tables->lut_words[0 * 256 + e] = 16 * e | 8u << 12;
        tables->lut_words[3 * 256 + e] = (15 * e + 100) | 7u << 12;
    }
    tables->content_hash = ComputeWexorPicaLightingLutContentHash(*tables);
    return tables;
}

struct HandCase {
    const char* name;
    PicaRegisterStateBuilder builder;
    std::vector<LightingCase> pixels;
    std::vector<std::array<double, 8>> expected;  // primary RGBA, secondary RGBA
    bool tables;
};

// One directional light along +z, its four switches as given, into slot 0.
LightingRegisters OneDirectionalLight(PicaRegisterStateBuilder& builder, unsigned configuration) {
    LightingRegisters r(builder);
    r.Enable(true).LightCount(1).SlotLight(0, 0).Configuration(configuration).AllTablesOff();
    r.LightConfig(0, 1).Position(0, 0.0f, 0.0f, 1.0f);
    return r;
}

std::vector<HandCase> HandCases() {
    std::vector<HandCase> cases;
    {
        HandCase c{"no table: diffuse + ambient + global ambient; specular 0 + specular 1", {}, {}, {}, false};
        OneDirectionalLight(c.builder, 0)
            .Diffuse(0, {102, 51, 25})
            .Ambient(0, {26, 26, 26})
            .GlobalAmbient({13, 0, 51})
            .Specular0(0, {51, 0, 0})
            .Specular1(0, {0, 51, 10});
        c.pixels = {Pixel(kIdentity, {0.3f, -0.2f, 1.0f, 0.0f}), Pixel(kIdentity, ViewAt(2.0))};
        const std::array<double, 8> pixel = {(102 + 26 + 13) / 255.0,
                                             (51 + 26) / 255.0,
                                             (25 + 26 + 51) / 255.0,
                                             1.0,
                                             51 / 255.0,
                                             51 / 255.0,
                                             10 / 255.0,
                                             1.0};
        c.expected = {pixel, pixel};
        cases.push_back(std::move(c));
    }
    {
        HandCase c{"all colours zero: the global ambient and an empty secondary", {}, {}, {}, false};
        OneDirectionalLight(c.builder, 0).GlobalAmbient({40, 80, 120});
        c.pixels = {Pixel({0.2f, 0.1f, 0.3f, 0.9f}, {0.3f, 0.4f, 1.0f, 0.0f})};
        c.expected = {{40 / 255.0, 80 / 255.0, 120 / 255.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
        cases.push_back(std::move(c));
    }
    {
        HandCase c{"D0 ramp looked up by N.H, absolute", {}, {}, {}, true};
        OneDirectionalLight(c.builder, 0)
            .Specular0(0, {255, 102, 51})
            .InputOff(PicaLightingLutSampler::D0, false)
            .Input(PicaLightingLutSampler::D0, 0, true, 0);
        // N.H * 256 = 100.25, 3.5, 255.9 and 256 (the last entry, a whole step past it).
        const double scaled[] = {100.25, 3.5, 255.9, 256.0};
        for (double s : scaled) {
            c.pixels.push_back(Pixel(kIdentity, ViewAt(2.0 * std::acos(s / 256.0))));
            const int entry = std::min(static_cast<int>(std::floor(s)), 255);
            const double d0 = D0Ramp(entry, s - entry);
            c.expected.push_back({0, 0, 0, 1, d0, d0 * 102 / 255.0, d0 * 51 / 255.0, 1});
        }
        cases.push_back(std::move(c));
    }
    {
        HandCase c{"D0 ramp looked up by N.V, signed: negative inputs from entry 128 up", {}, {}, {}, true};
        OneDirectionalLight(c.builder, 0)
            .Specular0(0, {255, 255, 255})
            .InputOff(PicaLightingLutSampler::D0, false)
            .Input(PicaLightingLutSampler::D0, 2, false, 6);  // scale 0.25
        // N.V * 128 = -38.4 (index -39: entry 217) and 57.6.
        for (double s : {-38.4, 57.6}) {
            c.pixels.push_back(Pixel(kIdentity, ViewAt(std::acos(s / 128.0))));
            const int index = static_cast<int>(std::floor(s));
            const double d0 = 0.25 * D0Ramp(index < 0 ? index + 256 : index, s - index);
            c.expected.push_back({0, 0, 0, 1, d0, d0, d0, 1});
        }
        cases.push_back(std::move(c));
    }
    {
        HandCase c{"Fresnel into both alphas on the last slot, then the shadow alpha", {}, {}, {}, true};
        OneDirectionalLight(c.builder, 1)  // configuration 1 reads FR
            .LightCount(2)
            .SlotLight(1, 0)
            .GlobalAmbient({0, 51, 0})
            .FresnelSelector(3)
            .ShadowFactor(true, 0)
            .Config0Bit(19, true)  // shadow alpha
            .InputOff(PicaLightingLutSampler::FR, false)
            .Input(PicaLightingLutSampler::FR, 2, true, 0);
        c.pixels = {Pixel(kIdentity, {0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.5f})};
        const double f = FresnelRamp(255, 1.0) * 0.5;  // N.V = 1: entry 255, a whole step past it
        c.expected = {{0, 51 / 255.0, 0, f, 0, 0, 0, f}};
        cases.push_back(std::move(c));
    }
    return cases;
}

// Checks the pixels of `hand` that `drawn` holds from pixel `first` on.
void ExpectPixels(const HandCase& hand, const Drawn& drawn, std::size_t first, const char* mode) {
    ASSERT_GE(drawn.primary.size(), first + hand.pixels.size()) << hand.name;
    for (std::size_t x = 0; x < hand.pixels.size(); ++x) {
        for (int c = 0; c < 8; ++c) {
            const float got = c < 4 ? drawn.primary[first + x][c] : drawn.secondary[first + x][c - 4];
            EXPECT_NEAR(got, std::clamp(hand.expected[x][c], 0.0, 1.0), 2e-5)
                << hand.name << " (" << mode << ") pixel " << x << " channel " << c;
        }
    }
}

// Counts the channels where the parametric colours differ from the specialised ones by more than 2^-16
// (constants may fold differently from uniforms), reporting the first few.
int CountModeMismatches(const Drawn& parametric, const Drawn& specialised, int uses_tables) {
    int mismatches = 0;
    for (std::size_t x = 0; x < parametric.primary.size(); ++x) {
        for (int row = 0; row < 2; ++row) {
            const WexorPicaVec4& got = row == 0 ? parametric.primary[x] : parametric.secondary[x];
            const WexorPicaVec4& want = row == 0 ? specialised.primary[x] : specialised.secondary[x];
            for (int c = 0; c < 4; ++c) {
                if (std::isfinite(got[c]) && std::fabs(got[c] - want[c]) <= 0x1p-16f) continue;
                if (++mismatches <= 10) {
                    ADD_FAILURE() << "tables " << uses_tables << " pixel " << x << " row " << row << " channel " << c
                                  << ": parametric " << got[c] << ", specialised " << want[c];
                }
            }
        }
    }
    return mismatches;
}

// Every state is drawn from its specialised text, then all states of one table use at once from the
// parametric text, which must give the same colours; the hand-computed states must give their pixels in
// both modes. States that read no table are drawn without the table texture, so a sampler in their text
// would fail the draw. Each specialised state costs a shader and a pipeline build on lavapipe (about a
// second), so the random states are few and each is seen from several views.
TEST(PicaLightingLavapipe, BothModesGiveHandComputedPixelsAndTheSameColoursOverRandomStates) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);
    constexpr int kRandomStates = 24;
    constexpr int kPixels = 8;
    LightingRandom random(20240934);
    const auto tables = Tables(random);
    const std::vector<HandCase> hands = HandCases();

    std::vector<LightingCase> cases[2];  // by table use, in drawing order
    Drawn specialised[2];
    std::string parametric_text[2];
    std::vector<std::size_t> hand_first(hands.size());
    int lit_channels = 0;
    auto add = [&](const WexorPicaDrawPacket& packet, const std::vector<LightingCase>& pixels,
                   const std::string& name) -> Drawn {
        const bool uses_tables = WexorPicaFragmentLightingUsesLuts(packet);
        std::vector<LightingCase> state_cases;
        for (const LightingCase& pixel : pixels)
            state_cases.push_back(CaseOf(packet, pixel));
        const Drawn drawn =
            Draw(*runner, ShaderText(packet, false), state_cases, uses_tables ? tables.get() : nullptr, name);
        if (drawn.primary.size() != state_cases.size()) return drawn;
        cases[uses_tables].insert(cases[uses_tables].end(), state_cases.begin(), state_cases.end());
        specialised[uses_tables].primary.insert(specialised[uses_tables].primary.end(), drawn.primary.begin(),
                                                drawn.primary.end());
        specialised[uses_tables].secondary.insert(specialised[uses_tables].secondary.end(), drawn.secondary.begin(),
                                                  drawn.secondary.end());
        for (const WexorPicaVec4& color : drawn.secondary) {
            for (int c = 0; c < 3; ++c)
                lit_channels += color[c] > 0.0f && color[c] < 1.0f;
        }
        const std::string text = ShaderText(packet, true);
        if (parametric_text[uses_tables].empty()) parametric_text[uses_tables] = text;
        EXPECT_EQ(text, parametric_text[uses_tables]) << name;
        return drawn;
    };

    for (std::size_t h = 0; h < hands.size(); ++h) {
        WexorPicaDrawPacket packet = hands[h].builder.Packet();
        packet.lighting_luts = tables;
        ASSERT_EQ(WexorPicaFragmentLightingUsesLuts(packet), hands[h].tables) << hands[h].name;
        hand_first[h] = cases[hands[h].tables].size();
        ExpectPixels(hands[h], add(packet, hands[h].pixels, "lighting_hand_" + std::to_string(h) + ".frag"), 0,
                     "specialised");
    }
    for (int s = 0; s < kRandomStates; ++s) {
        WexorPicaDrawPacket packet = random.Registers().Packet();
        packet.lighting_luts = tables;
        std::vector<LightingCase> pixels(kPixels);
        for (LightingCase& pixel : pixels)
            random.PixelInputs(pixel);
        add(packet, pixels, "lighting_random_" + std::to_string(s) + ".frag");
    }
    EXPECT_GT(lit_channels, kRandomStates);  // the comparison is not one of saturated or black pixels

    for (int uses_tables = 0; uses_tables < 2; ++uses_tables) {
        ASSERT_FALSE(cases[uses_tables].empty());
        const Drawn parametric =
            Draw(*runner, parametric_text[uses_tables], cases[uses_tables], uses_tables ? tables.get() : nullptr,
                 uses_tables ? "lighting_parametric_tables.frag" : "lighting_parametric.frag");
        ASSERT_EQ(parametric.primary.size(), cases[uses_tables].size());
        EXPECT_EQ(CountModeMismatches(parametric, specialised[uses_tables], uses_tables), 0);
        for (std::size_t h = 0; h < hands.size(); ++h) {
            if (hands[h].tables == (uses_tables == 1)) ExpectPixels(hands[h], parametric, hand_first[h], "parametric");
        }
    }
}

}  // namespace
