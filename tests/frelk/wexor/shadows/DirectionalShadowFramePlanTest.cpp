// The directional shadow frame plan: when it is built, why it is not, and the sanitised settings a ready
// plan carries (clamps, bias bytes copied bit for bit, contact settings with their half-resolution byte).
#include "frelk/wexor/shadows/DirectionalShadowFramePlan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using Frelk::RendererDuomar::BuildVirtualShadowLayout;
using Frelk::RendererDuomar::VirtualShadowLayout;
using Frelk::Wexor::BuildDirectionalShadowFramePlan;
using Frelk::Wexor::ContactShadowSettings;
using Frelk::Wexor::DirectionalShadowFrameInput;
using Frelk::Wexor::DirectionalShadowFramePlan;
using Frelk::Wexor::DirectionalShadowMode;
using Frelk::Wexor::DirectionalShadowPlanStatus;

// Starts each case from one valid input and changes what the case is about, so a failure points at
// that change. ReadyInput gives the baseline, and a plan that is not ready goes to
// ExpectEmptyPlan, which wants defaults in place of anything copied from the input. The other two
// tests need a ready plan: one compares clamped values, the other compares copied values and a
// layout built directly with BuildVirtualShadowLayout. The tests share no state, since the input
// is built anew each time.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The light direction has length 5 on purpose: a ready plan has to normalise it, and (0, 4, 3) / 5
// gives the (0, 0.8, 0.6) that the last test compares exactly.
DirectionalShadowFrameInput ReadyInput() {
    DirectionalShadowFrameInput input;
    input.cameraPosition = {12.0f, 3.0f, -40.0f};
    input.lightDirection = {0.0f, 4.0f, 3.0f};
    input.settings.Mode = DirectionalShadowMode::VirtualShadowMaps;
    input.settings.Resolution = 2048;
    input.settings.MaximumDistance = 800.0f;
    return input;
}

// Not everything in an empty plan is zero. Native caster culling and half resolution default to
// true, and the contact settings keep a length of 1, a thickness of 0.01 and full opacity and
// blur, so a change of those defaults has to be made here too.
void ExpectEmptyPlan(const DirectionalShadowFramePlan& plan, const char* name) {
    EXPECT_EQ(plan.layout, VirtualShadowLayout{}) << name;
    EXPECT_EQ(plan.lightDirection, (std::array<float, 3>{})) << name;
    EXPECT_EQ(plan.depthBiasConstant, 0.0f) << name;
    EXPECT_EQ(plan.depthBiasSlope, 0.0f) << name;
    EXPECT_EQ(plan.strength, 0.0f) << name;
    EXPECT_EQ(plan.pcfRadius, 0) << name;
    EXPECT_EQ(plan.normalBias, 0.0f) << name;
    EXPECT_TRUE(plan.nativeCasterCulling) << name;
    const ContactShadowSettings& contact = plan.contactShadows;
    EXPECT_FALSE(contact.Enabled) << name;
    EXPECT_EQ(contact.Length, 1) << name;
    EXPECT_EQ(contact.SurfaceThickness, 0.01f) << name;
    EXPECT_EQ(contact.Opacity, 1.0f) << name;
    EXPECT_EQ(contact.Blur, 1.0f) << name;
    EXPECT_TRUE(contact.HalfResolution) << name;
}

TEST(DirectionalShadowFramePlanTest, StatusSaysWhyAPlanIsNotReady) {
    // The change is a plain function pointer, so the lambdas in the table cannot capture anything;
    // they work on the input they are handed.
    struct Case {
        const char* name;
        void (*change)(DirectionalShadowFrameInput&);
        DirectionalShadowPlanStatus status;
    };
    const Case cases[] = {
        {"ready", [](DirectionalShadowFrameInput&) {}, DirectionalShadowPlanStatus::Ready},
        {"mode off", [](DirectionalShadowFrameInput& in) { in.settings.Mode = DirectionalShadowMode::Off; },
         DirectionalShadowPlanStatus::Disabled},
        {"mode 2", [](DirectionalShadowFrameInput& in) { in.settings.Mode = static_cast<DirectionalShadowMode>(2); },
         DirectionalShadowPlanStatus::Disabled},
        {"mode 2 with a bad direction",
         [](DirectionalShadowFrameInput& in) {
             // Mode and direction are both unusable here, and the expected answer is Disabled: the
             // mode decides before the direction is looked at.
             in.settings.Mode = static_cast<DirectionalShadowMode>(2);
             in.lightDirection = {};
         },
         DirectionalShadowPlanStatus::Disabled},
        {"zero direction", [](DirectionalShadowFrameInput& in) { in.lightDirection = {}; },
         DirectionalShadowPlanStatus::InvalidLightDirection},
        {"length exactly 1e-5",
         [](DirectionalShadowFrameInput& in) {
             // The limit is exclusive. A length equal to 1e-5 is refused, and the next case takes
             // the very next float above it and expects a ready plan.
             in.lightDirection = {0.0f, 1e-5f, 0.0f};
         },
         DirectionalShadowPlanStatus::InvalidLightDirection},
        {"length just above 1e-5",
         [](DirectionalShadowFrameInput& in) {
             // One float step above the limit leaves no room for rounding: a length computed one
             // step too low would fall back onto 1e-5 and be refused.
             in.lightDirection = {0.0f, std::nextafter(1e-5f, 1.0f), 0.0f};
         },
         DirectionalShadowPlanStatus::Ready},
        {"NaN direction",
         [](DirectionalShadowFrameInput& in) {
             // A NaN length makes every ordered comparison false, so a test of the form "length <=
             // limit" alone would let this direction pass.
             in.lightDirection = {kNaN, 1.0f, 0.0f};
         },
         DirectionalShadowPlanStatus::InvalidLightDirection},
        {"infinite direction",
         [](DirectionalShadowFrameInput& in) {
             // The length is infinite and above the limit, but dividing by it would give infinity
             // / infinity, a NaN, in the plan's direction.
             in.lightDirection = {0.0f, kInf, 0.0f};
         },
         DirectionalShadowPlanStatus::InvalidLightDirection},
        {"resolution 1100", [](DirectionalShadowFrameInput& in) { in.settings.Resolution = 1100; },
         DirectionalShadowPlanStatus::InvalidCamera},
        {"resolution 1000", [](DirectionalShadowFrameInput& in) { in.settings.Resolution = 1000; },
         DirectionalShadowPlanStatus::InvalidCamera},
        {"distance 0", [](DirectionalShadowFrameInput& in) { in.settings.MaximumDistance = 0.0f; },
         DirectionalShadowPlanStatus::InvalidCamera},
        {"camera at 1e8",
         [](DirectionalShadowFrameInput& in) {
             // Finite and still refused, so the camera check limits the size of the coordinates as
             // well as rejecting NaN.
             in.cameraPosition = {1e8f, 0.0f, 0.0f};
         },
         DirectionalShadowPlanStatus::InvalidCamera},
        {"camera NaN",
         [](DirectionalShadowFrameInput& in) {
             in.cameraPosition = {0.0f, kNaN, 0.0f};
         },
         DirectionalShadowPlanStatus::InvalidCamera},
    };
    for (const Case& c : cases) {
        DirectionalShadowFrameInput input = ReadyInput();
        input.settings.ContactShadows.Enabled = true;  // must not reach a plan that is not ready
        // This flag and the culling flag are set to the opposite of the defaults in
        // ExpectEmptyPlan; left at true, a leaked value could not be told from a default.
        input.settings.ContactShadows.HalfResolution = false;
        input.nativeCasterCulling = false;
        // Runs after the common settings, so a case has the last word on the input.
        c.change(input);
        const DirectionalShadowFramePlan plan = BuildDirectionalShadowFramePlan(input);
        EXPECT_EQ(plan.status, c.status) << c.name;
        if (c.status != DirectionalShadowPlanStatus::Ready) {
            ExpectEmptyPlan(plan, c.name);
        } else {
            EXPECT_GT(plan.layout.levelCount, 0u) << c.name;
            EXPECT_TRUE(plan.contactShadows.Enabled) << c.name;
        }
    }
}

TEST(DirectionalShadowFramePlanTest, ReadyPlansClampTheReceiverSettings) {
    // Three inputs followed by the three results in the same order. Strength is held to 0..4, the
    // filter radius to at most 2 and the normal bias to 0..10, so {7, 5, 12} becomes {4, 2, 10}.
    struct Case {
        float strength;
        std::uint8_t pcf;
        float normalBias;
        float expectedStrength;
        std::uint8_t expectedPcf;
        float expectedNormalBias;
    };
    // Infinity is treated differently by the two floats: a strength of +infinity clamps to 4,
    // while a normal bias of +infinity becomes 0 and not 10. NaN and -infinity give 0 for both.
    const Case cases[] = {
        {0.8f, 1, 1.0f, 0.8f, 1, 1.0f},   {7.0f, 5, 12.0f, 4.0f, 2, 10.0f}, {-1.0f, 2, -3.0f, 0.0f, 2, 0.0f},
        {4.0f, 0, 10.0f, 4.0f, 0, 10.0f}, {kNaN, 255, kInf, 0.0f, 2, 0.0f}, {kInf, 3, -kInf, 4.0f, 2, 0.0f},
        {-kInf, 1, kNaN, 0.0f, 1, 0.0f},  {2.5f, 1, 9.99f, 2.5f, 1, 9.99f},
    };
    for (const Case& c : cases) {
        DirectionalShadowFrameInput input = ReadyInput();
        input.settings.Strength = c.strength;
        input.settings.PcfRadius = c.pcf;
        input.settings.NormalBias = c.normalBias;
        const DirectionalShadowFramePlan plan = BuildDirectionalShadowFramePlan(input);
        ASSERT_EQ(plan.status, DirectionalShadowPlanStatus::Ready);
        EXPECT_EQ(plan.strength, c.expectedStrength) << c.strength;
        // A uint8_t would be streamed as a character, so it is widened to print as a number.
        EXPECT_EQ(plan.pcfRadius, c.expectedPcf) << int{c.pcf};
        EXPECT_EQ(plan.normalBias, c.expectedNormalBias) << c.normalBias;
    }
}

TEST(DirectionalShadowFramePlanTest, ReadyPlansCarryTheLayoutAndCopyTheRestUnchanged) {
    DirectionalShadowFrameInput input = ReadyInput();
    // Bias bytes key pipelines: an unusual NaN payload and a negative zero must survive as they are.
    input.settings.DepthBiasConstant = std::bit_cast<float>(0x7FC01234u);
    input.settings.DepthBiasSlope = -0.0f;
    // Each value differs from the default listed in ExpectEmptyPlan, so a member that was not
    // copied shows up.
    input.settings.ContactShadows = {true, 7, 0.25f, 0.5f, 0.0f, false};
    input.nativeCasterCulling = false;
    const DirectionalShadowFramePlan plan = BuildDirectionalShadowFramePlan(input);
    ASSERT_EQ(plan.status, DirectionalShadowPlanStatus::Ready);
    // Compared as bits because float comparison cannot do it: a NaN is unequal to itself, and
    // -0.0f equals 0.0f, which would hide a lost sign bit (0x80000000).
    EXPECT_EQ(std::bit_cast<std::uint32_t>(plan.depthBiasConstant), 0x7FC01234u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(plan.depthBiasSlope), 0x80000000u);
    const ContactShadowSettings& contact = plan.contactShadows;
    EXPECT_TRUE(contact.Enabled);
    EXPECT_EQ(contact.Length, 7);
    EXPECT_EQ(contact.SurfaceThickness, 0.25f);
    EXPECT_EQ(contact.Opacity, 0.5f);
    EXPECT_EQ(contact.Blur, 0.0f);
    EXPECT_FALSE(contact.HalfResolution);
    EXPECT_FALSE(plan.nativeCasterCulling);
    // Built from the same raw direction and without a previous layout, as the plan is, so the two
    // can be compared for exact equality.
    const VirtualShadowLayout layout =
        BuildVirtualShadowLayout(input.cameraPosition, input.lightDirection, 2048, 800.0f, nullptr);
    EXPECT_EQ(plan.layout, layout);
    EXPECT_EQ(plan.lightDirection, (std::array<float, 3>{0.0f, 0.8f, 0.6f}));

    // The previous layout reaches the layout builder: a barely turned light keeps its direction.
    input.lightDirection = {1e-6f, 4.0f, 3.0f};
    input.previousLayout = &layout;
    // The light turned by about 2e-7 radians (1e-6 over a length of 5), and the matrix has to stay
    // identical, not merely close.
    EXPECT_EQ(BuildDirectionalShadowFramePlan(input).layout.lightMatrix, layout.lightMatrix);
    input.previousLayout = nullptr;
    // The same tiny turn without a previous layout does change the matrix, which proves that the
    // equality above came from the previous layout and not from rounding.
    EXPECT_NE(BuildDirectionalShadowFramePlan(input).layout.lightMatrix, layout.lightMatrix);
}

}  // namespace
