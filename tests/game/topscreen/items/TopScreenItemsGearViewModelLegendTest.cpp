// When the gear page's "View Model" legend shows: the rest delay of 90 updates and each condition that
// hides it, over a synthetic gear page in guest memory.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::TopScreenWideItemsRuntime;
using WexorTestSupport::GuestImageBuilder;

constexpr std::uint32_t kGearPageMode = 0x00504484;
constexpr std::uint32_t kPreviewedItem = 0x004FC6AC;
// Slots up to 26 are accepted; 27 is the first one the refusal cases below treat as out of range.
constexpr std::uint32_t kGearCursorSlot = 0x0050448C;
constexpr std::uint32_t kGearPageShown = 0x00504480;

// A gear page with its cursor resting on slot 4 and an item previewed, and a runtime whose cursor has
// rested `stable` updates.
struct LegendRig {
    explicit LegendRig(std::uint32_t stable, GuestImageBuilder::Regions regions = {}) : image(regions) {
        // Without the globals region these addresses have no memory behind them, so the setup
        // leaves them unwritten.
        if (regions.globals) {
            image.Write32(kGearPageMode, 2);
            image.Write32(kPreviewedItem, 0x3B);
            image.Write32(kGearCursorSlot, 4);
            image.Write32(kGearPageShown, 1);
        }
        runtime.legendStableCount = stable;
        // An arbitrary value that no other field holds, so a match in the output shows it came
        // from this counter.
        runtime.legendUpdates = 1234;
    }

    bool Legend(std::uint32_t* fade, std::uint32_t* updates) const {
        return runtime.GearViewModelLegend(fade, updates);
    }

    // The image must stay declared before the runtime: members are built in declaration order, and
    // the runtime's initialiser calls image.Memory().
    GuestImageBuilder image;
    TopScreenWideItemsRuntime runtime{image.Memory()};
};

// The fade is the rested count less 90, so 91 gives 1 and 102 gives 12. At 90 the result would be
// 0 and the legend is still hidden.
TEST(TopScreenItemsGearViewModelLegendTest, TheLegendShowsFromTheNinetyFirstRestedUpdate) {
    const struct {
        std::uint32_t stable;
        bool shown;
        std::uint32_t fade;
    } cases[] = {{90, false, 0}, {91, true, 1}, {102, true, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stable);
        LegendRig rig(c.stable);
        // 77 is a marker: finding it afterwards proves that a hidden legend writes neither output.
        std::uint32_t fade = 77;
        std::uint32_t updates = 77;
        EXPECT_EQ(rig.Legend(&fade, &updates), c.shown);
        EXPECT_EQ(fade, c.shown ? c.fade : 77u);
        EXPECT_EQ(updates, c.shown ? 1234u : 77u) << "the pulse counter, or untouched";
    }
}

// Each case changes one condition on a rig that otherwise shows the legend, so no refusal can hide
// behind another.
TEST(TopScreenItemsGearViewModelLegendTest, EachRefusalHidesTheLegendOnItsOwn) {
    const struct {
        std::string name;
        std::function<void(LegendRig&)> change;
    } cases[] = {
        {"gear hold ring on slot 26, two frames",
         [](LegendRig& r) {
             // Both values sit right at the limit: 26 is the last slot, and 2 is the smallest
             // count that hides the legend.
             r.runtime.gearHoldSlot = 26;
             r.runtime.gearHoldCount = 2;
         }},
        {"view model open", [](LegendRig& r) { r.runtime.viewModelActive = true; }},
        {"view model closed this update", [](LegendRig& r) { r.runtime.viewModelClosed = true; }},
        {"picker open", [](LegendRig& r) { r.runtime.picker.phase = 1; }},
        {"gear page mode not 2", [](LegendRig& r) { r.image.Write32(kGearPageMode, 1); }},
        {"previewed item negative", [](LegendRig& r) { r.image.Write32(kPreviewedItem, 0xFFFFFFFF); }},
        {"previewed item 0x8A", [](LegendRig& r) { r.image.Write32(kPreviewedItem, 0x8A); }},
        {"cursor slot 27", [](LegendRig& r) { r.image.Write32(kGearCursorSlot, 27); }},
        {"gear page word 0", [](LegendRig& r) { r.image.Write32(kGearPageShown, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LegendRig rig(100);
        std::uint32_t fade = 0;
        std::uint32_t updates = 0;
        // This check comes before the change; without it a broken rig would make every refusal
        // below pass.
        ASSERT_TRUE(rig.Legend(&fade, &updates)) << "the rig alone shows the legend";
        c.change(rig);
        EXPECT_FALSE(rig.Legend(&fade, &updates));
    }

    // A hold ring needs at least two frames on a real gear slot; slot -1 (no hold) never counts.
    LegendRig rig(100);
    std::uint32_t fade = 0;
    std::uint32_t updates = 0;
    rig.runtime.gearHoldSlot = 26;
    rig.runtime.gearHoldCount = 1;
    EXPECT_TRUE(rig.Legend(&fade, &updates));
    rig.runtime.gearHoldSlot = -1;
    rig.runtime.gearHoldCount = 40;
    EXPECT_TRUE(rig.Legend(&fade, &updates));

    // Both outputs are required. The state still shows the legend, as the line above proved, so
    // the missing pointer alone causes the refusal.
    EXPECT_FALSE(rig.Legend(nullptr, &updates));
    EXPECT_FALSE(rig.Legend(&fade, nullptr));
}

TEST(TopScreenItemsGearViewModelLegendTest, UnreadableGuestWordsHideTheLegendWithoutThrowing) {
    GuestImageBuilder::Regions regions;
    regions.globals = false;
    // The count of 100 is past the delay, so the refusal comes from the words that cannot be read.
    // The legend answers false here, whereas GearSlotAction throws when it cannot read the
    // equipment.
    LegendRig rig(100, regions);
    std::uint32_t fade = 0;
    std::uint32_t updates = 0;
    EXPECT_FALSE(rig.Legend(&fade, &updates));
}

}  // namespace
