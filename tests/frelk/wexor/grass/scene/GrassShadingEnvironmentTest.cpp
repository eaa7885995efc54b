// The grass shading environment: decoding a ground draw's blocks into world lights, depth mapping and fog,
// and the CPU lighting, depth and fog evaluations the blade programs are compared against.
#include "frelk/wexor/grass/scene/GrassShadingEnvironment.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/scene/support/UniformBlockBuilder.h"

namespace Frelk::Wexor {
namespace {

using SceneTest::UniformBlockBuilder;

// Uniform blocks built byte by byte are decoded into a GrassShadingEnvironment, and three
// evaluators are then checked against values worked out by hand. Decoding combines the vertex
// block's lights, the fragment block's depth and fog, the feature view's fog switch and a
// view-to-world matrix. The evaluators get environments set up directly, so their tests do not
// depend on the decoder. Input that cannot be evaluated gives fixed results: lighting and fog of
// 1, and a depth of 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
using Matrix = std::array<float, 16>;
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr Matrix kDropX{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // maps x to nothing
// Exchanges x and y, which turns the first light's (0, -0.6, -0.8) into (-0.6, 0, -0.8). The
// identity could not show whether the matrix is applied at all.
constexpr Matrix kSwapXY{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Three vertex lights (direction, colour, second colour from registers 80, 83 and 86); lighting on.
UniformBlockBuilder ThreeLights() {
    // Each light takes three registers in a row. The stored direction is normalised and negated:
    // (0, 3, 4) has length 5 and becomes (0, -0.6, -0.8). The second light's colours leave the
    // range 0 to 1 on purpose, for the clamping checks.
    UniformBlockBuilder vertex(1616);
    vertex.Boolean(9)
        .Register(80, 0, 3, 4, 0)  // towards the light: (0, -0.6, -0.8)
        .Register(81, 0.1f, 0.2f, 0.3f, 1)
        .Register(82, 0.4f, 0.5f, 0.6f, 1)
        .Register(83, -2, 0, 0, 0)  // (1, 0, 0)
        .Register(84, 1.5f, 0.8f, 0.9f, 1)
        .Register(85, -0.5f, 0.1f, 0.1f, 1)
        .Register(86, 0, 0, 2, 0)  // (0, 0, -1)
        .Register(87, 0.7f, 0.8f, 0.9f, 1)
        .Register(88, 0.2f, 0.2f, 0.2f, 1);
    return vertex;
}

// Flag and mode have to agree, 5 with fog and 0 without, or the decoder rejects the view. The
// flipped flag comes out as fog.reversed.
RendererDuomar::PicaFragmentFeatureView Features(bool fog) {
    RendererDuomar::PicaFragmentFeatureView features;
    features.schema = 1;
    features.fogEnabled = fog;
    features.fogMode = fog ? 5 : 0;
    features.fogDepthFlipped = fog;
    return features;
}

// Depth scale -1, offset 1 with W-buffering at 116..127; fog colour at 128 and table floats i / 256 at 144.
UniformBlockBuilder Fragment(std::size_t size = 6112) {
    // The block is written at full size and cut afterwards, so a short block holds the same bytes
    // up to its end and the writes at fixed offsets always fit.
    UniformBlockBuilder fragment(6112);
    fragment.Float(116, -1.0f).Float(120, 1.0f).Word(124, 1);
    fragment.Floats(128, {0.25f, 1.5f, -0.75f, 1.0f});
    for (std::size_t i = 0; i < 256; ++i) {
        fragment.Float(144 + 4 * i, static_cast<float>(i) / 256.0f);
    }
    fragment.Mutable().resize(size);
    return fragment;
}

TEST(GrassShadingEnvironmentTest, DecodingTakesTheNativeLightsDepthAndFog) {
    const UniformBlockBuilder lights = ThreeLights();
    const UniformBlockBuilder fragment = Fragment();
    const GrassShadingEnvironment all =
        DecodeGrassShadingEnvironment(lights.Bytes(), fragment.Bytes(), Features(true), kIdentity);
    ASSERT_EQ(all.lightCount, 3);
    EXPECT_EQ(all.lights[0].direction, (std::array<float, 3>{0.0f, -0.6f, -0.8f}));
    EXPECT_EQ(all.lights[0].diffuse, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    // The register's second colour becomes the ambient part and the first one the diffuse part.
    EXPECT_EQ(all.lights[0].ambient, (std::array<float, 3>{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(all.lights[1].diffuse, (std::array<float, 3>{1.0f, 0.8f, 0.9f}));  // clamped
    EXPECT_EQ(all.lights[1].ambient, (std::array<float, 3>{0.0f, 0.1f, 0.1f}));
    EXPECT_TRUE(all.lights[2].enabled);
    EXPECT_TRUE(all.depth.valid);
    EXPECT_TRUE(all.depth.wBuffer);
    EXPECT_EQ(all.depth.scale, -1.0f);
    EXPECT_EQ(all.depth.offset, 1.0f);
    ASSERT_TRUE(all.fog.enabled);
    EXPECT_TRUE(all.fog.reversed);
    // The fog colour is clamped like the light colours: 1.5 becomes 1 and -0.75 becomes 0.
    EXPECT_EQ(all.fog.color, (std::array<float, 3>{0.25f, 1.0f, 0.0f}));
    // Entry i takes the floats 2i and 2i + 1, so entry 1 starts at float 2 and entry 127 ends at
    // float 255.
    EXPECT_FLOAT_EQ(all.fog.table[1][0], 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(all.fog.table[127][1], 255.0f / 256.0f);

    // The world directions come from the view-to-world matrix.
    const GrassShadingEnvironment swapped =
        DecodeGrassShadingEnvironment(lights.Bytes(), fragment.Bytes(), Features(true), kSwapXY);
    EXPECT_EQ(swapped.lights[0].direction, (std::array<float, 3>{-0.6f, 0.0f, -0.8f}));

    // A light whose direction the matrix maps to nothing is dropped; the third moves up.
    const GrassShadingEnvironment dropped =
        DecodeGrassShadingEnvironment(lights.Bytes(), fragment.Bytes(), Features(true), kDropX);
    ASSERT_EQ(dropped.lightCount, 2);
    EXPECT_EQ(dropped.lights[1].direction, (std::array<float, 3>{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(dropped.lights[1].diffuse, (std::array<float, 3>{0.7f, 0.8f, 0.9f}));
    // Moving the third light up must not leave a copy of it enabled in its old slot.
    EXPECT_FALSE(dropped.lights[2].enabled);

    struct Case {
        const char* name;
        bool lightingOn;
        bool fog;
        std::size_t fragmentBytes;
        std::uint8_t lights;
        bool fogEnabled;
        bool depthValid;
    };
    // Lights, fog and depth fail independently. The table fills bytes 144 to 1167, so 144 + 1023
    // cuts its last byte and costs the fog, while the depth values at 116 to 127 are still
    // complete.
    const Case cases[] = {
        {"vertex lighting off", false, true, 6112, 0, true, true},
        {"fog off in the features", true, false, 6112, 3, false, true},
        {"a table cut short", true, true, 144 + 1023, 3, false, true},
        {"no fragment block", true, true, 0, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new block for each case, because the first one clears a byte in it.
        UniformBlockBuilder vertex = ThreeLights();
        if (!c.lightingOn) {
            vertex.Mutable()[1] = 0;  // boolean uniform 9
        }
        const UniformBlockBuilder block = Fragment(c.fragmentBytes);
        const GrassShadingEnvironment environment =
            DecodeGrassShadingEnvironment(vertex.Bytes(), block.Bytes(), Features(c.fog), kIdentity);
        EXPECT_EQ(environment.lightCount, c.lights);
        EXPECT_EQ(environment.fog.enabled, c.fogEnabled);
        EXPECT_EQ(environment.depth.valid, c.depthValid);
    }
    const GrassShadingEnvironment none = DecodeGrassShadingEnvironment({}, {}, Features(false), kIdentity);
    EXPECT_EQ(none.lightCount, 0);
    EXPECT_FALSE(none.fog.enabled);
    EXPECT_FALSE(none.depth.valid);
}

GrassShadingEnvironment OneLight(bool enabled = true) {
    GrassShadingEnvironment environment;
    // The count is 1 even for a disabled light. The environment then has a light to evaluate that
    // adds nothing, which differs from having no lights: lighting 0 and evaluated, against 1 and
    // not evaluated.
    environment.lights[0] = {{0, 1, 0}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f}, enabled};
    environment.lightCount = 1;
    return environment;
}

TEST(GrassShadingEnvironmentTest, LightingIsTwoSidedDiffuseWithTheAmbientShare) {
    // The sine of 60 degrees. With 0.5 for y the normal has length 1 and meets the light's axis at
    // a cosine of 0.5.
    const float s60 = std::sqrt(3.0f) / 2.0f;
    GrassShadingEnvironment bright = OneLight();
    bright.lights[1] = {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, true};
    bright.lightCount = 2;
    struct Case {
        const char* name;
        GrassShadingEnvironment environment;
        std::array<float, 3> normal;
        float lighting;
        float ratio;
        bool evaluated;
    };
    // Facing the light gives 0.5 + 0.25 = 0.75 with an ambient share of 0.25 / 0.75 = 1/3, and
    // facing away gives the same because the sign of the cosine is dropped. At 60 degrees the
    // diffuse part halves to 0.25, so the share is 0.5. The saturated case sums to 1.5 + 0.75 =
    // 2.25: the lighting is clamped to 1, but the share is taken from the unclamped sum.
    const Case cases[] = {
        {"zero normal", OneLight(), {0, 0, 0}, 1, 1, false},
        {"NaN normal", OneLight(), {kNaN, 1, 0}, 1, 1, false},
        {"no lights", GrassShadingEnvironment{}, {0, 1, 0}, 1, 1, false},
        {"facing the light, normalised", OneLight(), {0, 2, 0}, 0.75f, 1.0f / 3.0f, true},
        {"facing away", OneLight(), {0, -1, 0}, 0.75f, 1.0f / 3.0f, true},
        {"at 60 degrees", OneLight(), {s60, 0.5f, 0}, 0.5f, 0.5f, true},
        {"a disabled light", OneLight(false), {0, 1, 0}, 0, 1, true},
        {"saturated", bright, {0, 1, 0}, 1, 0.75f / 2.25f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrassLightingResult result = EvaluateGrassLighting(c.environment, c.normal);
        EXPECT_EQ(result.evaluated, c.evaluated);
        for (std::size_t channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(result.lighting[channel], c.lighting, 1e-6f);
            EXPECT_NEAR(result.ambientRatio[channel], c.ratio, 1e-6f);
        }
    }
}

TEST(GrassShadingEnvironmentTest, DepthFollowsTheNativeMapping) {
    const GrassPicaDepthState mapping{-1.0f, 1.0f, false, true};
    const GrassPicaDepthState wBuffered{0.5f, 0.0f, true, true};
    struct Case {
        const char* name;
        GrassPicaDepthState depth;
        std::array<float, 4> clip;
        float expected;
    };
    // Mapped depth is z / w * scale + offset: 0.25 * -1 + 1 = 0.75. With W-buffering the result is
    // 0.5 * 0.5 = 0.25, where a division by w would leave 0.125. The clamped case reaches 2 + 1 =
    // 3 before it is cut to 1. The refused inputs give 0 and not a clamped value: a w of -1e-8
    // would otherwise end at 1, and so would an infinite w.
    const Case cases[] = {
        {"mapped", mapping, {0, 0, 0.5f, 2}, 0.75f},
        {"W-buffered", wBuffered, {0, 0, 0.5f, 2}, 0.25f},
        {"clamped", mapping, {0, 0, -4, 2}, 1.0f},
        {"invalid mapping", GrassPicaDepthState{-1.0f, 1.0f, false, false}, {0, 0, 0.5f, 2}, 0.0f},
        {"w at 1e-7", mapping, {0, 0, 0.5f, 1e-7f}, 0.0f},
        {"w at -1e-8", mapping, {0, 0, 0.5f, -1e-8f}, 0.0f},
        {"NaN z", mapping, {0, 0, kNaN, 2}, 0.0f},
        {"infinite w", mapping, {0, 0, 0.5f, std::numeric_limits<float>::infinity()}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(EvaluateGrassPicaDepth(c.depth, c.clip), c.expected);
    }
}

TEST(GrassShadingEnvironmentTest, FogInterpolatesItsTable) {
    GrassPicaFogState fog;
    fog.enabled = true;
    for (std::size_t i = 0; i < kGrassPicaFogEntries; ++i) {
        // Value i / 128 and difference 1 / 128 make the table a straight line, so the expected
        // factor equals the depth.
        fog.table[i] = {static_cast<float>(i) / 128.0f, 1.0f / 128.0f};
    }
    GrassPicaFogState reversed = fog;
    reversed.reversed = true;
    GrassPicaFogState disabled = fog;
    disabled.enabled = false;
    struct Case {
        const char* name;
        const GrassPicaFogState* fog;
        float depth;
        float expected;
    };
    // Depth 0.5 + 0.25 / 128 falls a quarter of the way past entry 64, which adds a quarter of its
    // difference. Depth 1 has no entry 128 to read: it takes entry 127 with its whole difference,
    // 127/128 + 1/128 = 1. Reversed fog looks up 1 - 0.25 = 0.75.
    const Case cases[] = {
        {"at an entry", &fog, 0.5f, 0.5f},
        {"between entries", &fog, 0.5f + 0.25f / 128.0f, 0.5f + 0.25f / 128.0f},
        {"the last entry's difference", &fog, 1.0f, 1.0f},
        {"below the table", &fog, -0.5f, 0.0f},
        {"reversed", &reversed, 0.25f, 0.75f},
        {"NaN depth", &fog, kNaN, 1.0f},
        {"disabled", &disabled, 0.25f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(SampleGrassPicaFog(*c.fog, c.depth), c.expected);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
