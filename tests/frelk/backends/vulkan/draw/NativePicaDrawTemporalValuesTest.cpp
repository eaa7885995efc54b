// The temporal values of a tracked draw: the common rigid layout, the origin's screen motion between two
// uniform blocks (identity projection and view, the model's translation moving), and the correspondence
// kind table.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawTemporalValues.h"

namespace {

using Frelk::NativePicaCorrespondenceKind;
using Frelk::NativePicaRigidOriginMotion;

// A vertex uniform block with identity projection (f0..3) and view (f4..6) rows and a model (f20..22)
// that translates by (x, y, z).
std::vector<std::uint8_t> Uniforms(float x, float y, float z) {
    std::vector<std::uint8_t> bytes(1616);
    const auto row = [&](std::size_t index, std::array<float, 4> values) {
        std::memcpy(bytes.data() + 80 + index * 16, values.data(), 16);
    };
    row(0, {1, 0, 0, 0});
    row(1, {0, 1, 0, 0});
    row(2, {0, 0, 1, 0});
    row(3, {0, 0, 0, 1});
    row(4, {1, 0, 0, 0});
    row(5, {0, 1, 0, 0});
    row(6, {0, 0, 1, 0});
    row(20, {1, 0, 0, x});
    row(21, {0, 1, 0, y});
    row(22, {0, 0, 1, z});
    return bytes;
}

TEST(NativePicaDrawTemporalValues, TheOriginMovesByHalfItsClipDeltaWithTheJitterRemoved) {
    const std::vector<std::uint8_t> current = Uniforms(0.2f, -0.1f, 3);
    const std::vector<std::uint8_t> previous = Uniforms(0.4f, 0.1f, 3);
    const auto still = NativePicaRigidOriginMotion(current, current, false, {}, {});
    ASSERT_TRUE(still);
    EXPECT_FLOAT_EQ((*still)[0], 0.0f);
    const auto moved = NativePicaRigidOriginMotion(current, previous, false, {0.01f, 0.02f}, {0.04f, 0.0f});
    ASSERT_TRUE(moved);
    EXPECT_NEAR((*moved)[0], 0.5f * 0.2f + 0.5f * 0.04f - 0.01f, 1e-6f);
    EXPECT_NEAR((*moved)[1], 0.5f * 0.2f - 0.02f, 1e-6f);
    // Flipped: y is mirrored on both sides, so its motion turns round.
    const auto flipped = NativePicaRigidOriginMotion(current, previous, true, {}, {});
    ASSERT_TRUE(flipped);
    EXPECT_NEAR((*flipped)[1], -0.1f, 1e-6f);
    // Beyond the screen, not finite, or a block that does not decode: no motion.
    EXPECT_FALSE(NativePicaRigidOriginMotion(current, Uniforms(4.0f, 0, 3), false, {}, {}));
    EXPECT_FALSE(
        NativePicaRigidOriginMotion(current, Uniforms(std::numeric_limits<float>::quiet_NaN(), 0, 3), false, {}, {}));
    EXPECT_FALSE(NativePicaRigidOriginMotion(current, std::vector<std::uint8_t>(40), false, {}, {}));
}

TEST(NativePicaDrawTemporalValues, CorrespondenceKinds) {
    struct Row {
        bool valid;
        bool asks;
        std::uint8_t kind;
        std::uint8_t mode;
        std::uint8_t expected;
    };
    const std::array<Row, 9> rows = {{
        {true, true, 1, 0, 3},
        {true, false, 1, 0, 2},
        {true, false, 3, 0, 2},
        {false, true, 1, 0, 3},
        {false, false, 1, 0, 0},
        {false, false, 1, 1, 1},
        {true, true, 2, 0, 0},  // an even kind uses no rigid motion
        {true, true, 2, 1, 2},
        {false, true, 0, 1, 0},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.valid << row.asks << int(row.kind) << int(row.mode));
        EXPECT_EQ(NativePicaCorrespondenceKind(row.valid, row.asks, row.kind, row.mode), row.expected);
    }
}

TEST(NativePicaDrawTemporalValues, TheCommonRigidFormNeedsItsRowsAndInputsInRange) {
    Frelk::RendererDuomar::PicaVertexShaderHookLayout layout;
    layout.transform = {1, 0, 4, 4, 3, 20, 3, 0, 1};
    EXPECT_TRUE(Frelk::NativePicaCommonRigidForm(layout));
    Frelk::RendererDuomar::PicaVertexShaderHookLayout far = layout;
    far.transform.model_first_uniform = 94;  // three rows would pass register 95
    EXPECT_FALSE(Frelk::NativePicaCommonRigidForm(far));
    Frelk::RendererDuomar::PicaVertexShaderHookLayout input = layout;
    input.transform.normal_input = 16;
    EXPECT_FALSE(Frelk::NativePicaCommonRigidForm(input));
    EXPECT_FALSE(Frelk::NativePicaCommonRigidForm({}));
}

}  // namespace
