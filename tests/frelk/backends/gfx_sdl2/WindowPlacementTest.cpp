// Remembered window positions kept while they show on a display and recentred otherwise.

#include "frelk/backends/gfx_sdl2/WindowPlacement.h"

#include <SDL_video.h>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Frelk::GfxWindowRect;
using Frelk::WindowPosition;

// Passes a table of window rectangles to SanitizeWindowPosition with two side-by-side displays and
// an optional work area. A window that overlaps a display by even one pixel keeps its position,
// and so does one with an SDL marker in either coordinate. The rest are centred in the work area,
// or put at 100, 100 when there is none.
TEST(SanitizeWindowPosition, KeepsWindowsThatShowAndRecentresTheRest) {
    const std::vector<GfxWindowRect> twoDisplays{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const std::optional<GfxWindowRect> workArea = GfxWindowRect{0, 30, 1920, 1050};
    struct Case {
        const char* name;
        int x;
        int y;
        int width;
        int height;
        std::optional<GfxWindowRect> area;
        WindowPosition expected;
    };
    // Centring 640x480 gives x = (1920 - 640) / 2 = 640 and y = 30 + (1050 - 480) / 2 = 315. For
    // 4000x3000 the same sum is negative, so the work area's corner 0, 30 is expected.
    const Case cases[] = {
        {"on display 0", 100, 100, 640, 480, workArea, {100, 100}},
        {"partly on display 1", 3100, 1000, 640, 480, workArea, {3100, 1000}},
        {"one pixel showing", -639, -479, 640, 480, workArea, {-639, -479}},
        {"touching the right edge only", 3200, 0, 640, 480, workArea, {640, 315}},
        {"far away", 5000, 5000, 640, 480, workArea, {640, 315}},
        {"larger than the work area", 5000, 5000, 4000, 3000, workArea, {0, 30}},
        {"no work area", 5000, 5000, 640, 480, std::nullopt, {100, 100}},
        {"centred marker",
         static_cast<int>(SDL_WINDOWPOS_CENTERED),
         99999,
         640,
         480,
         workArea,
         {static_cast<int>(SDL_WINDOWPOS_CENTERED), 99999}},
        {"undefined marker",
         -7000,
         static_cast<int>(SDL_WINDOWPOS_UNDEFINED),
         640,
         480,
         workArea,
         {-7000, static_cast<int>(SDL_WINDOWPOS_UNDEFINED)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Frelk::SanitizeWindowPosition(c.x, c.y, c.width, c.height, twoDisplays, c.area), c.expected);
    }
}

}  // namespace
