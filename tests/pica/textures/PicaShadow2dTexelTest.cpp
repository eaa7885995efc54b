// The Shadow2D texel arithmetic: the half-float decode of every pattern against Python's struct module,
// the PICA200 write rule and its saturating conversion, the comparison, and packing.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <vector>

#include "runtime/pica/textures/PicaShadow2dTexel.h"

namespace {

using Frelk::Wexor::ComparePicaShadow2d;
using Frelk::Wexor::DecodePicaFloat16;
using Frelk::Wexor::PackPicaShadow2d;
using Frelk::Wexor::UpdatePicaShadow2d;

TEST(PicaShadow2dTexelTest, EveryHalfFloatDecodesAsPythonStructDoes) {
    std::ifstream file(WEXOR_TEST_HALF_FLOAT_TABLE, std::ios::binary);
    ASSERT_TRUE(file) << WEXOR_TEST_HALF_FLOAT_TABLE;
    std::vector<std::uint8_t> bytes(std::size_t{1} << 18);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(file.gcount(), static_cast<std::streamsize>(bytes.size()));
    int mismatches = 0;
    for (std::uint32_t pattern = 0; pattern < 0x10000; ++pattern) {
        const std::uint8_t* word = bytes.data() + pattern * 4;
        const std::uint32_t expected = std::uint32_t{word[0]} | (std::uint32_t{word[1]} << 8) |
                                       (std::uint32_t{word[2]} << 16) | (std::uint32_t{word[3]} << 24);
        const float decoded = DecodePicaFloat16(static_cast<std::uint16_t>(pattern));
        // Python keeps no NaN payload, so NaNs agree as NaNs; everything else to the bit, signed zeros too.
        const bool agrees = std::isnan(std::bit_cast<float>(expected))
                                ? std::isnan(decoded)
                                : std::bit_cast<std::uint32_t>(decoded) == expected;
        if (!agrees && ++mismatches <= 8) {
            ADD_FAILURE() << std::hex << "half 0x" << pattern << ": 0x" << std::bit_cast<std::uint32_t>(decoded)
                          << ", expected 0x" << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // NaN mantissas are kept (Python's table cannot show it).
    EXPECT_EQ(std::bit_cast<std::uint32_t>(DecodePicaFloat16(0x7E01)), 0x7FC02000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(DecodePicaFloat16(0xFC01)), 0xFF802000u);
}

TEST(PicaShadow2dTexelTest, WritesFollowTheDepthAndIntensityRule) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint32_t texel;
        std::uint32_t depth;
        std::uint32_t intensity;
        float constant;
        float linear;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // A fragment at or behind the stored depth leaves every bit alone, whatever it carries.
        {"equal depth", 0x0003E8C8u, 1000, 0, 1.0f, 0.0f, 0x0003E8C8u},
        {"deeper", 0x0003E8C8u, 5000, 10, kNaN, kNaN, 0x0003E8C8u},
        {"beyond 24 bits", 0xFFFFFF12u, 0xFFFFFFFFu, 0, 1.0f, 1.0f, 0xFFFFFF12u},
        // A hard fragment takes the depth and keeps the stored intensity.
        {"hard", PackPicaShadow2d(1000, 77), 500, 0, 1.0f, 1.0f, PackPicaShadow2d(500, 77)},
        {"hard at zero depth", PackPicaShadow2d(1, 9), 0, 0, 1.0f, 1.0f, PackPicaShadow2d(0, 9)},
        // A soft one keeps the depth: 200 / (1 + 2 * 500 / 1000) = 100, and never raises the intensity.
        {"attenuated", PackPicaShadow2d(1000, 255), 500, 200, 1.0f, 2.0f, PackPicaShadow2d(1000, 100)},
        {"stored is lower", PackPicaShadow2d(1000, 50), 500, 200, 1.0f, 2.0f, PackPicaShadow2d(1000, 50)},
        {"truncated", PackPicaShadow2d(1000, 255), 500, 201, 2.0f, 0.0f, PackPicaShadow2d(1000, 100)},
        {"intensity above 255", PackPicaShadow2d(1000, 255), 500, 1000, 2.0f, 0.0f, PackPicaShadow2d(1000, 127)},
        // The conversion saturates instead of being undefined.
        {"zero attenuation", PackPicaShadow2d(1000, 40), 500, 200, 0.0f, 0.0f, PackPicaShadow2d(1000, 40)},
        {"beyond 2^32", PackPicaShadow2d(1000, 40), 500, 200, 1e-30f, 0.0f, PackPicaShadow2d(1000, 40)},
        {"negative", PackPicaShadow2d(1000, 40), 500, 200, -1.0f, 0.0f, PackPicaShadow2d(1000, 0)},
        {"NaN constant", PackPicaShadow2d(1000, 40), 500, 200, kNaN, 0.0f, PackPicaShadow2d(1000, 0)},
        {"infinite linear", PackPicaShadow2d(1000, 40), 500, 200, 1.0f, kInf, PackPicaShadow2d(1000, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdatePicaShadow2d(c.texel, c.depth, c.intensity, c.constant, c.linear), c.expected) << c.name;
    }
}

TEST(PicaShadow2dTexelTest, ComparisonShadowsAtAndBehindTheStoredDepth) {
    const std::uint32_t texel = PackPicaShadow2d(1000, 51);
    EXPECT_FLOAT_EQ(ComparePicaShadow2d(texel, 999), 0.2f);
    EXPECT_EQ(ComparePicaShadow2d(texel, 1000), 0.0f);
    EXPECT_EQ(ComparePicaShadow2d(texel, 1001), 0.0f);
    EXPECT_EQ(ComparePicaShadow2d(PackPicaShadow2d(0, 255), 0), 0.0f);
    EXPECT_EQ(ComparePicaShadow2d(PackPicaShadow2d(0xFFFFFF, 255), 0), 1.0f);
}

TEST(PicaShadow2dTexelTest, PackingSaturatesBothFields) {
    EXPECT_EQ(PackPicaShadow2d(0x123456, 0x78), 0x12345678u);
    EXPECT_EQ(PackPicaShadow2d(0x1000000, 256), 0xFFFFFFFFu);
    EXPECT_EQ(PackPicaShadow2d(0xFFFFFFFFu, 0), 0xFFFFFF00u);
    EXPECT_EQ(PackPicaShadow2d(0, 0xFFFFFFFFu), 0x000000FFu);
}

}  // namespace
