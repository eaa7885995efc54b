// The touch HUD bridge counts as bound only with every address it reads on each placement; the action
// model pointer is read only when the action button is drawn, so the bridge works without it. Which
// anchor layouts the product hook accepts as live.

#include "game/ui/frontend/SolvaneFrontendTouchHud.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using SolvaneFrontend::TouchHudBridge;
using Configuration = TouchHudBridge::Configuration;

Configuration AllSet() {
    return {0x100, 0x104, 0x200, 0x300, 0x301, 0x400, 0x500, 0x600};
}

TEST(SolvaneFrontendTouchHud, IsBoundOnlyWithEveryPlacementAddressAndWithoutTheActionModel) {
    std::uint32_t Configuration::*const required[] = {
        &Configuration::itemsHookPc, &Configuration::actionHookPc,  &Configuration::itemLayout, &Configuration::flagA,
        &Configuration::flagB,       &Configuration::actionPointer, &Configuration::uvTable,
    };
    TouchHudBridge bridge;
    EXPECT_FALSE(bridge.Bound());
    bridge.configuration = AllSet();
    EXPECT_TRUE(bridge.Bound());
    bridge.configuration.actionModelPointer = 0;
    EXPECT_TRUE(bridge.Bound());
    for (std::size_t i = 0; i < std::size(required); ++i) {
        bridge.configuration = AllSet();
        bridge.configuration.*required[i] = 0;
        EXPECT_FALSE(bridge.Bound()) << "address " << i;
    }
}

using SolvaneFrontend::TouchHudAnchors;
using SolvaneFrontend::ValidTouchHudAnchors;

TouchHudAnchors Centred() {
    TouchHudAnchors anchors;
    for (SolvaneFrontend::TouchHudAnchor& anchor : anchors) {
        anchor = {0.5f, 0.5f, true};
    }
    return anchors;
}

TEST(TouchHudAnchors, AnchorsZeroToSevenMustBePresentAndInsideTheCanvas) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::size_t index;
        SolvaneFrontend::TouchHudAnchor anchor;
        bool valid;
    };
    const Case cases[] = {
        {"corners are inside", 3, {0.0f, 1.0f, true}, true}, {"anchor 8 is not examined", 8, {nan, 7.0f, false}, true},
        {"absent", 0, {0.5f, 0.5f, false}, false},           {"x beyond the canvas", 7, {1.0001f, 0.5f, true}, false},
        {"negative y", 1, {0.5f, -0.0001f, true}, false},    {"NaN", 4, {nan, 0.5f, true}, false},
        {"infinite", 5, {0.5f, infinity, true}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TouchHudAnchors anchors = Centred();
        anchors[test.index] = test.anchor;
        EXPECT_EQ(ValidTouchHudAnchors(anchors), test.valid);
    }
}

}  // namespace
