// The touch model's sticks and buttons, the merge with the native touch state and the switch that drops
// every touch, and the table from touch controls onto the console's button order.

#include "vuri/window/gui/FrontendTouch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using SolvaneFrontend::TouchModel;
using SolvaneFrontend::TouchSample;

// The touch state lives in globals shared by the whole test program. It is cleared before each
// test and again after it, so nothing carries over in either direction.
class FrontendTouchTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear() {
        SolvaneFrontend::MobileTouch = {};
        SolvaneFrontend::NativeTouch = {};
        SolvaneFrontend::TouchVisibility.enabled.store(false);
        SolvaneFrontend::TouchVisibility.hidden.store(false);
    }
};

// For these two entries the index is also the control's id: fingers below name the circle pad as
// 14 and the C-stick as 15. Ids 0 to 13 are the buttons.
constexpr const SolvaneFrontend::TouchControl& kCirclePad = SolvaneFrontend::TouchLayout[14];
constexpr const SolvaneFrontend::TouchControl& kCStick = SolvaneFrontend::TouchLayout[15];

TEST_F(FrontendTouchTest, StickFingersGiveDeadZoneScaledAndUnitVectorsWithYUpwards) {
    const float aspect = 16.0f / 9.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        const SolvaneFrontend::TouchControl& stick;
        float dx;  // offset from the centre in radii, x across (display widths scaled by the aspect), y up
        float dy;
        float x;  // expected stick
        float y;
    };
    // Past the dead zone the value is not rescaled: 0.13 of the radius gives 0.13, not something
    // near zero. Beyond the radius only the direction counts: (2, -2) has length 2.83 and becomes
    // (0.707, -0.707).
    const Case cases[] = {
        {"0.1 of the radius is inside the dead zone", kCirclePad, 0.1f, 0.0f, 0.0f, 0.0f},
        {"just past the dead zone", kCirclePad, 0.0f, 0.13f, 0.0f, 0.13f},
        {"half the radius upwards", kCirclePad, 0.0f, 0.5f, 0.0f, 0.5f},
        {"half the radius to the left", kCStick, -0.5f, 0.0f, -0.5f, 0.0f},
        {"twice the radius is a unit vector", kCirclePad, 2.0f, 0.0f, 1.0f, 0.0f},
        {"twice the radius diagonally", kCStick, 2.0f, -2.0f, std::sqrt(0.5f), -std::sqrt(0.5f)},
        {"a position that is not a number", kCirclePad, nan, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchModel model;
        model.aspect = aspect;
        // Finger x is a share of the display's width and y of its height, while the radius is
        // measured in heights, so the sideways offset is divided by the aspect. Display y grows
        // downwards and stick y upwards, hence the minus.
        model.fingers[1] = {c.stick.id, c.stick.x + c.dx * c.stick.radius / aspect, c.stick.y - c.dy * c.stick.radius};
        const TouchSample sample = model.Sample(false);
        const std::array<float, 2>& stick = c.stick.id == 14 ? sample.leftStick : sample.rightStick;
        const std::array<float, 2>& other = c.stick.id == 14 ? sample.rightStick : sample.leftStick;
        EXPECT_NEAR(stick[0], c.x, 1e-5f);
        EXPECT_NEAR(stick[1], c.y, 1e-5f);
        // The stick without a finger must stay at rest, so the two cannot be mixed up.
        EXPECT_EQ(other, (std::array<float, 2>{0.0f, 0.0f}));
        // A finger on a stick counts as active even when the stick reads zero, as in the dead zone
        // and NaN rows, and it sets no button bit although its id is 14 or 15.
        EXPECT_TRUE(sample.active);
        EXPECT_EQ(sample.buttons, 0u);
    }
}

TEST_F(FrontendTouchTest, ButtonsAreHeldFingersAndLatchedPressesUntilAConsumingSample) {
    TouchModel model;
    EXPECT_FALSE(model.Sample(false).active);
    // The map key is the finger, and the first member of the value is the control it holds. The
    // button bit comes from the control, so finger 7 on control 8 sets bit 8.
    model.fingers[7] = {8, 0.44f, 0.90f};  // Start
    model.fingers[3] = {13, 0.1f, 0.1f};   // D-pad right
    model.fingers[9] = {-1, 0.5f, 0.5f};   // on no control: active, no button
    model.latched = 1u << 0;               // A was tapped since the last sample
    // Passing false leaves the latch in place, so the consuming sample after it reports the same
    // buttons and only then clears it.
    TouchSample sample = model.Sample(false);
    EXPECT_EQ(sample.buttons, (1u << 0) | (1u << 8) | (1u << 13));
    EXPECT_TRUE(sample.active);
    EXPECT_EQ(model.Sample(true).buttons, sample.buttons) << "a consuming sample still reports the latch";
    EXPECT_EQ(model.latched, 0u);
    model.fingers.clear();
    // With the fingers lifted and the latch used up, a quick tap has been reported and does not
    // repeat.
    sample = model.Sample(true);
    EXPECT_EQ(sample.buttons, 0u);
    EXPECT_FALSE(sample.active);
}

TEST_F(FrontendTouchTest, ALaterFingerOnTheSameStickReplacesAnEarlierOne) {
    TouchModel model;
    model.aspect = 1.0f;
    // Finger 1 pushes right and finger 2 down. The result is finger 2's alone, (0, -0.5), and not
    // a sum or mean of both.
    model.fingers[1] = {14, kCirclePad.x + kCirclePad.radius * 0.5f, kCirclePad.y};
    model.fingers[2] = {14, kCirclePad.x, kCirclePad.y + kCirclePad.radius * 0.5f};
    const TouchSample sample = model.Sample(false);
    EXPECT_NEAR(sample.leftStick[0], 0.0f, 1e-5f);
    EXPECT_NEAR(sample.leftStick[1], -0.5f, 1e-5f);
}

TEST_F(FrontendTouchTest, DisabledOrHiddenTouchDropsEveryFingerAndNativeTouch) {
    // One flag drives both settings: false leaves touch disabled, true enables it but hides it.
    // Either state has to drop everything.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "enabled but hidden" : "disabled");
        SolvaneFrontend::TouchVisibility.enabled.store(hidden);
        SolvaneFrontend::TouchVisibility.hidden.store(hidden);
        SolvaneFrontend::MobileTouch.fingers[1] = {0, 0.91f, 0.70f};
        SolvaneFrontend::MobileTouch.latched = 2;
        SolvaneFrontend::NativeTouch.held = 4;
        SolvaneFrontend::NativeTouch.latched = 8;
        SolvaneFrontend::NativeTouch.touches[5] = {3};
        SolvaneFrontend::NativeTouch.leftStick = {0.5f, 0.5f};
        SolvaneFrontend::NativeTouch.rightStick = {-0.5f, 0.0f};
        // The sample does not ask to consume, yet the latches are cleared as well. Otherwise old
        // presses would fire once touch is switched on again.
        const TouchSample sample = SolvaneFrontend::SampleTouch(false);
        EXPECT_EQ(sample.buttons, 0u);
        EXPECT_FALSE(sample.active);
        EXPECT_EQ(sample.leftStick, (std::array<float, 2>{0.0f, 0.0f}));
        EXPECT_TRUE(SolvaneFrontend::MobileTouch.fingers.empty());
        EXPECT_EQ(SolvaneFrontend::MobileTouch.latched, 0u);
        EXPECT_TRUE(SolvaneFrontend::NativeTouch.touches.empty());
        // The OR is zero only if both masks are, so one check covers the two.
        EXPECT_EQ(SolvaneFrontend::NativeTouch.held | SolvaneFrontend::NativeTouch.latched, 0u);
        EXPECT_EQ(SolvaneFrontend::NativeTouch.leftStick, (std::array<float, 2>{0.0f, 0.0f}));
        EXPECT_EQ(SolvaneFrontend::NativeTouch.rightStick, (std::array<float, 2>{0.0f, 0.0f}));
    }
}

TEST_F(FrontendTouchTest, EnabledTouchMergesTheNativeStateAndConsumesBothLatches) {
    SolvaneFrontend::TouchVisibility.enabled.store(true);
    SolvaneFrontend::MobileTouch.aspect = 1.0f;
    // Finger 1 pushes the circle pad halfway to the right, which the native stick set below
    // overrides. Finger 2 pushes the C-stick halfway up, where no native value competes.
    SolvaneFrontend::MobileTouch.fingers[1] = {14, kCirclePad.x + kCirclePad.radius * 0.5f, kCirclePad.y};
    SolvaneFrontend::MobileTouch.fingers[2] = {15, kCStick.x, kCStick.y - kCStick.radius * 0.5f};
    SolvaneFrontend::MobileTouch.latched = 1u << 1;
    SolvaneFrontend::NativeTouch.held = 1u << 2;
    SolvaneFrontend::NativeTouch.latched = 1u << 3;
    SolvaneFrontend::NativeTouch.leftStick = {0.0f, -1.0f};  // replaces the finger's circle pad

    TouchSample sample = SolvaneFrontend::SampleTouch(true);
    // Bit 1 comes from the model's latch, bit 2 from the native held mask and bit 3 from the
    // native latch.
    EXPECT_EQ(sample.buttons, (1u << 1) | (1u << 2) | (1u << 3));
    EXPECT_TRUE(sample.active);
    EXPECT_EQ(sample.leftStick, (std::array<float, 2>{0.0f, -1.0f}));
    // A native stick replaces the finger's value only when it is moved, so the finger's C-stick
    // comes through.
    EXPECT_NEAR(sample.rightStick[1], 0.5f, 1e-5f) << "the native C-stick is at rest";
    EXPECT_EQ(SolvaneFrontend::MobileTouch.latched, 0u);
    EXPECT_EQ(SolvaneFrontend::NativeTouch.latched, 0u);

    // Without fingers, a native stick alone keeps the touch active; a native latch alone does not.
    SolvaneFrontend::MobileTouch.fingers.clear();
    SolvaneFrontend::NativeTouch = {};
    SolvaneFrontend::NativeTouch.latched = 1u << 4;
    sample = SolvaneFrontend::SampleTouch(false);
    // The latched button is still reported although the touch does not count as active.
    EXPECT_EQ(sample.buttons, 1u << 4);
    EXPECT_FALSE(sample.active);
    SolvaneFrontend::NativeTouch.rightStick = {0.25f, 0.0f};
    EXPECT_TRUE(SolvaneFrontend::SampleTouch(false).active);
}

// The touch controls are numbered differently from the console's buttons, so the bits must be
// translated: Start is control 8 but console bit 9.
TEST(FrontendTouchButtons, ControlsPressTheirOwnConsoleButtonsAndSettingsPressesSelect) {
    // The console input's order: a, b, x, y, l, r, zl, zr, select, start, up, down, left, right.
    struct Case {
        const char* label;
        int consoleBit;
    };
    const Case cases[] = {{"A", 0}, {"B", 1},     {"X", 2},        {"Y", 3},  {"ZL", 6}, {"ZR", 7}, {"L", 4},
                          {"R", 5}, {"Start", 9}, {"Settings", 8}, {"^", 10}, {"v", 11}, {"<", 12}, {">", 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Controls are looked up by label, so the rows do not depend on the order of the layout
        // table.
        const auto control = std::find_if(SolvaneFrontend::TouchLayout.begin(), SolvaneFrontend::TouchLayout.end(),
                                          [&](const SolvaneFrontend::TouchControl& t) { return t.label == c.label; });
        // Asserted because the iterator is dereferenced next.
        ASSERT_NE(control, SolvaneFrontend::TouchLayout.end());
        EXPECT_EQ(SolvaneFrontend::TouchConsoleButtons(1u << control->id), 1u << c.consoleBit);
    }
    // 0x3FFF is bits 0 to 13, one per button. Getting all 14 bits back means that no two controls
    // share a console button.
    EXPECT_EQ(SolvaneFrontend::TouchConsoleButtons(0x3FFFu), 0x3FFFu) << "every button reaches one console bit";
    // 0xC000 is bits 14 and 15, the ids of the circle pad and the C-stick.
    EXPECT_EQ(SolvaneFrontend::TouchConsoleButtons(0xC000u), 0u) << "the sticks are no buttons";
}

}  // namespace
