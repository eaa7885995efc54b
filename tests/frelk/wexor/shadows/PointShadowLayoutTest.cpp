// The point shadow atlas layout, the slot choice with its sticky slots, the face matrices against the face
// table, and the face culling test.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <vector>

#include "frelk/wexor/shadows/PointShadowLayout.h"

namespace {

using namespace Frelk::RendererDuomar;

// Takes intensity before radius, while the record holds radius first: Light(1, {0, 0, 0}, 1, 0)
// has intensity 1 and radius 0.
PointShadowLight Light(std::uint64_t id, std::array<float, 3> position, float intensity = 1.0f, float radius = 1.0f) {
    return {id, position, radius, intensity};
}

// Keeps empty slots as id 0, so an index in the result is the slot number and the length is always
// kPointShadowSlotLimit.
std::vector<std::uint64_t> Ids(const std::array<PointShadowSlot, kPointShadowSlotLimit>& slots) {
    std::vector<std::uint64_t> ids;
    for (const PointShadowSlot& slot : slots) {
        ids.push_back(slot.id);
    }
    return ids;
}

TEST(PointShadowLayoutTest, LayoutAndItsLimits) {
    // A tile is the face plus 4 texels, with six faces across and one row per slot: 512 + 4 = 516,
    // 6 x 516 = 3096 wide and 4 x 516 = 2064 high.
    EXPECT_EQ(BuildPointShadowLayout(512, 4), (PointShadowLayout{512, 516, 4, 3096, 2064}));
    EXPECT_TRUE(BuildPointShadowLayout(512, 4).Consistent());
    EXPECT_EQ(BuildPointShadowLayout(64, 8), (PointShadowLayout{64, 68, 8, 408, 544}));
    // Eight slots pass above and nine are refused, as are zero slots and a zero face size. A
    // refusal is the default layout, which is not consistent.
    for (const auto& [face, slots] : {std::pair{512u, 9u}, std::pair{512u, 0u}, std::pair{0u, 4u}}) {
        EXPECT_EQ(BuildPointShadowLayout(face, slots), PointShadowLayout{}) << face << " x " << slots;
        EXPECT_FALSE(BuildPointShadowLayout(face, slots).Consistent());
    }
    PointShadowLayout edited = BuildPointShadowLayout(512, 4);
    edited.atlasHeight += 1;
    EXPECT_FALSE(edited.Consistent());
}

TEST(PointShadowLayoutTest, SlotRecordsAndRefusals) {
    // Far is radius times range, 2 x 8 = 16, and near is far / 64 = 0.25.
    const PointShadowSlot slot = BuildPointShadowSlot(Light(3, {1, 2, 3}, 1.0f, 2.0f), 8.0f);
    EXPECT_EQ(slot.id, 3u);
    EXPECT_EQ(slot.far, 16.0f);
    EXPECT_EQ(slot.near, 0.25f);
    const float inf = std::numeric_limits<float>::infinity();
    // Id 0 marks an empty slot, so it cannot name a light. The other entries have a non-finite
    // position or a radius that is zero, negative or infinite.
    const PointShadowLight refused[] = {Light(0, {0, 0, 0}), Light(1, {inf, 0, 0}), Light(1, {0, 0, 0}, 1, 0),
                                        Light(1, {0, 0, 0}, 1, -1), Light(1, {0, 0, 0}, 1, inf)};
    for (const PointShadowLight& light : refused) {
        EXPECT_EQ(BuildPointShadowSlot(light, 8.0f), PointShadowSlot{});
    }
    EXPECT_EQ(BuildPointShadowSlot(Light(1, {0, 0, 0}), 0.0f), PointShadowSlot{});
}

TEST(PointShadowLayoutTest, SelectionOrderStickySlotsAndLimits) {
    const std::array<PointShadowSlot, kPointShadowSlotLimit> none{};
    const std::array<float, 3> camera{0, 0, 0};
    struct Case {
        const char* name;
        std::vector<PointShadowLight> lights;
        std::uint32_t slotCount;
        std::vector<std::uint64_t> previousIds;  // slot i held id previousIds[i]
        std::vector<std::uint64_t> expected;
    };
    // Reach distance is the camera distance less far, but not below 0: lights at 30 and 10 give 26
    // and 6, so the nearer one wins although it is dimmer. Ties go to the higher intensity, then
    // to the smaller id. Held lights keep their slot and the rest fill the free slots in order:
    // with light 1 held in slot 2, lights 2 and 3 take slots 0 and 1.
    const std::vector<Case> cases = {
        // Range 4 and radius 1: far 4, so lights within 4 of the camera reach it (reach distance 0).
        {"brighter first at reach 0", {Light(10, {1, 0, 0}, 2), Light(11, {2, 0, 0}, 5)}, 8, {}, {11, 10}},
        {"equal intensity: smaller id", {Light(12, {1, 0, 0}, 2), Light(11, {2, 0, 0}, 2)}, 8, {}, {11, 12}},
        {"nearer reach first", {Light(20, {30, 0, 0}, 9), Light(21, {10, 0, 0}, 1)}, 8, {}, {21, 20}},
        {"duplicates: the first occurrence", {Light(5, {1, 0, 0}, 1), Light(5, {9, 0, 0}, 9)}, 8, {}, {5}},
        {"held slot 2 stays, even sorting first",
         {Light(1, {1, 0, 0}, 9), Light(2, {1, 0, 0}, 5), Light(3, {1, 0, 0}, 4)},
         8,
         {0, 0, 1},
         {2, 3, 1}},
        {"three slots, five candidates: the two farthest ignored",
         {Light(1, {50, 0, 0}), Light(2, {1, 0, 0}), Light(3, {60, 0, 0}), Light(4, {2, 0, 0}), Light(5, {3, 0, 0})},
         3,
         {},
         {2, 4, 5}},
        {"a held light that dropped out frees its slot", {Light(7, {1, 0, 0})}, 3, {9, 0, 0}, {7}},
        {"a held slot beyond the slot count is not kept",
         {Light(7, {1, 0, 0}), Light(8, {1, 0, 0}, 2)},
         2,
         {0, 0, 7},
         {8, 7}},
    };
    for (const Case& c : cases) {
        std::array<PointShadowSlot, kPointShadowSlotLimit> previous = none;
        for (std::size_t i = 0; i < c.previousIds.size(); ++i) {
            // Only the id is filled in, so a held light has to be recognized by its id alone.
            previous[i].id = c.previousIds[i];
        }
        std::vector<std::uint64_t> expected = c.expected;
        expected.resize(kPointShadowSlotLimit, 0);
        EXPECT_EQ(Ids(SelectPointShadowSlots(c.lights, camera, 4.0f, c.slotCount, previous)), expected) << c.name;
    }
}

TEST(PointShadowLayoutTest, FaceMatricesFollowTheFaceTable) {
    const PointShadowLayout layout = BuildPointShadowLayout(60, 2);                    // tile 64: widening 64 / 60
    const PointShadowSlot slot = BuildPointShadowSlot(Light(4, {1, 2, -3}, 1, 2), 8);  // far 16, near 0.25
    const double u = 64.0 / 60.0;
    for (std::uint32_t face = 0; face < 6; ++face) {
        const PointShadowFace& f = PointShadowFaces()[face];
        const std::array<float, 16> m = BuildPointShadowFaceMatrix(slot, face, layout);
        // Eigen maps the 16 floats as column-major, so the matrix has to be stored in that order.
        const Eigen::Matrix4f clip = Eigen::Map<const Eigen::Matrix4f>(m.data());
        // The points lie on the near plane, on the far plane, at a corner of the tile and inside
        // it. The third has side 5u at distance 5, so x is 1 and y is -1; the fourth gives x = -1
        // / u / 3 = -0.3125 and y = 0.625.
        for (const auto& [along, side, lift] : {std::tuple{0.25, 0.0, 0.0}, std::tuple{16.0, 0.0, 0.0},
                                                std::tuple{5.0, 5.0 * u, -5.0 * u}, std::tuple{3.0, -1.0, 2.0}}) {
            Eigen::Vector4f p;
            for (int k = 0; k < 3; ++k) {
                p[k] = static_cast<float>(slot.position[k] + along * f.forward[k] + side * f.right[k] + lift * f.up[k]);
            }
            p[3] = 1.0f;
            const Eigen::Vector4f q = clip * p;
            EXPECT_NEAR(q[3], along, 1e-4) << "face " << face;
            EXPECT_NEAR(q[0] / q[3], side / u / along, 1e-5) << "face " << face;
            EXPECT_NEAR(q[1] / q[3], lift / u / along, 1e-5) << "face " << face;
            // Depth runs from 0 at near to 1 at far, but not linearly: at distance 5 it is 16 /
            // 15.75 x 0.95, about 0.965.
            const double depth = (16.0 / (16.0 - 0.25)) * (1.0 - 0.25 / along);
            EXPECT_NEAR(q[2] / q[3], depth, 1e-5) << "face " << face;
        }
    }
    // A face index past 5, an empty slot or a default layout yields the all-zero matrix.
    EXPECT_EQ(BuildPointShadowFaceMatrix(slot, 6, layout), (std::array<float, 16>{}));
    EXPECT_EQ(BuildPointShadowFaceMatrix(PointShadowSlot{}, 0, layout), (std::array<float, 16>{}));
    EXPECT_EQ(BuildPointShadowFaceMatrix(slot, 0, PointShadowLayout{}), (std::array<float, 16>{}));
}

TEST(PointShadowLayoutTest, FaceCullingAgainstBoxes) {
    const PointShadowLayout layout = BuildPointShadowLayout(512, 1);
    const PointShadowSlot slot = BuildPointShadowSlot(Light(4, {0, 0, 0}, 1, 1), 10);  // far 10, near 0.15625
    const auto box = [](std::array<float, 3> min, std::array<float, 3> max) { return ShadowBounds{min, max, true}; };
    struct Case {
        const char* name;
        std::uint32_t face;
        ShadowBounds bounds;
        bool expected;
    };
    // The frustum widens by 516 / 512 per unit of distance, so at x = 2 it reaches about 2.02 to
    // the side and misses a box that starts at y = 5. The box ending at x = 0.1 lies wholly before
    // near, 10 / 64 = 0.15625.
    const Case cases[] = {
        {"in front of +x", 0, box({3, -1, -1}, {4, 1, 1}), true},
        {"behind the light for +x", 0, box({-4, -1, -1}, {-3, 1, 1}), false},
        {"in front of -x", 1, box({-4, -1, -1}, {-3, 1, 1}), true},
        {"beyond far", 0, box({11, -1, -1}, {12, 1, 1}), false},
        {"off to the side of +x", 0, box({1, 5, -0.5f}, {2, 6, 0.5f}), false},
        {"the light inside the box", 3, box({-1, -1, -1}, {1, 1, 1}), true},
        {"within near only", 0, box({0.05f, -0.01f, -0.01f}, {0.1f, 0.01f, 0.01f}), false},
        {"invalid bounds always", 0, ShadowBounds{}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointShadowFaceIntersects(slot, c.face, layout, c.bounds), c.expected) << c.name;
    }
    // Invalid bounds alone would give true, as in the last case above; a bad face index or an
    // empty slot takes precedence and gives false.
    EXPECT_FALSE(PointShadowFaceIntersects(slot, 6, layout, ShadowBounds{}));
    EXPECT_FALSE(PointShadowFaceIntersects(PointShadowSlot{}, 0, layout, ShadowBounds{}));
}

}  // namespace
