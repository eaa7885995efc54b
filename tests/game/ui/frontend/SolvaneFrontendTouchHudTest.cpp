// The touch HUD bridge counts as bound only with every address it reads on each placement; the action
// model pointer is read only when the action button is drawn, so the bridge works without it.

#include "game/ui/frontend/SolvaneFrontendTouchHud.h"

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

}  // namespace
