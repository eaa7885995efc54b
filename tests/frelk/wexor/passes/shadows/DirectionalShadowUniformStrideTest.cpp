// The uniform arena's slot distance against the device's constant-buffer offset alignment.
#include <gtest/gtest.h>

#include <cstdint>

#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"

namespace {

TEST(DirectionalShadowUniformStride, SmallestAlignedDistanceHoldingOneBlock) {
    struct Case {
        std::uint32_t alignment;
        std::uint32_t stride;
    };
    const Case cases[] = {{0, 128}, {1, 128}, {2, 128}, {48, 144}, {64, 128}, {100, 200}, {128, 128}, {256, 256}};
    for (const Case& c : cases) {
        EXPECT_EQ(Frelk::Wexor::DirectionalShadowUniformStride(c.alignment), c.stride) << "alignment " << c.alignment;
    }
}

}  // namespace
