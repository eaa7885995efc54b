// The packed fields of world blades: snorm16 pairs and octahedral normals, decoded the way the GPU
// programs decode them.
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "support/GrassWorldPlacementFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassWorldPlacementFixtures;

float Half(std::uint32_t packed, int which) {
    const auto bits = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> (16 * which)));
    return std::max(static_cast<float>(bits) / 32767.0f, -1.0f);
}

// The decoder of the blade shaders: fold the lower hemisphere back, then normalise.
std::array<float, 3> DecodeOctahedral(std::uint32_t packed) {
    std::array<float, 3> n{Half(packed, 0), Half(packed, 1), 0.0f};
    n[2] = 1.0f - std::fabs(n[0]) - std::fabs(n[1]);
    const float fold = std::max(-n[2], 0.0f);
    n[0] += n[0] >= 0.0f ? -fold : fold;
    n[1] += n[1] >= 0.0f ? -fold : fold;
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / length, n[1] / length, n[2] / length};
}

TEST(GrassWorldAnchorPackingTest, Snorm16RoundsHalvesAwayFromZeroAfterClamping) {
    struct Case {
        float value;
        std::uint16_t bits;
    };
    const Case cases[] = {
        {1.0f, 0x7FFF},  {-1.0f, 0x8001}, {0.0f, 0x0000}, {0.5f, 16384},  // 16383.5 rounds up
        {-0.5f, 0xC000},                                                  // -16383.5 rounds down
        {3.0f, 0x7FFF},  {-7.0f, 0x8001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(GrassPackSnorm16x2(c.value, 0.0f), c.bits);
        EXPECT_EQ(GrassPackSnorm16x2(0.0f, c.value), std::uint32_t{c.bits} << 16);
    }
}

TEST(GrassWorldAnchorPackingTest, OctahedralNormalsRoundTrip) {
    std::mt19937 random(211);
    std::normal_distribution<float> gauss;
    for (int i = 0; i < 4000; ++i) {
        std::array<float, 3> n{gauss(random), gauss(random), gauss(random)};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) {
            c /= length;
        }
        const std::array<float, 3> back = DecodeOctahedral(GrassPackOctahedralNormal(n));
        for (int axis = 0; axis < 3; ++axis) {
            ASSERT_NEAR(back[axis], n[axis], 1e-4f) << "normal " << n[0] << ", " << n[1] << ", " << n[2];
        }
    }
    // The axes and the fold's signs of zero: -z with zero x and y folds to the +x, +y corner.
    const std::array<std::array<float, 3>, 6> axes{
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (const auto& n : axes) {
        const std::array<float, 3> back = DecodeOctahedral(GrassPackOctahedralNormal(n));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(back[axis], n[axis], 1e-4f);
        }
    }
    EXPECT_EQ(GrassPackOctahedralNormal({0.0f, 0.0f, -1.0f}), 0x7FFF7FFFu);
    EXPECT_EQ(GrassPackOctahedralNormal({0.0f, 0.0f, 0.0f}), 0x7FFF0000u);
    EXPECT_EQ(GrassPackOctahedralNormal({NAN, 0.0f, 1.0f}), 0x7FFF0000u);
}

TEST(GrassWorldAnchorPackingTest, NormalWithoutLengthAfterTransformPacksAsUp) {
    // The transform flattens y away, so the upward anchor normal has no length in the world.
    const std::vector<GrassAnchor> anchors{Anchor(1, 2, 3, 9), Anchor(4, 5, 6, 10)};
    GrassWorldPlacementRequest request;
    request.anchors = anchors;
    request.objectToWorld = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    request.normalOffset = 2.0f;
    const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
    ASSERT_EQ(placement.instances.size(), 2u);
    for (const GrassWorldAnchor& blade : placement.instances) {
        EXPECT_EQ(blade.normal, 0x7FFF0000u);
        EXPECT_EQ(blade.position[1], 2.0f) << "the root moves along the substituted up normal";
    }
}

}  // namespace
}  // namespace Frelk::Wexor
