// The free camera's rules without guest memory: ownership from the stick and the blockers, the orbit's
// pitch limit and smoothed distance, the FOV scale, the binary sine, the options and their labels.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/camera/TopScreenFreeCamera.h"
#include "game/topscreen/camera/TopScreenFreeCameraOptionLabels.h"

namespace {

using namespace WexorNativeGame;

// A camera update the free camera may own: the main camera of a context, a hero, camera value 7.
TopScreenFreeCameraOwnershipInput Allowed() {
    // Baseline for the ownership and blocker tests: no blocker is set and the stick is still, so
    // each case changes what it is about and the result can be put down to that change.
    TopScreenFreeCameraOwnershipInput input;
    input.mainCamera = 1;
    input.heroPresent = 1;
    input.cameraValue = 7;
    input.cameraSetting = 1;
    input.cameraPitch = 0x0123;
    input.cameraYaw = 0x4567;
    input.distance = 180.0f;
    return input;
}

// Goes through the config call instead of setting the enabled field directly, so speed, zoom and
// inversion hold what a default config gives them.
TopScreenFreeCameraState Enabled() {
    TopScreenFreeCameraState state;
    TopScreenUiConfig config;
    config.free_camera_enabled = true;
    ApplyTopScreenFreeCameraConfig(state, config);
    return state;
}

TEST(TopScreenFreeCameraTest, TheStickTakesOwnershipOnlyBeyondItsDeadZone) {
    struct Case {
        std::int16_t x;
        std::int16_t y;
        std::uint8_t digital;
        bool owned;
    };
    // The dead zone is a circle of radius 30, not a limit on each axis. 21, 21 gives 441 + 441 =
    // 882, inside 30 * 30 = 900, while 22, 22 gives 968 and takes ownership. With the digital flag
    // set, a deflection of 1 is enough, but a centred stick still takes nothing.
    const Case cases[] = {{30, 0, 0, false}, {31, 0, 0, true}, {0, -31, 0, true}, {21, 21, 0, false},
                          {22, 22, 0, true}, {1, 0, 1, true},  {0, 0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << " digital " << int(c.digital));
        TopScreenFreeCameraState state = Enabled();
        TopScreenFreeCameraOwnershipInput input = Allowed();
        input.stickX = c.x;
        input.stickY = c.y;
        input.digital = c.digital;
        EXPECT_EQ(UpdateTopScreenFreeCameraOwnership(state, input), c.owned);
        // Checked for the owned rows as well: the update that takes ownership still copies the
        // game's pitch, yaw and distance, so the free orbit starts from the view the game had.
        EXPECT_EQ(state.pitch, 0x0123) << "the game's angles are taken until owned";
        EXPECT_EQ(state.yaw, 0x4567);
        EXPECT_EQ(state.distance, 180.0f);
    }
    // Latched: a still stick keeps it, a blocker or turning the option off drops it.
    TopScreenFreeCameraState state = Enabled();
    TopScreenFreeCameraOwnershipInput input = Allowed();
    input.stickX = 100;
    ASSERT_TRUE(UpdateTopScreenFreeCameraOwnership(state, input));
    // Any value other than the input's 0x0123 will do; a copy of the game's angles would overwrite
    // it.
    state.pitch = 77;
    input.stickX = 0;
    EXPECT_TRUE(UpdateTopScreenFreeCameraOwnership(state, input));
    EXPECT_EQ(state.pitch, 77) << "an owned camera keeps its own angles";
    input.cameraSetting = 35;
    EXPECT_FALSE(UpdateTopScreenFreeCameraOwnership(state, input));
    // The blocker is gone but the stick is still centred, so a true result here could come only
    // from a latch that survived the blocked update.
    input.cameraSetting = 1;
    EXPECT_FALSE(UpdateTopScreenFreeCameraOwnership(state, input)) << "the latch was cleared";
    // A deflection of 100 would take ownership by itself, which leaves the cleared enabled field
    // as the reason for the refusal.
    input.stickX = 100;
    state.enabled = 0;
    EXPECT_FALSE(UpdateTopScreenFreeCameraOwnership(state, input));
    EXPECT_EQ(state.owned, 0);
}

TEST(TopScreenFreeCameraTest, EachBlockerHasItsOwnBit) {
    struct Case {
        const char* what;
        void (*change)(TopScreenFreeCameraOwnershipInput&);
        std::uint32_t bits;
    };
    // Each row expects the whole mask, so a change that also set another blocker's bit would fail.
    // Word A and word C share bit 1, and word C blocks from 65520 upwards. The two hero state
    // words are tested against masks: 0x00000200 blocks in the first, 0x1 does not.
    const Case cases[] = {
        {"nothing", [](TopScreenFreeCameraOwnershipInput&) {}, 0},
        {"word A", [](TopScreenFreeCameraOwnershipInput& i) { i.wordA = 1; }, 1},
        {"word B is not examined", [](TopScreenFreeCameraOwnershipInput& i) { i.wordB = 1; }, 0},
        {"word C at 65519", [](TopScreenFreeCameraOwnershipInput& i) { i.wordC = 65519; }, 0},
        {"word C at 65520", [](TopScreenFreeCameraOwnershipInput& i) { i.wordC = 65520; }, 1},
        {"context value 69", [](TopScreenFreeCameraOwnershipInput& i) { i.contextValue = 69; }, 2},
        {"not the main camera", [](TopScreenFreeCameraOwnershipInput& i) { i.mainCamera = 0; }, 4},
        {"no hero", [](TopScreenFreeCameraOwnershipInput& i) { i.heroPresent = 0; }, 8},
        {"hero state", [](TopScreenFreeCameraOwnershipInput& i) { i.heroState = 0x00000200; }, 16},
        {"hero state bit outside the mask", [](TopScreenFreeCameraOwnershipInput& i) { i.heroState = 0x1; }, 0},
        {"hero state 2", [](TopScreenFreeCameraOwnershipInput& i) { i.heroState2 = 0x00040000; }, 32},
        {"camera value 6", [](TopScreenFreeCameraOwnershipInput& i) { i.cameraValue = 6; }, 64},
        {"setting 35", [](TopScreenFreeCameraOwnershipInput& i) { i.cameraSetting = 35; }, 128},
        {"setting 36", [](TopScreenFreeCameraOwnershipInput& i) { i.cameraSetting = 36; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopScreenFreeCameraOwnershipInput input = Allowed();
        // The input is rebuilt from the baseline for every row, so changes do not add up from one
        // row to the next.
        c.change(input);
        EXPECT_EQ(ResolveTopScreenFreeCameraBlockers(input), c.bits);
    }
    // The blocked settings are separate values and not a range: 35 is blocked and 36 is not, so a
    // comparison against limits cannot replace the list.
    for (const std::int16_t setting : {20, 21, 25, 26, 27, 29, 35, 64, 70}) {
        EXPECT_TRUE(IsTopScreenFreeCameraSettingBlocked(setting)) << setting;
    }
    EXPECT_FALSE(IsTopScreenFreeCameraSettingBlocked(36));
    // The three arguments follow words A, B and C of the table above: 5 in the middle one is
    // ignored, and the last one flips the answer between 65519 and 65520.
    EXPECT_TRUE(IsTopScreenFreeCameraGameplayAllowed(0, 5, 65519));
    EXPECT_FALSE(IsTopScreenFreeCameraGameplayAllowed(0, 0, 65520));
}

TEST(TopScreenFreeCameraTest, TheOrbitKeepsItsPitchAndMovesHalfWayToTheZoomedDistance) {
    TopScreenFreeCameraState state = Enabled();
    state.invertBits = 2;  // invert y
    TopScreenFreeCameraOrbitInput input;
    // At the default speed a stick unit turns the orbit by 6 angle units in an update, so 100
    // gives 600 here and 50 gives 300 in the yaw part below.
    input.stickY = 100;
    BuildTopScreenFreeCameraOrbit(state, input);
    EXPECT_EQ(state.pitch, -600) << "pushing up lowers the pitch with invert y";
    // Forty more updates would reach -24600 without a limit. The pitch stops at -12288, which is
    // 67.5 degrees when 65536 units make a full turn.
    for (int i = 0; i < 40; ++i) {
        BuildTopScreenFreeCameraOrbit(state, input);
    }
    EXPECT_EQ(state.pitch, -12288);
    // Full deflection the other way adds 127 * 6 = 762 in an update. Crossing from -12288 to 12288
    // takes 33 updates, so 60 are enough to run into the upper limit.
    input.stickY = -127;
    for (int i = 0; i < 60; ++i) {
        BuildTopScreenFreeCameraOrbit(state, input);
    }
    EXPECT_EQ(state.pitch, 12288);

    // Yaw: negated when invert x equals the game's flag.
    TopScreenFreeCameraState yaw = Enabled();
    TopScreenFreeCameraOrbitInput turn;
    turn.stickX = 50;
    BuildTopScreenFreeCameraOrbit(yaw, turn);
    // Yaw has no limit and wraps in 16 bits: 0 - 300 is stored as 65236.
    EXPECT_EQ(yaw.yaw, static_cast<std::uint16_t>(-300));
    // Invert x is off, so a set flag no longer equals it and the turn is added: 65236 + 300 =
    // 65536, which wraps to 0.
    turn.yawFlag = 1;
    BuildTopScreenFreeCameraOrbit(yaw, turn);
    EXPECT_EQ(yaw.yaw, 0);

    TopScreenFreeCameraState zoom = Enabled();
    // The child's distance heads for 195, that is 150 at 130 percent. Each update covers half of
    // what is left: 0 to 97.5, then 146.25.
    zoom.zoomPercent = 130;
    TopScreenFreeCameraOrbitInput child;
    child.child = 1;
    child.heroPosition = {10.0f, 20.0f, 30.0f};
    TopScreenFreeCameraOrbit orbit = BuildTopScreenFreeCameraOrbit(zoom, child);
    EXPECT_FLOAT_EQ(zoom.distance, 97.5f);
    orbit = BuildTopScreenFreeCameraOrbit(zoom, child);
    EXPECT_FLOAT_EQ(zoom.distance, 146.25f);
    // Thirty further halvings shrink the remaining 48.75 to far less than the tolerance, so the
    // eye position below can be checked against the final distance.
    for (int i = 0; i < 30; ++i) {
        orbit = BuildTopScreenFreeCameraOrbit(zoom, child);
    }
    EXPECT_NEAR(zoom.distance, 195.0f, 1e-3f);
    // The orbit looks at a point above the hero: 20 + 38 = 58 for the child. With heroStateBit13
    // set the height is 19, which gives the 39 below.
    EXPECT_EQ(orbit.target, (TopScreenCameraVec3{10.0f, 58.0f, 30.0f}));
    EXPECT_NEAR(orbit.eye.x, 10.0f, 1e-3f) << "yaw 0 looks along z";
    EXPECT_NEAR(orbit.eye.y, 58.0f, 1e-3f);
    // Two cosines, each up to 2e-4 off, scale the distance: 195 * 2 * 2e-4 = 0.078, which is why
    // the tolerance is 0.1 here and smaller for x and y.
    EXPECT_NEAR(orbit.eye.z, 30.0f - 195.0f, 0.1f) << "within the series error of two cosines";
    child.heroStateBit13 = 1;
    EXPECT_FLOAT_EQ(BuildTopScreenFreeCameraOrbit(zoom, child).target.y, 39.0f);

    // Each axis moves 0.3 of the way on its own: 10 + 0.3 * 10 = 13 for y and -10 + 0.3 * 20 = -4
    // for z.
    const TopScreenCameraVec3 mid = InterpolateTopScreenFreeCameraPosition({0, 10, -10}, {10, 20, 10}, 0.3f);
    EXPECT_FLOAT_EQ(mid.x, 3.0f);
    EXPECT_FLOAT_EQ(mid.y, 13.0f);
    EXPECT_FLOAT_EQ(mid.z, -4.0f);
}

TEST(TopScreenFreeCameraTest, TheFovScaleIsClampedAndNaNPassesThrough) {
    // The percentage is applied first and the result is then held between 20 and 110: 60 * 1.5 =
    // 90 passes, while 60 * 2 = 120 becomes 110.
    EXPECT_FLOAT_EQ(ResolveTopScreenCameraFovDegrees(60.0f, 150), 90.0f);
    EXPECT_FLOAT_EQ(ResolveTopScreenCameraFovDegrees(60.0f, 200), 110.0f);
    EXPECT_FLOAT_EQ(ResolveTopScreenCameraFovDegrees(15.0f, 100), 20.0f);
    EXPECT_FLOAT_EQ(ResolveTopScreenCameraFovDegrees(45.0f, 100), 45.0f);
    EXPECT_TRUE(std::isnan(ResolveTopScreenCameraFovDegrees(std::numeric_limits<float>::quiet_NaN(), 150)));
    // Infinity is not pulled down to 110 either; it comes back infinite, like NaN.
    EXPECT_TRUE(std::isinf(ResolveTopScreenCameraFovDegrees(std::numeric_limits<float>::infinity(), 100)));

    // The result is an optional address, 408 bytes past the first member. A nonzero third member
    // or a zero address gives no value.
    EXPECT_EQ(ResolveTopScreenCameraFovOwnership({0x08001000, 3, 0}), 0x08001000u + 408);
    EXPECT_FALSE(ResolveTopScreenCameraFovOwnership({0x08001000, 3, 1}).has_value());
    EXPECT_FALSE(ResolveTopScreenCameraFovOwnership({0, 3, 0}).has_value());
}

TEST(TopScreenFreeCameraTest, TheBinarySineFollowsTheSineWithinItsSeriesError) {
    // The odd step of 1111 samples 59 angles over the turn but, apart from 0, misses the exact
    // quarter turns, so these have their own list below.
    for (std::uint32_t angle = 0; angle < 65536; angle += 1111) {
        const double radians = angle * 2.0 * std::numbers::pi / 65536.0;
        const auto a = static_cast<std::uint16_t>(angle);
        EXPECT_NEAR(TopScreenBinarySine(a), std::sin(radians), 2e-4) << angle;
        EXPECT_NEAR(TopScreenBinaryCosine(a), std::cos(radians), 2e-4) << angle;
    }
    // Quarter turns and some of their direct neighbours, where a series evaluated by quadrant
    // would show a wrong sign or a jump at the seam.
    for (const std::uint16_t angle : {0x0000, 0x4000, 0x8000, 0xC000, 0x4001, 0x7FFF, 0x8001, 0xFFFF}) {
        EXPECT_NEAR(TopScreenBinarySine(angle), std::sin(angle * 2.0 * std::numbers::pi / 65536.0), 2e-4) << angle;
    }
}

TEST(TopScreenFreeCameraTest, TheConfigAndTheOptionsSetSpeedInversionZoomAndTimers) {
    TopScreenUiConfig config;
    config.free_camera_enabled = true;
    // Above the highest level on purpose: it is clamped to 6, whose speed is 16.
    config.free_camera_speed_level = 9;
    config.free_camera_invert_x = true;
    config.free_camera_invert_y = true;
    config.camera_zoom_percent = 110;
    config.camera_fov_percent = 150;
    TopScreenFreeCameraState state;
    // Ownership and a running label timer are set beforehand to show what applying a config
    // touches: the timer is cleared, while ownership goes only when the camera is disabled.
    state.owned = 1;
    state.speedLabelTimer = 5;
    ApplyTopScreenFreeCameraConfig(state, config);
    EXPECT_EQ(state.speedLevel, 6);
    EXPECT_EQ(state.speed, 16);
    EXPECT_EQ(state.invertBits, 3);
    EXPECT_EQ(state.zoomActive, 1);
    EXPECT_EQ(state.fovPercent, 150);
    EXPECT_EQ(state.speedLabelTimer, 0);
    EXPECT_EQ(state.owned, 1) << "an enabled camera keeps its ownership";
    config.free_camera_enabled = false;
    ApplyTopScreenFreeCameraConfig(state, config);
    EXPECT_EQ(state.owned, 0);

    TopScreenFreeCameraState options;
    // Judging by the results below, the flags are in order adjust, speed up, one that stays false
    // here, inversion back, inversion forward and zoom toggle. Zoom switches between 100 and 130
    // without adjust.
    UpdateTopScreenFreeCameraOptions(options, {false, true, false, false, true, true});
    EXPECT_EQ(options.speedLevel, 3) << "speed and inversion need adjust";
    EXPECT_EQ(options.zoomPercent, 130);
    EXPECT_EQ(options.zoomActive, 1);
    // With adjust held, speed goes from level 3 to 4 and inversion steps back from 0 to 3. The
    // timers already read 29 after the update that started them.
    UpdateTopScreenFreeCameraOptions(options, {true, true, false, true, false, true});
    EXPECT_EQ(options.zoomPercent, 100);
    EXPECT_EQ(options.zoomActive, 0);
    EXPECT_EQ(options.speedLevel, 4);
    EXPECT_EQ(options.speed, 8);
    EXPECT_EQ(options.invertBits, 3) << "back from 0 wraps";
    EXPECT_EQ(options.speedLabelTimer, 29);
    EXPECT_EQ(options.inversionLabelTimer, 29);
    options.speedLevel = 6;
    // The speed step is refused at level 6, so its timer just counts down to 28. Inversion steps
    // forward from 3 and wraps to 0.
    UpdateTopScreenFreeCameraOptions(options, {true, true, false, false, true, false});
    EXPECT_EQ(options.speedLevel, 6);
    EXPECT_EQ(options.speedLabelTimer, 28) << "a refused step does not restart the timer";
    EXPECT_EQ(options.invertBits, 0);
}

TEST(TopScreenFreeCameraTest, TheLabelsShowWhileTheirTimersRunInGlyphCells) {
    TopScreenFreeCameraState state;
    std::vector<wexor::ui::UiPrimitive> list;
    EXPECT_EQ(AppendTopScreenFreeCameraOptionPresentation(state, list), 0u);
    state.speedLevel = 2;
    // The speed label is seven characters, one for each level from 0 to 6, with the bar at the
    // current level: level 2 gives two dots, the bar and four dots.
    state.speedLabelTimer = 4;
    ASSERT_EQ(AppendTopScreenFreeCameraOptionPresentation(state, list), 7u);
    EXPECT_EQ(list[0].destination.y, 10.0f) << "alone, the speed label takes the first row";
    list.clear();
    state.invertBits = 2;
    state.inversionLabelTimer = 1;
    // Inversion comes first in the list and takes the row at y 10, which pushes the speed label
    // down to y 20.
    ASSERT_EQ(AppendTopScreenFreeCameraOptionPresentation(state, list), 10u + 7u);
    const std::string inversion = "Inverted Y";
    const std::string speed = "..|....";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool first = i < inversion.size();
        const std::size_t k = first ? i : i - inversion.size();
        const auto c = static_cast<unsigned char>(first ? inversion[k] : speed[k]);
        const wexor::ui::UiPrimitive& p = list[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.destination.y, first ? 10.0f : 20.0f);
        EXPECT_EQ(p.destination.x, 10.0f + 6.0f * k);
        EXPECT_EQ(p.destination.width, 6.0f);
        EXPECT_EQ(p.destination.height, 10.0f);
        // The quad index restarts at 0 for each label, as does the x position.
        EXPECT_EQ(p.source_quad, k);
        // The character code picks a cell in a 16 by 16 grid: the low four bits give the column,
        // the rest the row.
        EXPECT_FLOAT_EQ(p.uv.x, (c % 16) / 16.0f);
        EXPECT_FLOAT_EQ(p.uv.y, (c / 16) / 16.0f);
        // A grid cell is 1/16 = 8/128 wide and 16/256 high, but the glyph samples just 6 by 10 of
        // it, matching the size drawn on screen.
        EXPECT_FLOAT_EQ(p.uv.width, 6.0f / 128.0f);
        EXPECT_FLOAT_EQ(p.uv.height, 10.0f / 256.0f);
        EXPECT_EQ(p.texture.key, "wexor/topscreen/camera_option_glyphs");
        EXPECT_EQ(p.role, 19);
        EXPECT_EQ(p.owner_address, 0x005D024Cu);
        EXPECT_EQ(p.layer, 30u);
        EXPECT_TRUE(p.visible);
    }
    // 'I' (73) sits in row 4, column 9.
    EXPECT_FLOAT_EQ(list[0].uv.x, 9.0f / 16.0f);
    EXPECT_FLOAT_EQ(list[0].uv.y, 4.0f / 16.0f);
}

}  // namespace
