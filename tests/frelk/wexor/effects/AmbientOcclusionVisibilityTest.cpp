// The CPU forms of the ambient-occlusion composite formulas: the response encoding of the normal guide's
// alpha and the three visibility resolutions, with the rules for values that are not numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/AmbientOcclusionVisibility.h"

namespace Frelk::Wexor {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(AmbientOcclusionVisibilityTest, ResponseEncodingAndDecodingFollowTheTable) {
    struct Case {
        float in;
        float encoded;
        float decoded;
    };
    const Case cases[] = {
        {2.0f, 1.0f, 1.0f},    {1.0f, 1.0f, 1.0f}, {0.5f, 0.75f, 0.0f}, {0.0f, 0.5f, 0.0f},  {-0.5f, 0.5f, 0.0f},
        {0.75f, 0.875f, 0.5f}, {kNan, 1.0f, 1.0f}, {kInf, 1.0f, 1.0f},  {-kInf, 1.0f, 1.0f}, {0.9f, 0.95f, 0.8f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(EncodeAmbientOcclusionResponse(c.in), c.encoded) << c.in;
        EXPECT_FLOAT_EQ(DecodeAmbientOcclusionResponse(c.in), c.decoded) << c.in;
    }
    // Encoding a response in [0, 1] and decoding it gives the response back.
    for (float r = 0.0f; r <= 1.0f; r += 0.125f) {
        EXPECT_FLOAT_EQ(DecodeAmbientOcclusionResponse(EncodeAmbientOcclusionResponse(r)), r);
    }
}

TEST(AmbientOcclusionVisibilityTest, ScalarVisibilityMixesTowardsTheClampedOcclusionByTheResponse) {
    struct Case {
        float ao;
        float alpha;
        float expected;
    };
    const Case cases[] = {
        {0.25f, 1.0f, 0.25f},  // full response
        {0.25f, 0.5f, 1.0f},   // no response
        {0.25f, 0.0f, 1.0f},   // below no response
        {0.25f, 0.75f, 0.625f}, {-3.0f, 1.0f, 0.0f},  {4.0f, 1.0f, 1.0f}, {kNan, 1.0f, 1.0f},
        {kInf, 1.0f, 1.0f},     {0.25f, kNan, 0.25f},  // a guide alpha that is not a number: full response
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ResolveAmbientOcclusionVisibility(c.ao, c.alpha), c.expected) << c.ao << " " << c.alpha;
    }
}

TEST(AmbientOcclusionVisibilityTest, RgbVisibilitySelectsTheAmbientGuideOnlyWhereItsAlphaSaysSo) {
    struct Case {
        float ao;
        float alpha;
        std::array<float, 4> guide;
        std::array<float, 3> expected;
    };
    const Case cases[] = {
        // The guide's channels are the responses.
        {0.5f, 0.5f, {1.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.75f}},
        {0.5f, 0.5f, {2.0f, -1.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.75f}},
        // Below 0.5, negative or non-finite guide alpha: the scalar response everywhere.
        {0.5f, 1.0f, {0.0f, 0.0f, 0.0f, 0.49f}, {0.5f, 0.5f, 0.5f}},
        {0.5f, 1.0f, {0.0f, 0.0f, 0.0f, -1.0f}, {0.5f, 0.5f, 0.5f}},
        {0.5f, 1.0f, {0.0f, 0.0f, 0.0f, kNan}, {0.5f, 0.5f, 0.5f}},
        {0.5f, 1.0f, {0.0f, 0.0f, 0.0f, kInf}, {0.5f, 0.5f, 0.5f}},
        // A non-finite channel alone takes the scalar response (here none).
        {0.5f, 0.5f, {1.0f, kNan, kInf, 1.0f}, {0.5f, 1.0f, 1.0f}},
        // Non-finite occlusion counts as none.
        {kNan, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const auto got = ResolveAmbientOcclusionVisibilityRgb(c.ao, c.alpha, c.guide);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "ao " << c.ao << " channel " << i;
        }
    }
}

TEST(AmbientOcclusionVisibilityTest, SceneVisibilityStaysBetweenTheOcclusionAndNone) {
    struct Case {
        float ao;
        float coverage;
        float expected;
    };
    const Case cases[] = {
        {0.2f, 1.0f, 0.2f}, {0.2f, 0.0f, 1.0f}, {0.2f, 0.5f, 0.6f}, {0.2f, 7.0f, 0.2f},  {0.2f, -1.0f, 1.0f},
        {0.2f, kNan, 1.0f}, {0.2f, kInf, 1.0f}, {kNan, 1.0f, 1.0f}, {-2.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ResolveSceneAmbientOcclusionVisibility(c.ao, c.coverage), c.expected)
            << c.ao << " " << c.coverage;
    }
    for (float ao = -0.5f; ao <= 1.5f; ao += 0.0625f) {
        for (float coverage = -0.5f; coverage <= 1.5f; coverage += 0.03125f) {
            const float v = ResolveSceneAmbientOcclusionVisibility(ao, coverage);
            EXPECT_GE(v, std::clamp(ao, 0.0f, 1.0f));
            EXPECT_LE(v, 1.0f);
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
