// Which palette slots a model draw's vertices reference: read from the bone index attribute on both sides,
// and nothing whenever the two draws could reference different bones.

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/interpolation/WexorPicaVisualFactoredPalette.h"
#include "tests/pica/interpolation/InterpolationFixtures.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

TEST(QmdPaletteSlots, SlotsComeFromBothDrawsBoneIndices) {
    struct Row {
        const char* name;
        std::function<void(WexorPicaVulkanDrawPlan&)> change;
        bool bothSides;  // applied to both draws, else to the current one only
        std::optional<std::uint32_t> slots;
    };
    const std::vector<Row> rows = {
        {"the model as it is", [](WexorPicaVulkanDrawPlan&) {}, true, 0b11},
        {"palette indices off: slot 0 only",
         [](WexorPicaVulkanDrawPlan& c) { c.vertexShader.uniforms.Mutable().b &= ~4u; }, true, 0b1},
        {"another bone index", [](WexorPicaVulkanDrawPlan& c) { PutVertex(c, 0, 3, 12, std::int16_t{2}); }, false,
         std::nullopt},
        {"a changed layout vector",
         [](WexorPicaVulkanDrawPlan& c) { c.vertexShader.uniforms.Mutable().f[94][1] = 5.0f; }, false, std::nullopt},
        {"another vertex count", [](WexorPicaVulkanDrawPlan& c) { c.vertexCount = 3; }, false, std::nullopt},
        {"an influence count of 1 through vector 92",
         [](WexorPicaVulkanDrawPlan& c) { c.vertexShader.uniforms.Mutable().b |= 1u << 3; }, true, std::nullopt},
        {"indices too short for the vertex count",
         [](WexorPicaVulkanDrawPlan& c) {
             c.indexed = true;
             c.indexBytes = {0, 1, 2};
         },
         true, std::nullopt},
        {"indices naming vertices 3 and 2 only",
         [](WexorPicaVulkanDrawPlan& c) {
             c.indexed = true;
             c.indexBytes = {3, 2, 3, 2};
         },
         true, 0b10},
    };
    for (const Row& row : rows) {
        WexorPicaVulkanDrawPlan previous = ModelDraw(1, 0x100);
        WexorPicaVulkanDrawPlan current = ModelDraw(2, 0x100);
        row.change(current);
        if (row.bothSides) {
            row.change(previous);
        }
        EXPECT_EQ(QmdPaletteSlots(previous, current), row.slots) << row.name;
    }
}

// Index data judged equal by content identity alone: the previous draw's shorter bytes (a restored replay
// state can carry such a plan) are never read past their end, and name no slots.
TEST(QmdPaletteSlots, IndicesBehindAnEqualIdentityAreReadOnlyAsFarAsTheyGo) {
    WexorPicaVulkanDrawPlan previous = ModelDraw(1, 0x100);
    WexorPicaVulkanDrawPlan current = ModelDraw(2, 0x100);
    for (WexorPicaVulkanDrawPlan* plan : {&previous, &current}) {
        plan->indexed = true;
        plan->indexPhysicalAddress = 0x2000;
        plan->indexContentIdentity = 41;
        plan->indexContentIdentityValid = true;
    }
    previous.indexBytes = {0, 1};
    current.indexBytes = {0, 1, 2, 3};
    ASSERT_TRUE(EqualIndexBytes(previous, current));
    EXPECT_FALSE(QmdPaletteSlots(previous, current));
    previous.indexBytes = current.indexBytes;
    EXPECT_EQ(QmdPaletteSlots(previous, current), 0b11u);
}

// Bone indices that are not small whole numbers name no slot.
TEST(QmdPaletteSlots, OnlySmallWholeIndicesCount) {
    for (const std::int16_t bone : {std::int16_t{-1}, std::int16_t{10}}) {
        WexorPicaVulkanDrawPlan previous = ModelDraw(1, 0x100);
        WexorPicaVulkanDrawPlan current = ModelDraw(2, 0x100);
        PutVertex(previous, 0, 0, 12, bone);
        PutVertex(current, 0, 0, 12, bone);
        EXPECT_FALSE(QmdPaletteSlots(previous, current)) << bone;
    }
    WexorPicaVulkanDrawPlan previous = ModelDraw(1, 0x100);
    WexorPicaVulkanDrawPlan current = ModelDraw(2, 0x100);
    for (WexorPicaVulkanDrawPlan* plan : {&previous, &current}) {
        plan->vertexAttributes[1] = {6, 0, 3, 1, 16};  // bone indices as floats: 0.5 is not a slot
        PutVertex(*plan, 0, 0, 16, 0.5f);
    }
    EXPECT_FALSE(QmdPaletteSlots(previous, current));
}

}  // namespace
}  // namespace wexor::test
