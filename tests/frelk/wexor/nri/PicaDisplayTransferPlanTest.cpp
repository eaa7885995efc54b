// The display transfer plan against the rows of its edge list, and both shader texts of the display copy
// pass through shaderc and spirv-val.
#include "frelk/wexor/nri/PicaDisplayTransferPlan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::BuildPicaDisplayTransferPlan;
using Frelk::Wexor::PicaDisplayTransferPlan;
using Frelk::Wexor::PicaDisplayTransferPlanInput;

// Checks the display transfer planner as plain arithmetic, with no device involved. An input gives
// the native source and output extents, the extent the renderer really has, the mode bits and
// whether to keep the resolution. From these the planner derives the source and destination sizes
// and the samples per pixel, or refuses with a message. A plan can also tell whether its sampling
// stays within its source. The last test compiles the two compute shader texts for two Vulkan
// targets and looks for the expressions that decide their rounding.
constexpr std::uint32_t kAverage2x1 = 1u << 24;
// The scaling mode is read from bit 24 up: 1 << 24 comes out as scalingMode 1 and 2 << 24 as 2,
// while 3 << 24 is refused.
constexpr std::uint32_t kAverage2x2 = 2u << 24;

TEST(PicaDisplayTransferPlanTest, PlansFollowTheScalingAndTheRendererResolution) {
    struct Row {
        const char* name;
        PicaDisplayTransferPlanInput input;
        PicaDisplayTransferPlan expected;
    };
    // The destination is the native output times the renderer's scale, rounded to nearest. At 2x,
    // 400 * 1600 / 800 = 800 with 2 samples each way; keeping the resolution doubles that to 1600
    // and takes 1 sample. In the cropped row 320 * 801 / 400 = 640.8 gives 641. In the last row 2
    // * 3 / 4 = 1.5 gives 2, so 2 * 2 = 4 columns are sampled from 3.
    const std::vector<Row> rows = {
        {"2x2 at 2x", {800, 480, 400, 240, 1600, 960, kAverage2x2, 0}, {1600, 960, 800, 480, 2, 2, 2}},
        {"2x2 at 2x keeping resolution",
         {800, 480, 400, 240, 1600, 960, kAverage2x2, 1},
         {1600, 960, 1600, 960, 1, 1, 2}},
        {"2x1 at 1x", {800, 240, 400, 240, 800, 240, kAverage2x1, 0}, {800, 240, 400, 240, 2, 1, 1}},
        {"2x1 keeping resolution", {800, 240, 400, 240, 800, 240, kAverage2x1, 1}, {800, 240, 800, 240, 1, 1, 1}},
        {"no scaling at 3x", {400, 240, 400, 240, 1200, 720, 0, 1}, {1200, 720, 1200, 720, 1, 1, 0}},
        {"cropped output rounds", {240, 400, 240, 320, 481, 801, 0x1000, 0}, {481, 801, 481, 641, 1, 1, 0}},
        {"3 wide to 2 clamps its last sample", {4, 2, 2, 1, 3, 2, kAverage2x2, 0}, {3, 2, 2, 1, 2, 2, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        const auto plan = BuildPicaDisplayTransferPlan(row.input, &error);
        ASSERT_TRUE(plan.has_value()) << error;
        EXPECT_EQ(plan->sourceWidth, row.expected.sourceWidth);
        EXPECT_EQ(plan->sourceHeight, row.expected.sourceHeight);
        EXPECT_EQ(plan->destinationWidth, row.expected.destinationWidth);
        EXPECT_EQ(plan->destinationHeight, row.expected.destinationHeight);
        EXPECT_EQ(plan->sampleCountX, row.expected.sampleCountX);
        EXPECT_EQ(plan->sampleCountY, row.expected.sampleCountY);
        EXPECT_EQ(plan->scalingMode, row.expected.scalingMode);
        EXPECT_TRUE(error.empty());
    }
}

TEST(PicaDisplayTransferPlanTest, RefusesWithTheReason) {
    struct Row {
        PicaDisplayTransferPlanInput input;
        std::string message;
    };
    // The sampling check uses native sizes: 400 pixels of 2 samples need 800 columns, so 799 is
    // refused, and 240 rows of 2 need 480, so 479 is. In the last row 1 * 1 / 800 rounds to 0,
    // which leaves no output.
    const std::vector<Row> rows = {
        {{0, 480, 400, 240, 800, 480, 0, 0}, "PICA display transfer has a zero extent"},
        {{800, 480, 400, 240, 800, 0, 0, 0}, "PICA display transfer has a zero extent"},
        {{800, 480, 400, 240, 800, 480, 0x8, 0}, "PICA display transfer mode is unsupported"},
        {{800, 480, 400, 240, 800, 480, 0x10000, 0}, "PICA display transfer mode is unsupported"},
        {{800, 480, 400, 240, 800, 480, 3u << 24, 0}, "PICA display transfer mode is unsupported"},
        {{799, 240, 400, 240, 1598, 480, kAverage2x1, 0},
         "PICA display transfer samples outside its native source image"},
        {{800, 479, 400, 240, 800, 479, kAverage2x2, 0},
         "PICA display transfer samples outside its native source image"},
        {{800, 480, 1, 1, 1, 1, 0, 0}, "PICA display transfer output extent is invalid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        std::string error;
        EXPECT_FALSE(BuildPicaDisplayTransferPlan(row.input, &error).has_value());
        EXPECT_EQ(error, row.message);
        // The error string is optional, so the refusal must not write through the default
        // argument.
        EXPECT_FALSE(BuildPicaDisplayTransferPlan(row.input).has_value()) << "no error string";
    }
}

TEST(PicaDisplayTransferPlanTest, SamplingFitsSourceAllowsOneClampedSample) {
    // 2 pixels of 2 samples reach 4 columns where the source has 3, and one sample too many is
    // allowed. Below, 3 * 2 = 6 against 3 columns or 3 rows is too far.
    EXPECT_TRUE((PicaDisplayTransferPlan{3, 2, 2, 1, 2, 2, 2}.SamplingFitsSource()));
    EXPECT_TRUE((PicaDisplayTransferPlan{4, 4, 2, 2, 2, 2, 2}.SamplingFitsSource()));
    EXPECT_FALSE((PicaDisplayTransferPlan{3, 2, 3, 1, 2, 2, 2}.SamplingFitsSource()));
    EXPECT_FALSE((PicaDisplayTransferPlan{4, 3, 2, 3, 2, 2, 2}.SamplingFitsSource()));
    // 2 * 3 = 6 fits the source exactly, so it is the count of 3 itself that is refused. A count
    // of 0 and a zero extent are refused as well, although they would sample nothing outside.
    EXPECT_FALSE((PicaDisplayTransferPlan{6, 6, 2, 2, 3, 1, 0}.SamplingFitsSource()));
    EXPECT_FALSE((PicaDisplayTransferPlan{6, 6, 2, 2, 0, 1, 0}.SamplingFitsSource()));
    EXPECT_FALSE((PicaDisplayTransferPlan{0, 6, 0, 2, 1, 1, 0}.SamplingFitsSource()));
}

TEST(PicaDisplayTransferPlanTest, ShaderTextsCompileToValidSpirv) {
    using vulkan::ShaderStage;
    using vulkan::TargetEnvironment;
    for (const TargetEnvironment target : {TargetEnvironment::Vulkan1_1, TargetEnvironment::Vulkan1_2}) {
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(Frelk::Wexor::BuildPicaDisplayTransferComputeShader(),
                                                 ShaderStage::Compute, "wexor_pica_display_transfer.comp", nullptr,
                                                 target));
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(Frelk::Wexor::BuildPicaRawCopyDeriveComputeShader(),
                                                 ShaderStage::Compute, "wexor_pica_texture_copy_derive.comp", nullptr,
                                                 target));
    }
    // The averages round down at each step, as the console's transfer engine does.
    EXPECT_NE(Frelk::Wexor::BuildPicaDisplayTransferComputeShader().find("(left+right)/2u"), std::string::npos);
    // The conversion to uvec4 drops the fraction, so the added 0.5 rounds to nearest: 0.5 * 255 +
    // 0.5 = 128. Both searches compare the text character by character, so even a change of
    // spacing in the shader fails them.
    EXPECT_NE(Frelk::Wexor::BuildPicaDisplayTransferComputeShader().find("uvec4(clamp(value,0.0,1.0)*255.0+0.5)"),
              std::string::npos);
}

}  // namespace
}  // namespace wexor::test
