// The lighting, depth and fog decoding of a draw's uniform blocks: present flags, the light slots, the
// feature view's consistency rules and the fog table.
#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frelk/wexor/texture_packs/VavareCityHash.h"
#include "tests/frelk/wexor/scene/support/UniformBlockBuilder.h"

namespace {

using Frelk::RendererDuomar::PicaFragmentFeatureView;
using Frelk::Wexor::DecodePicaNativeDrawEnvironment;
using Frelk::Wexor::DecodePicaNativeFogLut;
using Frelk::Wexor::HashPicaUniformBytes;
using Frelk::Wexor::PicaNativeDrawEnvironment;
using Frelk::Wexor::SceneTest::UniformBlockBuilder;

// A draw's vertex and fragment uniform bytes are decoded together with a feature view into
// lighting, depth and fog states. Each state has a flag that says whether it is known, kept apart
// from whether the feature is switched on, so fog or lighting that is off can still be present.
// Most tests fill one block and pass an empty one for the other stage. The environment holds the
// fog table's hash and entry count but not its values; those are read back with
// DecodePicaNativeFogLut, which needs the block again along with the decoded state.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t kVertexBytes = 1616;
constexpr std::size_t kFragmentBytes = 6112;

// The plain accepted view: nothing switched on and an empty light layout. The fog view is built on
// it.
PicaFragmentFeatureView FeaturesWithoutLighting() {
    PicaFragmentFeatureView features;
    features.schema = 1;
    return features;
}

// Lighting on with the given hardware light numbers.
PicaFragmentFeatureView FeaturesWithLights(std::initializer_list<std::uint8_t> lights) {
    // Lighting goes with schema 2 here, where the unlit views use 1. Each number is written at the
    // current count, which is then raised, so the list is dense and in the order given.
    PicaFragmentFeatureView features;
    features.schema = 2;
    features.lightingEnabled = true;
    for (const std::uint8_t light : lights) {
        features.lightingLayout.light_ids[features.lightingLayout.light_count++] = light;
    }
    return features;
}

// The decoder accepts the fog flag together with mode 5. With another mode the view contradicts
// itself and neither fog nor lighting is decoded.
PicaFragmentFeatureView FeaturesWithFog() {
    PicaFragmentFeatureView features = FeaturesWithoutLighting();
    features.fogEnabled = true;
    features.fogMode = 5;
    features.fogDepthFlipped = true;
    return features;
}

UniformBlockBuilder FogBlock() {
    UniformBlockBuilder block(kFragmentBytes);
    block.Floats(128, {0.25f, 0.5f, 0.75f, 1.0f});
    // Float i holds i / 256, so a value read back tells which of the 256 floats it came from.
    for (std::size_t i = 0; i < 256; ++i) {
        block.Float(144 + 4 * i, static_cast<float>(i) / 256.0f);
    }
    return block;
}

PicaNativeDrawEnvironment Decode(const UniformBlockBuilder& vertex, const UniformBlockBuilder& fragment,
                                 const PicaFragmentFeatureView& features) {
    return DecodePicaNativeDrawEnvironment(vertex.Bytes(), fragment.Bytes(), features);
}

TEST(PicaNativeDrawEnvironmentTest, VertexLightPresenceFollowsTheBlockSize) {
    struct Case {
        std::size_t size;
        bool present;
        int lights;
    };
    // Below 4 bytes nothing is known; below 1504 the lights' registers are not all there.
    for (const Case& c : {Case{3, false, 0}, Case{4, true, 0}, Case{1503, true, 0}, Case{1504, true, 3}}) {
        // The builder gets at least 4 bytes for the boolean word, and the resize below then cuts
        // the block to the size under test.
        UniformBlockBuilder vertex(std::max<std::size_t>(c.size, 4));
        if (c.size >= 4) {
            vertex.Boolean(9);
        }
        if (c.size >= 1504) {
            // A register with a zero direction would not count as a light, so all three get one.
            // The count of 3 at 1504 bytes, against 0 at 1503, then depends on the size alone.
            vertex.Register(80, 0, 0, 2, 0).Register(83, 1, 0, 0, 0).Register(86, 0, 3, 0, 0);
        }
        vertex.Mutable().resize(c.size);
        const auto environment = Decode(vertex, UniformBlockBuilder(0), FeaturesWithoutLighting());
        EXPECT_EQ(environment.lighting.vertexLightingPresent, c.present) << c.size;
        EXPECT_EQ(environment.lighting.vertexLightingEnabled, c.present) << c.size;
        EXPECT_EQ(environment.lighting.vertexLightCount, c.lights) << c.size;
    }
}

TEST(PicaNativeDrawEnvironmentTest, ZeroDirectionIsSkippedAndOtherLightsAreNormalisedAndNegated) {
    UniformBlockBuilder vertex(kVertexBytes);
    vertex.Boolean(9)
        .Register(80, 0, 3, 4, 0)
        .Register(81, 0.1f, 0.2f, 0.3f, 1)
        .Register(82, 0.4f, 0.5f, 0.6f, 1)
        .Register(83, 0, 0, 0, 0)  // no direction: not a light
        .Register(84, 9, 9, 9, 9)
        .Register(86, -2, 0, 0, 0)
        .Register(87, 0.7f, 0.8f, 0.9f, 1);
    const auto lighting = Decode(vertex, UniformBlockBuilder(0), FeaturesWithoutLighting()).lighting;
    ASSERT_TRUE(lighting.vertexLightingPresent);
    // The remaining lights close up: the one from register 86 lands in slot 1, and slot 2 stays
    // empty. An index into vertexLights is therefore not the number of the light in the registers.
    ASSERT_EQ(lighting.vertexLightCount, 2);
    EXPECT_FLOAT_EQ(lighting.vertexLights[0].direction[1], -0.6f);
    EXPECT_FLOAT_EQ(lighting.vertexLights[0].direction[2], -0.8f);
    EXPECT_FLOAT_EQ(lighting.vertexLights[0].color[2], 0.3f);
    EXPECT_FLOAT_EQ(lighting.vertexLights[0].secondColor[0], 0.4f);
    // The register's (-2, 0, 0) is scaled to length 1 and negated, giving (1, 0, 0).
    EXPECT_FLOAT_EQ(lighting.vertexLights[1].direction[0], 1.0f);
    EXPECT_FLOAT_EQ(lighting.vertexLights[1].color[1], 0.8f);
    EXPECT_TRUE(lighting.vertexLights[1].present);
    EXPECT_FALSE(lighting.vertexLights[2].present);
}

TEST(PicaNativeDrawEnvironmentTest, NonFiniteLightRegisterClearsEveryVertexLight) {
    UniformBlockBuilder vertex(kVertexBytes);
    // The NaN sits in the fourth component of the last register, far from the first light, whose
    // own registers are finite. The lights are taken together or not at all, while the enabled
    // flag comes from the boolean and survives.
    vertex.Boolean(9).Register(80, 0, 0, 1, 0).Register(88, 0, 0, 0, kNaN);  // the last light's second colour
    const auto lighting = Decode(vertex, UniformBlockBuilder(0), FeaturesWithoutLighting()).lighting;
    EXPECT_FALSE(lighting.vertexLightingPresent);
    EXPECT_TRUE(lighting.vertexLightingEnabled);
    EXPECT_EQ(lighting.vertexLightCount, 0);
    EXPECT_FALSE(lighting.vertexLights[0].present);
}

TEST(PicaNativeDrawEnvironmentTest, DepthStateNeedsItsBytesAndFiniteValues) {
    struct Case {
        std::size_t size;
        float scale;
        float expectedScale;
        float expectedOffset;
        bool present;
    };
    // The fields are taken one by one as their bytes become available: 119 bytes leave the
    // defaults 0 and 1, 120 bring the scale, 124 the offset, and 128 the W-buffer word that
    // completes the state. A NaN scale is still copied, but present and wBuffering stay false, so
    // the values may be used only after checking present.
    for (const Case& c :
         {Case{119, 2.0f, 0.0f, 1.0f, false}, Case{120, 2.0f, 2.0f, 1.0f, false}, Case{124, 2.0f, 2.0f, 0.5f, false},
          Case{128, 2.0f, 2.0f, 0.5f, true}, Case{128, kNaN, kNaN, 0.5f, false}}) {
        UniformBlockBuilder fragment(128);
        fragment.Float(116, c.scale).Float(120, 0.5f).Word(124, 1);
        fragment.Mutable().resize(c.size);
        const auto depth = Decode(UniformBlockBuilder(0), fragment, FeaturesWithoutLighting()).lighting.depthState;
        EXPECT_EQ(depth.present, c.present) << c.size;
        EXPECT_EQ(depth.wBuffering, c.present) << c.size;
        EXPECT_FLOAT_EQ(depth.depthOffset, c.expectedOffset) << c.size;
        // NaN never compares equal, so the expected NaN needs its own check.
        if (std::isnan(c.expectedScale)) {
            EXPECT_TRUE(std::isnan(depth.depthScale));
        } else {
            EXPECT_FLOAT_EQ(depth.depthScale, c.expectedScale) << c.size;
        }
    }
}

// Light 3's seven values at their arrays' slots, with a marker per array.
UniformBlockBuilder FragmentLightBlock(std::uint8_t light) {
    UniformBlockBuilder fragment(kFragmentBytes);
    for (std::size_t array = 0; array < 7; ++array) {
        const float marker = static_cast<float>(array + 1);
        // Seven arrays of eight 16-byte slots start at 1184, 128 bytes apart. For light 3 the
        // fifth array's slot is at 1184 + 512 + 48 = 1744. The arrays end at 1184 + 896 = 2080,
        // where the global ambient colour begins.
        fragment.Floats(1184 + 128 * array + 16 * light, {marker, marker + 0.5f, marker + 0.25f, 0});
    }
    fragment.Floats(2080, {0.1f, 0.2f, 0.3f, 1.0f});
    return fragment;
}

TEST(PicaNativeDrawEnvironmentTest, FragmentLightsAreDecodedByLightNumber) {
    const auto lighting = Decode(UniformBlockBuilder(0), FragmentLightBlock(3), FeaturesWithLights({3})).lighting;
    ASSERT_TRUE(lighting.fragmentLightingPresent);
    EXPECT_TRUE(lighting.fragmentLightingEnabled);
    EXPECT_EQ(lighting.lightingLayout.light_count, 1);
    // The slot is the hardware light number and not the position in the layout: light 3 is the
    // first one listed, yet slot 0 stays undecoded. The markers 1 to 7 below show which array each
    // field was read from.
    const auto& light = lighting.fragmentLights[3];
    EXPECT_TRUE(light.decoded && light.present);
    EXPECT_FLOAT_EQ(light.specular0[0], 1.0f);
    EXPECT_FLOAT_EQ(light.specular1[1], 2.5f);
    EXPECT_FLOAT_EQ(light.diffuse[2], 3.25f);
    EXPECT_FLOAT_EQ(light.ambient[0], 4.0f);
    EXPECT_FLOAT_EQ(light.position[0], 5.0f);
    EXPECT_FLOAT_EQ(light.spotDirection[1], 6.5f);
    EXPECT_FLOAT_EQ(light.distanceAttenuation[0], 7.0f);
    EXPECT_FLOAT_EQ(light.distanceAttenuation[1], 7.5f);
    EXPECT_FLOAT_EQ(lighting.globalAmbient[2], 0.3f);
    EXPECT_FALSE(lighting.fragmentLights[0].decoded);
}

TEST(PicaNativeDrawEnvironmentTest, FragmentLightingFailuresLeaveNoLightsAndNoAmbient) {
    // A non-finite position of the listed light, or a block too short for the lights.
    UniformBlockBuilder poisoned = FragmentLightBlock(3);
    // The position array starts at 1184 + 4 * 128 = 1696. Light 3 adds 48 and the y component 4,
    // so the NaN is at byte 1748.
    poisoned.Float(1696 + 16 * 3 + 4, kNaN);
    UniformBlockBuilder shortBlock = FragmentLightBlock(3);
    // The global ambient colour takes bytes 2080 to 2095, so a block of 2095 bytes lacks just its
    // last byte. That is enough to lose the lights as well.
    shortBlock.Mutable().resize(2095);
    for (const UniformBlockBuilder* fragment : {&poisoned, &shortBlock}) {
        const auto lighting = Decode(UniformBlockBuilder(0), *fragment, FeaturesWithLights({3})).lighting;
        EXPECT_FALSE(lighting.fragmentLightingPresent);
        // The enabled flag follows the feature view and not the block, so it stays true when the
        // values could not be decoded. Enabled without present means lit by unknown lights.
        EXPECT_TRUE(lighting.fragmentLightingEnabled);
        EXPECT_FALSE(lighting.fragmentLights[3].decoded);
        EXPECT_EQ(lighting.globalAmbient[0], 0.0f);
    }
}

TEST(PicaNativeDrawEnvironmentTest, FeatureViewThatContradictsItselfDecodesNeitherLightingNorFog) {
    // Each view takes one that is accepted elsewhere and changes a single field, so each rule is
    // tested alone. The fog block itself is intact, which leaves the view as the sole reason for
    // the missing fog.
    PicaFragmentFeatureView wrongSchema = FeaturesWithFog();
    wrongSchema.schema = 3;
    PicaFragmentFeatureView fogFlagWithoutMode = FeaturesWithFog();
    fogFlagWithoutMode.fogMode = 4;
    PicaFragmentFeatureView lightsWhileOff = FeaturesWithLights({1});
    lightsWhileOff.lightingEnabled = false;
    PicaFragmentFeatureView invalidLayout = FeaturesWithLights({1});
    invalidLayout.lightingLayout.configuration = 7;
    for (const PicaFragmentFeatureView* features :
         {&wrongSchema, &fogFlagWithoutMode, &lightsWhileOff, &invalidLayout}) {
        const auto environment = Decode(UniformBlockBuilder(0), FogBlock(), *features);
        EXPECT_FALSE(environment.fog.present);
        EXPECT_FALSE(environment.lighting.fragmentLightingPresent);
        EXPECT_FALSE(environment.lighting.fragmentLightingEnabled);
    }
    // Lighting off with an empty layout: known to be unlit.
    const auto unlit = Decode(UniformBlockBuilder(0), FogBlock(), FeaturesWithoutLighting());
    // Present and not enabled is a definite answer, unlike the rejected views above, where both
    // flags are false and nothing is known about the lighting.
    EXPECT_TRUE(unlit.lighting.fragmentLightingPresent);
    EXPECT_FALSE(unlit.lighting.fragmentLightingEnabled);
    EXPECT_TRUE(unlit.fog.present);
}

TEST(PicaNativeDrawEnvironmentTest, FogTableIsHashedAndReadBackAsPairs) {
    const UniformBlockBuilder fragment = FogBlock();
    const auto fog = Decode(UniformBlockBuilder(0), fragment, FeaturesWithFog()).fog;
    ASSERT_TRUE(fog.present);
    EXPECT_EQ(fog.entryCount, 128);
    EXPECT_EQ(fog.fogMode, 5);
    EXPECT_EQ(fog.fogDepthFlipped, 1);
    EXPECT_FLOAT_EQ(fog.color[1], 0.5f);
    // The hash covers the 1024 raw bytes of the table from offset 144, without the fog colour
    // before it.
    EXPECT_EQ(fog.tableHash, Wexor::Renderer::VavareCityHash64(fragment.Bytes().subspan(144, 1024)));
    std::array<std::array<float, 2>, 128> pairs{};
    ASSERT_TRUE(DecodePicaNativeFogLut(fragment.Bytes(), fog, pairs));
    // Pair i: the value and difference at 144 + 16 (i / 2) + 8 (i mod 2), i.e. floats 2i and 2i + 1.
    EXPECT_FLOAT_EQ(pairs[0][0], 0.0f);
    // Pair 1 starts at 144 + 8 = 152, which is float 2. Pair 127 starts at 144 + 16 * 63 + 8 =
    // 1160, and its second float, number 255, is the last one of the table.
    EXPECT_FLOAT_EQ(pairs[1][0], 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(pairs[127][1], 255.0f / 256.0f);
    // A destination with 127 places is refused outright and not filled as far as it goes.
    std::array<std::array<float, 2>, 127> tooFew{};
    EXPECT_FALSE(DecodePicaNativeFogLut(fragment.Bytes(), fog, tooFew));
}

TEST(PicaNativeDrawEnvironmentTest, OneNonFiniteFogValueMeansNoFogAndNoTable) {
    UniformBlockBuilder fragment = FogBlock();
    // Float 200 is the value of pair 100, in the middle of the table, so checking just the ends
    // would not find it.
    fragment.Float(144 + 4 * 200, std::numeric_limits<float>::infinity());
    const auto fog = Decode(UniformBlockBuilder(0), fragment, FeaturesWithFog()).fog;
    EXPECT_FALSE(fog.present);
    std::array<std::array<float, 2>, 128> pairs{};
    // A marker that shows the destination is left untouched when the read fails, so a caller keeps
    // its previous contents.
    pairs[0] = {42.0f, 42.0f};
    EXPECT_FALSE(DecodePicaNativeFogLut(fragment.Bytes(), fog, pairs));
    EXPECT_EQ(pairs[0][0], 42.0f);
    // A state decoded from a finite table does not vouch for a block whose table has since gone bad.
    const auto good = Decode(UniformBlockBuilder(0), FogBlock(), FeaturesWithFog()).fog;
    // The state says present and counts 128 entries, but the block passed with it is the bad one.
    // The read has to examine the bytes it is given.
    EXPECT_FALSE(DecodePicaNativeFogLut(fragment.Bytes(), good, pairs));
    // Fog off: the state is known, with no table.
    const auto off = Decode(UniformBlockBuilder(0), FogBlock(), FeaturesWithoutLighting()).fog;
    // Without fog the state is still known, but its entry count is 0, so there is nothing to read
    // back even though the block holds a complete table.
    EXPECT_TRUE(off.present);
    EXPECT_EQ(off.entryCount, 0);
    EXPECT_FALSE(DecodePicaNativeFogLut(FogBlock().Bytes(), off, pairs));
}

TEST(PicaNativeDrawEnvironmentTest, UniformHashIsNeverZeroForBytes) {
    // Zero is the result for an empty range, which lets a caller tell no bytes from hashed ones.
    // Other input gets the plain city hash, as the three bytes below show.
    EXPECT_EQ(HashPicaUniformBytes({}), 0u);
    const std::array<std::uint8_t, 3> bytes = {1, 2, 3};
    EXPECT_EQ(HashPicaUniformBytes(bytes), Wexor::Renderer::VavareCityHash64(bytes));
    EXPECT_NE(HashPicaUniformBytes(bytes), 0u);
}

}  // namespace
