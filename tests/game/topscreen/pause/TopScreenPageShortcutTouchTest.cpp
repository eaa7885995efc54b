// The pause pages' shortcut touches on the lower screen, by page.
#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenPageShortcutTouch.h"

namespace {

using DuomarRecomp::Input::TouchPoint;
using WexorNativeGame::MapTopScreenPageShortcutToNativeTouch;
using WexorNativeGame::NativeA32TopScreenPage;

// Pages 1 to 3 are 64 apart in x: page 2 gives 32 + 2 * 64 = 160. Page 4 does not go on to 288 but
// shares x = 0 with 255. Page 0 yields no touch, with both flags false.
TEST(TopScreenPageShortcutTouchTest, EachPageTouchesItsShortcut) {
    struct Case {
        std::uint8_t page;
        TouchPoint touch;
    };
    const Case cases[] = {
        {0, {0, 0, false, false}},   {1, {96, 221, true, true}}, {2, {160, 221, true, true}},
        {3, {224, 221, true, true}}, {4, {0, 221, true, true}},  {255, {0, 221, true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapTopScreenPageShortcutToNativeTouch(static_cast<NativeA32TopScreenPage>(c.page)), c.touch)
            << static_cast<int>(c.page);
    }
}

}  // namespace
