// The front end's two presentation decisions over every profile: the single-screen profile hides the
// game's front-end backdrop, the dual-screen profile shows the front end's bottom screen, and neither
// holds while no front-end screen is presented.

#include <gtest/gtest.h>

#include "game/topscreen/runtimes/TopScreenFrontendBackdrop.h"

namespace {

using WexorNativeGame::WexorUiProfile;

TEST(TopScreenFrontendDecisions, EachProfileTakesOnlyItsOwnDecisionWhileTheFrontEndIsShown) {
    struct Case {
        WexorUiProfile profile;
        bool frontendActive;
        bool suppressBackdrop;
        bool presentBottom;
    };
    const Case cases[] = {
        {WexorUiProfile::Wexor, true, false, true},     {WexorUiProfile::Wexor, false, false, false},
        {WexorUiProfile::TopScreen, true, true, false}, {WexorUiProfile::TopScreen, false, false, false},
        {WexorUiProfile::Oxbrim, true, false, false},   {WexorUiProfile::Oxbrim, false, false, false},
    };
    for (const Case& c : cases) {
        const int profile = static_cast<int>(c.profile);
        EXPECT_EQ(WexorNativeGame::ShouldSuppressTopScreenFrontendBackdrop(c.profile, c.frontendActive),
                  c.suppressBackdrop)
            << profile << " " << c.frontendActive;
        EXPECT_EQ(WexorNativeGame::ShouldPresentNativeBottomFrontend(c.profile, c.frontendActive), c.presentBottom)
            << profile << " " << c.frontendActive;
    }
}

}  // namespace
