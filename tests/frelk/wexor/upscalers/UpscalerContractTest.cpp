/*
 * Pins the arithmetic and the fallbacks that tie an upscaler's quality to its sizes, jitter
 * phases, mode number and preset. Sizes are checked in both directions, from output to render and
 * back, and tables hold the expected numbers. Values outside the usual choices are passed on
 * purpose, because each lookup must still give a defined answer. The last test fixes the sort
 * order of feature keys, which sorted key lists depend on.
 */
#include "frelk/wexor/upscalers/UpscalerContract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Frelk::Wexor::DlssModel;
using Frelk::Wexor::NriDlssFeatureKey;
using Frelk::Wexor::UpscalerContract;
using Frelk::Wexor::UpscalerProvider;
using Frelk::Wexor::UpscalerQuality;

// Lets a test pass a raw number such as 9, for which no scaling is expected.
UpscalerQuality Quality(int value) {
    return static_cast<UpscalerQuality>(value);
}

TEST(UpscalerContractTest, RenderSizesFromOutputSizes) {
    struct Case {
        UpscalerQuality quality;
        std::uint32_t outputWidth, outputHeight;
        std::uint32_t renderWidth, renderHeight, expectedOutputWidth, expectedOutputHeight, phases;
    };
    // The rows fit a division by the scale, rounded to nearest and never below 1, and 8 × scale²
    // phases rounded up. UltraQuality at 1.3: 1280 / 1.3 = 984.6 gives 985, and 8 × 1.69 = 13.52
    // gives 14. UltraPerformance at 3: an output height of 1 gives 0.33, raised to 1.
    const Case cases[] = {
        {UpscalerQuality::Native, 0, 0, 1, 1, 1, 1, 8},
        {UpscalerQuality::UltraQuality, 1280, 720, 985, 554, 1280, 720, 14},
        {UpscalerQuality::Quality, 1920, 1080, 1280, 720, 1920, 1080, 18},
        {UpscalerQuality::Balanced, 1920, 1080, 1129, 635, 1920, 1080, 24},
        {UpscalerQuality::Performance, 1920, 1080, 960, 540, 1920, 1080, 32},
        {UpscalerQuality::UltraPerformance, 2, 1, 1, 1, 2, 1, 72},
        {Quality(9), 640, 480, 640, 480, 640, 480, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.quality));
        const UpscalerContract contract =
            ResolveUpscalerContract(UpscalerProvider::DLSS, c.quality, c.outputWidth, c.outputHeight);
        EXPECT_EQ(contract.renderWidth, c.renderWidth);
        EXPECT_EQ(contract.renderHeight, c.renderHeight);
        EXPECT_EQ(contract.outputWidth, c.expectedOutputWidth);
        EXPECT_EQ(contract.outputHeight, c.expectedOutputHeight);
        EXPECT_EQ(contract.jitterPhaseCount, c.phases);
        EXPECT_TRUE(contract.temporal);
    }
    EXPECT_EQ(ResolveUpscalerContract(UpscalerProvider::NIS, Quality(9), 8, 8).scale, 1.0f);
}

TEST(UpscalerContractTest, OutputSizesFromRenderSizes) {
    const UpscalerContract performance =
        ResolveUpscalerContractFromRender(UpscalerProvider::FSR, UpscalerQuality::Performance, 960, 540);
    EXPECT_EQ(performance.outputWidth, 1920u);
    EXPECT_EQ(performance.outputHeight, 1080u);
    const UpscalerContract empty =
        ResolveUpscalerContractFromRender(UpscalerProvider::NIS, UpscalerQuality::UltraQuality, 0, 0);
    // The empty render size is raised to 1 before it is scaled.
    EXPECT_EQ(empty.renderWidth, 1u);
    EXPECT_EQ(empty.outputWidth, 1u);  // 1.3 rounds to 1
    EXPECT_FALSE(empty.temporal);
    // Halves round away from zero: 3 × 1.5 = 4.5.
    EXPECT_EQ(ResolveUpscalerContractFromRender(UpscalerProvider::NIS, UpscalerQuality::Quality, 3, 3).outputWidth, 5u);
}

TEST(UpscalerContractTest, ProvidersModesAndPresets) {
    EXPECT_FALSE(IsTemporalUpscaler(UpscalerProvider::NIS));
    // The unknown provider 7 is expected to count as temporal too, so NIS is the exception here
    // and not the default.
    for (const auto provider :
         {UpscalerProvider::FSR, UpscalerProvider::XeSS, UpscalerProvider::DLSS, static_cast<UpscalerProvider>(7)}) {
        EXPECT_TRUE(IsTemporalUpscaler(provider));
    }
    EXPECT_EQ(Frelk::Wexor::UpscalerModeNumber(UpscalerQuality::UltraPerformance), 5u);
    // Both 6 and 9 fall back to mode 2.
    EXPECT_EQ(Frelk::Wexor::UpscalerModeNumber(Quality(6)), 2u);
    EXPECT_EQ(Frelk::Wexor::UpscalerModeNumber(Quality(9)), 2u);

    struct Case {
        DlssModel model;
        UpscalerQuality quality;
        std::uint32_t preset;
    };
    // For CNN the quality decides between 6 and 5; Default and the unknown model 9 both give 0.
    const Case cases[] = {
        {DlssModel::Transformer, UpscalerQuality::UltraPerformance, 11},
        {DlssModel::CNN, UpscalerQuality::UltraPerformance, 6},
        {DlssModel::CNN, UpscalerQuality::Quality, 5},
        {DlssModel::Default, UpscalerQuality::UltraPerformance, 0},
        {static_cast<DlssModel>(9), UpscalerQuality::Quality, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frelk::Wexor::DlssRenderPreset(c.model, c.quality), c.preset) << static_cast<int>(c.model);
    }
}

TEST(UpscalerContractTest, FeatureKeysOrderBySizeFirst) {
    // Fields are compared from left to right. Height decides among the keys of width 1280, then
    // the third field puts 2 before 4 although its fourth field is larger, and the fourth
    // separates the last pair.
    std::vector<NriDlssFeatureKey> keys = {{1920, 1080, 0, 0, 0},
                                           {1280, 720, 4, 1, 11},
                                           {1280, 720, 4, 0, 11},
                                           {1280, 1080, 0, 0, 0},
                                           {1280, 720, 2, 1, 0}};
    std::sort(keys.begin(), keys.end());
    const std::vector<NriDlssFeatureKey> expected = {{1280, 720, 2, 1, 0},
                                                     {1280, 720, 4, 0, 11},
                                                     {1280, 720, 4, 1, 11},
                                                     {1280, 1080, 0, 0, 0},
                                                     {1920, 1080, 0, 0, 0}};
    EXPECT_EQ(keys, expected);
    // Compared as unsigned numbers.
    EXPECT_LT((NriDlssFeatureKey{1, 1, 1, 0, 0}), (NriDlssFeatureKey{1, 1, 200, 0, 0}));
}

}  // namespace
