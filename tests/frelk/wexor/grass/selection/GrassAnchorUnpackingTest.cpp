// The CPU decode of packed blade fields inverts the world placement's packing (the compaction program's
// own decode is compared with it on lavapipe, in the compactor's tests).
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/grass/selection/GrassAnchorUnpacking.h"

namespace Frelk::Wexor {
namespace {

TEST(GrassAnchorUnpackingTest, DirectionHalvesDecodeLowFirstAndClampTheMostNegative) {
    struct Case {
        std::uint32_t packed;
        std::array<float, 2> direction;
    };
    for (const Case& c : {Case{0x00000000u, {0.0f, 0.0f}}, Case{0x7FFF8001u, {-1.0f, 1.0f}},
                          Case{0x80008000u, {-1.0f, -1.0f}},  // -32768 / 32767 clamps to -1
                          Case{0x00004000u, {16384.0f / 32767.0f, 0.0f}}}) {
        EXPECT_EQ(UnpackGrassDirection(c.packed), c.direction) << std::hex << c.packed;
    }
    std::mt19937 random(272);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) {
        const float x = unit(random);
        const float y = unit(random);
        const std::array<float, 2> back = UnpackGrassDirection(GrassPackSnorm16x2(x, y));
        ASSERT_NEAR(back[0], x, 0.5f / 32767.0f);
        ASSERT_NEAR(back[1], y, 0.5f / 32767.0f);
    }
}

TEST(GrassAnchorUnpackingTest, NormalInvertsTheOctahedralPackingOverTheSphere) {
    std::mt19937 random(114);
    std::normal_distribution<float> gauss;
    for (int i = 0; i < 4000; ++i) {
        std::array<float, 3> n{gauss(random), gauss(random), gauss(random)};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) {
            c /= length;
        }
        const std::array<float, 3> back = UnpackGrassNormal(GrassPackOctahedralNormal(n));
        const float backLength = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
        ASSERT_NEAR(backLength, 1.0f, 1e-6f);
        for (int axis = 0; axis < 3; ++axis) {
            ASSERT_NEAR(back[axis], n[axis], 1e-4f) << "normal " << n[0] << ", " << n[1] << ", " << n[2];
        }
    }
    // The corners of the fold, including both signs of zero and the pair a normal without length packs as.
    struct Case {
        std::uint32_t packed;
        std::array<float, 3> normal;
    };
    for (const Case& c : {Case{0x7FFF7FFFu, {0.0f, 0.0f, -1.0f}}, Case{0x7FFF0000u, {0.0f, 1.0f, 0.0f}},
                          Case{0x00000000u, {0.0f, 0.0f, 1.0f}}, Case{0x80018001u, {0.0f, 0.0f, -1.0f}},
                          Case{0x00007FFFu, {1.0f, 0.0f, 0.0f}}}) {
        const std::array<float, 3> back = UnpackGrassNormal(c.packed);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(back[axis], c.normal[axis], 1e-6f) << std::hex << c.packed << " axis " << axis;
        }
    }
}

// The block decoders run several lanes per instruction: every lane must give the single decode's bits. All
// low halves against high halves of every sign and magnitude (and the reverse) cover the fold's corners;
// lengths not a multiple of the lane count leave a remainder that takes the single decode.
TEST(GrassAnchorUnpackingTest, BlockDecodesEqualTheSingleDecodesBitForBit) {
    std::vector<std::uint32_t> packed;
    for (const std::uint32_t other :
         {0x0000u, 0x0001u, 0x3FFFu, 0x4000u, 0x7FFEu, 0x7FFFu, 0x8000u, 0x8001u, 0xC000u, 0xC001u, 0xFFFFu}) {
        for (std::uint32_t half = 0; half <= 0xFFFFu; ++half) {
            packed.push_back(other << 16 | half);
            packed.push_back(half << 16 | other);
        }
    }
    std::mt19937 random(2720);
    for (int i = 0; i < 200000; ++i) {
        packed.push_back(random());
    }
    for (const std::size_t count : {packed.size(), std::size_t{7}, std::size_t{3}, std::size_t{0}}) {
        const std::span<const std::uint32_t> words = std::span(packed).first(count);
        std::vector<std::array<float, 3>> normals(count);
        std::vector<std::array<float, 2>> directions(count);
        UnpackGrassNormals(words, normals);
        UnpackGrassDirections(words, directions);
        for (std::size_t i = 0; i < count; ++i) {
            const std::array<float, 3> normal = UnpackGrassNormal(words[i]);
            const std::array<float, 2> direction = UnpackGrassDirection(words[i]);
            ASSERT_EQ(std::memcmp(&normal, &normals[i], sizeof normal), 0) << std::hex << words[i];
            ASSERT_EQ(std::memcmp(&direction, &directions[i], sizeof direction), 0) << std::hex << words[i];
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
