// The unit emission over the blend-factor table and the clamp, and the registry's frame exchange: what an
// observation publishes at the next frame start, what falls back to 1.0, and that 0 is never followed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frelk/wexor/shadows/PicaSurfaceEmission.h"

namespace {

using namespace Frelk::RendererDuomar;

// A program whose last stage passes its constant colour through (colour and alpha source 14): the TEV
// result is that constant whatever the other inputs are, in steps of 1/255 as the combiners compute, so
// the colours below are multiples of 1/255 (0.2 = 51/255).
PicaTevProgram ConstantProgram() {
    PicaTevProgram program;
    program.stages[5][0] = 0x000e000e;
    return program;
}

float Emission(const std::array<float, 4>& color, const NativeBlendState& blend) {
    std::array<std::array<float, 4>, 6> constants{};
    constants[5] = color;
    return PicaUnitSurfaceEmission(ConstantProgram(), constants, {}, blend);
}

TEST(PicaSurfaceEmissionTest, SourceFactorTable) {
    // Colour (0.6, 0.2, 0.8) with alpha 0.4; blend constant (0.3, 0.6, 0.9, 0.2). Expected: the largest of
    // colour x factor per channel, worked out by hand.
    const std::array<float, 4> color{0.6f, 0.2f, 0.8f, 0.4f};
    struct Row {
        std::uint8_t factor;
        float expected;
    };
    const Row rows[] = {
        {0, 0.0f}, {1, 0.8f},   {2, 0.64f},  {3, 0.24f},  {4, 0.8f},   {5, 0.8f},   {6, 0.32f}, {7, 0.48f},  {8, 0.8f},
        {9, 0.8f}, {10, 0.72f}, {11, 0.42f}, {12, 0.16f}, {13, 0.64f}, {14, 0.32f}, {15, 0.8f}, {200, 0.8f},
    };
    for (const Row& row : rows) {
        NativeBlendState blend;
        blend.enabled = 1;
        blend.source_rgb = row.factor;
        blend.dest_rgb = 7;
        const float constant[4] = {0.3f, 0.6f, 0.9f, 0.2f};
        std::copy(constant, constant + 4, blend.constant_color);
        EXPECT_NEAR(Emission(color, blend), row.expected, 1e-6f) << "source factor " << int(row.factor);
    }
}

TEST(PicaSurfaceEmissionTest, BlendingOffOrPlainReplacementTakesTheColourWhole) {
    const std::array<float, 4> color{0.2f, 0.6f, 0.4f, 0.0f};
    NativeBlendState off;
    off.source_rgb = 0;  // ignored while blending is off
    EXPECT_NEAR(Emission(color, off), 0.6f, 1e-6f);
    NativeBlendState replacement;
    replacement.enabled = 1;
    EXPECT_NEAR(Emission(color, replacement), 0.6f, 1e-6f);
    // Equation subtract is no plain replacement: the source factor (source alpha, 0 here) applies.
    replacement.equation_rgb = 1;
    replacement.source_rgb = 6;
    EXPECT_EQ(Emission(color, replacement), 0.0f);  // source alpha 0
}

TEST(PicaSurfaceEmissionTest, ChannelsClampWithNanAsZero) {
    NativeBlendState off;
    EXPECT_EQ(Emission({2.5f, 0.0f, 0.0f, 1.0f}, off), 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Emission({nan, nan, nan, 1.0f}, off), 0.0f);
    EXPECT_NEAR(Emission({nan, 0.4f, -4.0f, 1.0f}, off), 0.4f, 1e-6f);
    NativeBlendState oneMinusAlpha;
    oneMinusAlpha.enabled = 1;
    oneMinusAlpha.source_rgb = 7;
    EXPECT_EQ(Emission({1.0f, 1.0f, 1.0f, 1.0f}, oneMinusAlpha), 0.0f);
}

TEST(PicaSurfaceEmissionTest, WhiteInputsReachTheCombiners) {
    // A zero program replaces with the primary colour, which the estimate sets to white.
    EXPECT_EQ(PicaUnitSurfaceEmission(PicaTevProgram{}, {}, {}, NativeBlendState{}), 1.0f);
}

class PicaSurfaceEmissionRegistryTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        registry().Follow({});
        registry().BeginFrame();
    }
    static PicaSurfaceEmissionRegistry& registry() { return PicaSurfaceEmissionRegistry::Instance(); }
};

TEST_F(PicaSurfaceEmissionRegistryTest, ObservationsPublishAtTheNextFrameStart) {
    const std::vector<std::uint64_t> keys{0, 11, 12};
    registry().Follow(keys);
    EXPECT_FALSE(registry().Follows(11));  // not before the frame start publishes the set
    registry().BeginFrame();
    EXPECT_TRUE(registry().Follows(11));
    EXPECT_FALSE(registry().Follows(0));
    EXPECT_FALSE(registry().Follows(13));
    registry().Observe(11, 0.2f);
    registry().Observe(11, 0.7f);
    registry().Observe(11, 0.4f);
    EXPECT_EQ(registry().Strength(11), 1.0f);  // still the last frame's table
    registry().BeginFrame();
    EXPECT_EQ(registry().Strength(11), 0.7f);
    EXPECT_EQ(registry().Strength(12), 1.0f);  // followed, never drawn

    // Not drawn the next frame: the strength stays.
    registry().BeginFrame();
    EXPECT_EQ(registry().Strength(11), 0.7f);

    // No longer followed: back to 1.0, and the published set is empty.
    registry().Follow({});
    registry().BeginFrame();
    EXPECT_EQ(registry().Strength(11), 1.0f);
    EXPECT_FALSE(registry().Follows(11));
}

TEST_F(PicaSurfaceEmissionRegistryTest, AFollowReplacesThePendingSet) {
    const std::vector<std::uint64_t> first{21, 22};
    const std::vector<std::uint64_t> second{22};
    registry().Follow(first);
    registry().BeginFrame();
    registry().Observe(21, 0.3f);
    registry().Observe(22, 0.6f);
    registry().Follow(second);
    registry().BeginFrame();
    EXPECT_EQ(registry().Strength(21), 1.0f);
    EXPECT_EQ(registry().Strength(22), 0.6f);
    EXPECT_FALSE(registry().Follows(21));
}

// FollowsAny is asked instead of Follows for every unit of a draw: it must be true exactly when some key
// is followed, for the set the last frame start published (zero keys are dropped, so a set of zeros
// follows nothing).
TEST_F(PicaSurfaceEmissionRegistryTest, FollowsAnyIsWhetherSomeKeyIsFollowed) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> keys;
    };
    const std::vector<Case> cases = {
        {"nothing", {}},
        {"only zero", {0}},
        {"zeros", {0, 0}},
        {"one key", {31}},
        {"zero and two keys", {0, 32, 33}},
        {"nothing again", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before = registry().FollowsAny();
        registry().Follow(c.keys);
        EXPECT_EQ(registry().FollowsAny(), before);  // the pending set is not published yet
        registry().BeginFrame();
        bool followed = false;
        for (const std::uint64_t key : c.keys) {
            followed = followed || registry().Follows(key);
        }
        EXPECT_EQ(registry().FollowsAny(), followed);
    }
}

}  // namespace
