// The pacing choice from the frame-rate mode, what counts as a change of it, and the composition policy
// the renderer gets under the frame-rate contract.
#include "app/timing/PresentationPacingPolicy.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

using Frelk::Wexor::PresentationPacingPolicy;

// The resolver turns a raw mode byte into a complete policy, and no byte is refused: values above
// 3 give the policy of mode 0.
TEST(PresentationPacingPolicyTest, ModesGiveTheirRatesAndUnknownModesPresentAt30) {
    struct Case {
        std::uint8_t mode;
        std::uint32_t rate;
        bool paced;
        std::uint8_t storedMode;
        std::uint8_t samples;
    };
    // Modes 0 to 2 present at 30 times (mode + 1) and show as many samples for each simulated
    // frame, for example 90 / 30 = 3. Mode 3 has no target, so its rate and samples are 0 and it
    // is not paced. For 4 and 255 the policy stores mode 0 and not the byte it was given.
    const Case cases[] = {
        {0, 30, true, 0, 1}, {1, 60, true, 1, 2}, {2, 90, true, 2, 3},
        {3, 0, false, 3, 0}, {4, 30, true, 0, 1}, {255, 30, true, 0, 1},
    };
    for (const Case& c : cases) {
        const PresentationPacingPolicy policy = Frelk::Wexor::ResolvePresentationPacingPolicy(c.mode);
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(policy.presentationRate, c.rate);
        EXPECT_EQ(policy.paced, c.paced);
        EXPECT_EQ(policy.frameRateMode, c.storedMode);
        EXPECT_EQ(policy.simulationRate, 30u);
        EXPECT_EQ(policy.compositionRate, c.rate);
        EXPECT_EQ(policy.sampleMultiplier, c.samples);
        EXPECT_EQ(policy.compositionPaced, c.paced);
    }
}

TEST(PresentationPacingPolicyTest, AChangeIsSeenInRatePacingModeAndSamplesOnly) {
    const PresentationPacingPolicy base = Frelk::Wexor::ResolvePresentationPacingPolicy(1);
    EXPECT_FALSE(Frelk::Wexor::PresentationPacingPolicyChanged(base, base));
    // An unknown mode resolves to the same policy as Original30: no change, so nothing is posted.
    EXPECT_FALSE(Frelk::Wexor::PresentationPacingPolicyChanged(Frelk::Wexor::ResolvePresentationPacingPolicy(0),
                                                               Frelk::Wexor::ResolvePresentationPacingPolicy(7)));
    // Three fields are edited at once and still count as no change, so the comparison must leave
    // out each of them. A caller that relies on it will not notice an edit to these fields alone.
    PresentationPacingPolicy other = base;
    other.simulationRate = 60;
    other.compositionRate = 1;
    other.compositionPaced = false;
    EXPECT_FALSE(Frelk::Wexor::PresentationPacingPolicyChanged(base, other));
    // Starts from a fresh copy of the base on each call, so every result below is due to a single
    // edited field. The edited values need not form a policy the resolver could give, such as a
    // rate of 61.
    const auto changed = [&](auto edit) {
        PresentationPacingPolicy edited = base;
        edit(edited);
        return Frelk::Wexor::PresentationPacingPolicyChanged(base, edited);
    };
    EXPECT_TRUE(changed([](PresentationPacingPolicy& p) { p.presentationRate = 61; }));
    EXPECT_TRUE(changed([](PresentationPacingPolicy& p) { p.paced = false; }));
    EXPECT_TRUE(changed([](PresentationPacingPolicy& p) { p.frameRateMode = 2; }));
    EXPECT_TRUE(changed([](PresentationPacingPolicy& p) { p.sampleMultiplier = 3; }));
}

TEST(PresentationPacingPolicyTest, CompositionTakesTheContractsRateAndDropsInterpolationWhenForbidden) {
    WexorNativeGame::NativeFrameRateContract contract;
    // Differs from the 30 in the policy on purpose: the source rate of 60 below shows that the
    // contract's rate wins.
    contract.simulation_hz = 60;
    contract.visual_interpolation_allowed = true;
    const PresentationPacingPolicy policy = Frelk::Wexor::ResolvePresentationPacingPolicy(2);
    Frelk::RendererDuomar::PicaFrameCompositionPolicy composition =
        WexorNativeGame::ResolveNativeFrameCompositionPolicy(policy, contract);
    EXPECT_EQ(composition.policyMode, 2);
    EXPECT_EQ(composition.sourceRate, 60u);
    EXPECT_EQ(composition.presentationRate, 90u);
    // The multiplier is the policy's sample count. It is not worked out from the rates, which
    // would give 90 / 60 = 1.5.
    EXPECT_EQ(composition.multiplier, 3);

    contract.visual_interpolation_allowed = false;
    composition = WexorNativeGame::ResolveNativeFrameCompositionPolicy(policy, contract);
    // Forbidding interpolation resets the mode to 0 and the multiplier to 1 but leaves the
    // presentation rate alone, so the display can still run at 90 while frames are no longer
    // sampled in between.
    EXPECT_EQ(composition.policyMode, 0);
    EXPECT_EQ(composition.multiplier, 1);
    EXPECT_EQ(composition.presentationRate, 90u);
}

}  // namespace
