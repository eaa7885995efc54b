// The visual sample cadence: fixed multiples, repeats before a frame and configuration changes.

#include "app/timing/NativeVisualSampleCadence.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using WexorNativeGame::NativeVisualSampleCadence;

// One guest frame followed by repeats: the alphas shown, in order.
std::vector<float> ShowOneFrame(NativeVisualSampleCadence& cadence, int repeats) {
    // The 0.9 given here must not show up in the results of a fixed multiple: the cadence then
    // derives the alpha from its own count of samples since the guest frame.
    std::vector<float> alphas{cadence.Resolve(true, 0.9f)};
    for (int i = 0; i < repeats; ++i) {
        alphas.push_back(cadence.Resolve(false, 0.9f));
    }
    return alphas;
}

TEST(NativeVisualSampleCadence, FixedMultiplesStepThroughTheFrameThenHold) {
    NativeVisualSampleCadence triple(3);
    // Sample n of a frame shows min(n, multiple - 1) / multiple. With a multiple of 3, the four
    // repeats have the ordinals 1, 2, 3 and 4; the last two are held at 2, so the alpha never
    // reaches 1, and they are the two counted as clamped.
    EXPECT_EQ(ShowOneFrame(triple, 4), (std::vector<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}));
    EXPECT_EQ(triple.Stats().new_source_frames, 1u);
    EXPECT_EQ(triple.Stats().repeated_samples, 4u);
    EXPECT_EQ(triple.Stats().clamped_repeated_samples, 2u);
    EXPECT_EQ(triple.Stats().last_sample_ordinal, 2u);
    // The next guest frame starts over.
    EXPECT_EQ(ShowOneFrame(triple, 1), (std::vector<float>{0.0f, 1.0f / 3.0f}));

    NativeVisualSampleCadence twice(2);
    EXPECT_EQ(ShowOneFrame(twice, 3), (std::vector<float>{0.0f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(twice.Stats().clamped_repeated_samples, 2u);
}

TEST(NativeVisualSampleCadence, BeforeAnyGuestFrameRepeatsShowZeroAndCountNothing) {
    NativeVisualSampleCadence cadence(2);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 0.0f);
    EXPECT_EQ(cadence.Stats().repeated_samples, 0u);
    // Reset forgets the guest frame again, but keeps the counts.
    cadence.Resolve(true, 0.0f);
    cadence.Reset();
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 0.0f);
    EXPECT_EQ(cadence.Stats().new_source_frames, 1u);
    EXPECT_EQ(cadence.Stats().repeated_samples, 0u);
}

TEST(NativeVisualSampleCadence, WithoutAFixedMultipleTheAlphaPassesLimited) {
    NativeVisualSampleCadence cadence(0);
    EXPECT_EQ(cadence.Resolve(false, 1.5f), 1.0f);
    EXPECT_EQ(cadence.Resolve(false, -0.25f), 0.0f);
    EXPECT_EQ(cadence.Resolve(false, 0.4f), 0.4f);
    // Values that are not finite become 0. Infinity therefore does not follow the path of 1.5,
    // which is limited to 1.
    EXPECT_EQ(cadence.Resolve(false, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(cadence.Resolve(false, std::numeric_limits<float>::infinity()), 0.0f);
    // A new guest frame shows 0 in this mode too, whatever alpha is passed.
    EXPECT_EQ(cadence.Resolve(true, 0.4f), 0.0f);
    EXPECT_EQ(cadence.Stats().repeated_samples, 0u);
    EXPECT_EQ(cadence.Stats().new_source_frames, 1u);
}

TEST(NativeVisualSampleCadence, ConfigureTakesOnlyTwoOrThreeAndForgetsTheFrameOnAChange) {
    NativeVisualSampleCadence cadence(3);
    // Any multiple other than 2 or 3 is stored as 0, which selects the mode that passes the alpha
    // through.
    cadence.Configure(4);
    EXPECT_EQ(cadence.FixedSampleMultiplier(), 0u);
    cadence.Configure(3);
    cadence.Resolve(true, 0.0f);
    cadence.Resolve(false, 0.0f);
    cadence.Configure(3);  // unchanged: the frame is still shown
    // The frame gave ordinal 0 and the repeat before Configure ordinal 1, so this one is 2. Had
    // the unchanged Configure forgotten the frame, the result would be 0.
    EXPECT_EQ(cadence.Resolve(false, 0.0f), 2.0f / 3.0f);
    cadence.Configure(2);  // changed: wait for the next guest frame
    EXPECT_EQ(cadence.FixedSampleMultiplier(), 2u);
    EXPECT_EQ(cadence.Stats().last_sample_ordinal, 0u);
    // With the frame still remembered, this repeat would show 1/2.
    EXPECT_EQ(cadence.Resolve(false, 0.0f), 0.0f);
}

}  // namespace
