// Display transfers of native render targets, on lavapipe with the validation layer on (any message fails)
// and synchronisation validation: copies read back from the display image against the target's pixels
// (1:1) and a CPU average (halved axes), the layouts both copy paths leave behind, transfers without a
// target and presentations that show nothing, the refusals, the high-resolution top screen, a texture copy
// through the same entry point, and the end-of-target work with the effect graph's valid plans. Each test
// runs twice, with the NRI display copy pass and with it switched off (the Vulkan blit).
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using testing::ElementsAre;
using testing::Pair;

constexpr std::uint32_t kOutput = 0x1F000000;
constexpr std::uint32_t kModeHalveWidth = 1u << 24;
constexpr std::uint32_t kModeHalveBoth = 2u << 24;

class NativePicaDisplayTransferTest : public NativePicaTextureCopyFixture {
protected:
    static PicaDisplayTransferView Transfer(std::uint64_t completion, std::uint32_t input, std::uint16_t inputWidth,
                                            std::uint16_t inputHeight, std::uint16_t outputWidth,
                                            std::uint16_t outputHeight, std::uint32_t flags = 0) {
        PicaDisplayTransferView view;
        view.completionId = completion;
        view.namespaceId = kNamespace;
        view.inputAddress = input;
        view.outputAddress = kOutput;
        view.inputWidth = inputWidth;
        view.inputHeight = inputHeight;
        view.outputWidth = outputWidth;
        view.outputHeight = outputHeight;
        view.flags = flags;
        return view;
    }
    static PicaDisplayTransferView Presentation(std::uint64_t completion, std::uint32_t input,
                                                std::uint32_t output = kOutput) {
        PicaDisplayTransferView view = Transfer(completion, input, 16, 8, 16, 8);
        view.outputAddress = output;
        view.present = true;
        return view;
    }

    void BeginFrame() {
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(*vulkan_, 0));
        Probe::SetFrameNumber(*vulkan_, 30);
    }

    const Frelk::NativePicaDisplayImage* DisplayImage(std::uint32_t output = kOutput) {
        auto& images = Probe::DisplayImages(*vulkan_);
        const auto found = images.find({kNamespace, output});
        return found == images.end() ? nullptr : &found->second;
    }

    // The display image's texels, sampled in the shader-read state a finished copy leaves it in.
    std::vector<std::uint8_t> ReadDisplayImage(const Frelk::NativePicaDisplayImage& image) {
        return SampleImageLevel(*vulkan_, image.image.view, false, image.extent.width, image.extent.height, 0);
    }

    // The exact mean of each fx x fy block, per channel (a copy without averaging: the pixels themselves).
    static std::vector<double> Average(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t fx, std::uint32_t fy) {
        const std::uint32_t ow = width / fx;
        const std::uint32_t oh = height / fy;
        std::vector<double> out(std::size_t{ow} * oh * 4);
        for (std::uint32_t y = 0; y < oh; ++y) {
            for (std::uint32_t x = 0; x < ow; ++x) {
                for (std::uint32_t c = 0; c < 4; ++c) {
                    double sum = 0.0;
                    for (std::uint32_t sy = 0; sy < fy; ++sy) {
                        for (std::uint32_t sx = 0; sx < fx; ++sx) {
                            sum += pixels[((std::size_t{y} * fy + sy) * width + x * fx + sx) * 4 + c];
                        }
                    }
                    out[(std::size_t{y} * ow + x) * 4 + c] = sum / (fx * fy);
                }
            }
        }
        return out;
    }

    // Exact for a copy; an average within 1/255 of the exact mean (the shader rounds down at each step,
    // the blit's linear filter to nearest).
    static void ExpectTexels(const std::vector<std::uint8_t>& actual, const std::vector<double>& expected,
                             double tolerance) {
        ASSERT_EQ(actual.size(), expected.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            worst = std::max(worst, std::abs(actual[i] - expected[i]));
        }
        EXPECT_LE(worst, tolerance);
    }

    std::uint64_t Skips(const std::string& message) const {
        const auto& counts = vulkan_->SkippedPicaDisplayTransfers().byMessage;
        const auto found = counts.find(message);
        return found == counts.end() ? 0 : found->second;
    }
};

TEST_F(NativePicaDisplayTransferTest, CopiesEqualTheTargetOrItsAverageAndLeaveTheirLayouts) {
    struct Case {
        const char* name;
        std::uint32_t internalWidth;
        std::uint32_t internalHeight;
        std::uint16_t outputWidth;
        std::uint16_t outputHeight;
        std::uint32_t flags;
        std::uint32_t fx;
        std::uint32_t fy;
    };
    const std::vector<Case> cases = {
        {"1:1 at the console's resolution", 16, 8, 16, 8, 0, 1, 1},
        {"1:1 at twice the resolution", 32, 16, 16, 8, 0, 1, 1},
        {"halved width", 16, 8, 8, 8, kModeHalveWidth, 2, 1},
        {"halved width and height", 32, 16, 8, 4, kModeHalveBoth, 2, 2},
    };
    Backend& vulkan = Start();
    std::uint32_t address = kTarget;
    std::uint64_t completion = 1;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Target& target = MakeTarget(vulkan, kNamespace, address, 16, 8, 0, row.internalWidth, row.internalHeight);
        const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
        const std::vector<double> expected = Average(pixels, row.internalWidth, row.internalHeight, row.fx, row.fy);
        // Twice: the second copy finds the image written and in the shader-read state.
        for (int pass = 0; pass < 2; ++pass) {
            BeginFrame();
            PicaDisplayTransferView view =
                Transfer(completion++, address, 16, 8, row.outputWidth, row.outputHeight, row.flags);
            std::string error;
            ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(view, &error)) << error;
            CloseFrame();
        }
        const Frelk::NativePicaDisplayImage* image = DisplayImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->extent.width, row.internalWidth / row.fx);
        EXPECT_EQ(image->extent.height, row.internalHeight / row.fy);
        EXPECT_EQ(image->guestOutputExtent.width, row.outputWidth);
        EXPECT_EQ(image->guestOutputExtent.height, row.outputHeight);
        EXPECT_TRUE(image->hasContent);
        EXPECT_FALSE(image->sceneBeforeUiCopied);
        const bool averaged = row.fx != 1 || row.fy != 1;
        ExpectTexels(ReadDisplayImage(*image), expected, averaged ? 1 : 0);
        // The target's colour is back in the colour-attachment state (the layer checks the readback's barrier).
        const std::vector<std::uint32_t> colour =
            ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
        EXPECT_EQ(colour.size() * 4, pixels.size());
        address += 0x10000;
    }
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_transfer_count), 8u);
    const char* copies = std::getenv("WEXOR_GRAPHICS_NRI_PICA_DISPLAY_COPIES");
    EXPECT_EQ(Probe::DisplayCopiesAvailable(vulkan), copies == nullptr || std::string(copies) != "0");
    if (Probe::DisplayCopiesAvailable(vulkan)) {
        EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_pica_display_copy_count),
                  8u);
        EXPECT_EQ(
            Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_pica_display_copy_barrier_count),
            32u);
    } else {
        EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_pica_display_copy_count), 0u)
            << "the blits are not NRI's";
    }
    // Outside a recorded schedule no composition is complete: the effect graph is given no source target.
    const auto total = [&](auto field) { return Probe::DiagnosticsTotal(vulkan, field); };
    using Diagnostics = Frelk::WexorVulkanFrameDiagnostics;
    EXPECT_EQ(total(&Diagnostics::pica_display_scene_snapshot_count) +
                  total(&Diagnostics::pica_display_ui_snapshot_count) +
                  total(&Diagnostics::pica_display_unknown_snapshot_count),
              8u);
    EXPECT_EQ(total(&Diagnostics::pica_display_scene_resolved_snapshot_count), 0u);
    EXPECT_TRUE(Probe::DisplayImageSources(vulkan).empty());
    EXPECT_TRUE(vulkan.SkippedPicaDisplayTransfers().byMessage.empty());
    Finish();
}

TEST_F(NativePicaDisplayTransferTest, AFullyResolvedSceneNamesItsSourceAndCarriesItsBeforeUiSnapshot) {
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 32, 16);
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    // The scene before the UI, as the before-draw anchors keep it: its own pixels, in the shader-read state.
    Frelk::NativePicaDisplayImage& snapshot =
        Probe::GetOrCreateDisplayImage(vulkan, Probe::SceneBeforeUiSnapshots(vulkan), kNamespace, kTarget, 32, 16);
    std::vector<std::uint8_t> before(pixels.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        before[i] = static_cast<std::uint8_t>(255 - pixels[i]);
    }
    vulkan.RestoreNativePicaImageBytes(snapshot.image.image, 32, 16, 4, before, VK_IMAGE_LAYOUT_UNDEFINED,
                                       VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
    snapshot.hasContent = true;
    target.contentSerial = target.committedSceneSerial = target.beforeUiSnapshotSerial = 5;
    Probe::SetBeforeUiSnapshotWanted(vulkan, true);
    BeginFrame();
    std::string error;
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(1, kTarget, 16, 8, 8, 8, kModeHalveWidth), &error)) << error;
    CloseFrame();
    const Frelk::NativePicaDisplayImage* image = DisplayImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->sceneFullyResolved);
    EXPECT_FALSE(image->compositionSceneResolved);
    // The effect graph finds the target's depth and guides through the output.
    EXPECT_THAT(Probe::DisplayImageSources(vulkan), ElementsAre(Pair(Pair(kNamespace, kOutput), target.key)));
    ExpectTexels(ReadDisplayImage(*image), Average(pixels, 32, 16, 2, 1), 1);
    const auto& copies = Probe::SceneBeforeUiDisplayImages(vulkan);
    const auto beforeUiTransfers = [&] {
        return Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::scene_before_ui_transfer_count);
    };
    if (!Probe::DisplayCopiesAvailable(vulkan)) {
        // Only the NRI pass copies the snapshot.
        EXPECT_FALSE(image->sceneBeforeUiCopied);
        EXPECT_TRUE(copies.empty());
        EXPECT_EQ(beforeUiTransfers(), 0u);
        Finish();
        return;
    }
    EXPECT_TRUE(image->sceneBeforeUiCopied);
    EXPECT_EQ(beforeUiTransfers(), 1u);
    const auto copy = copies.find({kNamespace, kOutput});
    ASSERT_NE(copy, copies.end());
    EXPECT_TRUE(copy->second.hasContent);
    EXPECT_EQ(copy->second.extent.width, image->extent.width);
    EXPECT_EQ(copy->second.extent.height, image->extent.height);
    ExpectTexels(ReadDisplayImage(copy->second), Average(before, 32, 16, 2, 1), 1);

    // A scene drawn on after its snapshot no longer carries it.
    target.contentSerial = 6;
    target.committedSceneSerial = 6;
    BeginFrame();
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(2, kTarget, 16, 8, 8, 8, kModeHalveWidth), &error)) << error;
    CloseFrame();
    EXPECT_FALSE(DisplayImage()->sceneBeforeUiCopied);
    EXPECT_EQ(beforeUiTransfers(), 1u);
    Finish();
}

TEST_F(NativePicaDisplayTransferTest, TransfersWithoutATargetAnswerTruePrintEightLinesAndShowNothing) {
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Fill(vulkan, target);
    BeginFrame();
    StderrCapture capture;
    std::string error;
    for (std::uint32_t i = 0; i < 10; ++i) {
        PicaDisplayTransferView view = Transfer(i + 1, 0x18700000 + i * 0x10000, 16, 8, 16, 8);
        EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(view, &error)) << error;
    }
    // The same input again is remembered once and counted again.
    EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(11, 0x18700000, 16, 8, 16, 8), &error)) << error;
    capture.Finish();
    const std::vector<std::string> lines = capture.Lines("KESTROWE_PICA_TRANSFER_WITHOUT_TARGET");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0],
              "KESTROWE_PICA_TRANSFER_WITHOUT_TARGET count=1 namespace=3 input=0x18700000 output=0x1F000000 frame=30");
    EXPECT_EQ(Probe::TransfersWithoutTargetCount(vulkan), 11u);
    EXPECT_EQ(Probe::TransfersWithoutTarget(vulkan).size(), 10u);
    EXPECT_EQ(DisplayImage(), nullptr);

    // Presenting such an input shows nothing, answers true and is counted; so is presenting an output that
    // was never copied, whose input never lacked a target.
    const std::string showsNothing = "native PICA display transfer presentation has no render target to show";
    const std::string noSnapshot = "native PICA display transfer output has no GPU snapshot";
    EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(Presentation(12, 0x18730000), &error)) << error;
    EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(Presentation(13, 0x18730000), &error)) << error;
    EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(Presentation(14, kTarget, 0x1F100000), &error)) << error;
    EXPECT_EQ(Skips(showsNothing), 2u);
    EXPECT_EQ(Skips(noSnapshot), 1u);

    // Once copied, the output is presented through the display graph and nothing more is counted.
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(15, kTarget, 16, 8, 16, 8), &error)) << error;
    EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(Presentation(16, kTarget), &error)) << error;
    EXPECT_EQ(vulkan.SkippedPicaDisplayTransfers().total, 3u);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaDisplayTransferTest, RefusalsFailWithoutAFrameAndSkipGuestStatesTheyCannotCarryOut) {
    Backend& vulkan = Start();
    MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    std::string error;
    const std::string incomplete = "native PICA display transfer is incomplete";
    EXPECT_FALSE(vulkan.SubmitPicaDisplayTransfer(Transfer(1, kTarget, 16, 8, 16, 8), &error));
    EXPECT_EQ(error, incomplete) << "outside a frame";

    BeginFrame();
    error.clear();
    EXPECT_FALSE(vulkan.SubmitPicaDisplayTransfer(Transfer(0, kTarget, 16, 8, 16, 8), &error));
    EXPECT_EQ(error, incomplete) << "completion id 0";
    struct Case {
        const char* name;
        PicaDisplayTransferView view;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a zero input width", Transfer(2, kTarget, 0, 8, 16, 8), "native PICA display transfer is incomplete"},
        {"a zero output height", Transfer(3, kTarget, 16, 8, 16, 0), "native PICA display transfer is incomplete"},
        {"flag bit 3", Transfer(4, kTarget, 16, 8, 16, 8, 0x8), "native PICA display transfer mode is unsupported"},
        {"flag bit 16", Transfer(5, kTarget, 16, 8, 16, 8, 0x10000),
         "native PICA display transfer mode is unsupported"},
        {"downscale mode 3", Transfer(6, kTarget, 16, 8, 8, 4, 3u << 24),
         "native PICA display transfer mode is unsupported"},
        {"an input taller than the target", Transfer(7, kTarget, 16, 9, 16, 8),
         "native PICA display transfer exceeds its Vulkan render target"},
        {"an output larger than its input", Transfer(8, kTarget, 8, 8, 16, 8),
         "native PICA display transfer plan failed: PICA display transfer samples outside its native source image"},
        {"a halved width without source pixels for it", Transfer(9, kTarget, 16, 8, 16, 8, kModeHalveWidth),
         "native PICA display transfer plan failed: PICA display transfer samples outside its native source image"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::uint64_t before = Skips(row.message);
        EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(row.view, &error)) << error;
        EXPECT_EQ(Skips(row.message), before + 1);
        EXPECT_EQ(DisplayImage(), nullptr);
    }
    EXPECT_EQ(vulkan.SkippedPicaDisplayTransfers().total, cases.size());
    EXPECT_TRUE(Probe::TransfersWithoutTarget(vulkan).empty());
    CloseFrame();
    Finish();
}

TEST_F(NativePicaDisplayTransferTest, AHighResolutionTopScreenKeepsItsWidthOnlyWhenShownAtLeast480High) {
    struct Case {
        const char* name;
        VkExtent2D swapchain;
        VkExtent2D internal;  // what the target derives on that screen
        std::uint32_t displayWidth;
        std::uint32_t fx;
    };
    const std::vector<Case> cases = {
        {"720 high: the full width", {64, 720}, {720, 64}, 720, 1},
        {"400 high: the width halved", {64, 400}, {800, 64}, 400, 2},
    };
    Backend& vulkan = Start();
    const VkExtent2D swapchain = Probe::SwapchainExtent(vulkan);
    std::uint32_t address = kTarget;
    std::uint64_t completion = 1;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Probe::SetSwapchainExtent(vulkan, row.swapchain);
        Target& target = MakeTarget(vulkan, kNamespace, address, 480, 400, 0, row.internal.width, row.internal.height);
        const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
        BeginFrame();
        std::string error;
        ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(
            Transfer(completion++, address, 480, 400, 240, 400, kModeHalveWidth), &error))
            << error;
        CloseFrame();
        const Frelk::NativePicaDisplayImage* image = DisplayImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->extent.width, row.displayWidth);
        EXPECT_EQ(image->extent.height, 64u);
        ExpectTexels(ReadDisplayImage(*image), Average(pixels, row.internal.width, row.internal.height, row.fx, 1),
                     row.fx == 1 ? 0 : 1);
        // The scene is published in the console's portrait orientation.
        const Frelk::Wexor::GraphicsDisplayMetrics metrics =
            Frelk::Wexor::GraphicsSettingsRuntime::Instance().DisplayMetrics();
        EXPECT_EQ(metrics.sceneWidth, 64u);
        EXPECT_EQ(metrics.sceneHeight, row.displayWidth);
        address += 0x100000;
    }
    Probe::SetSwapchainExtent(vulkan, swapchain);
    Finish();
}

TEST_F(NativePicaDisplayTransferTest, ATextureCopyReachesGuestMemoryThroughTheTextureCopySubmission) {
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 2, 16, 16);  // RGB565: 128 bytes
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    const std::vector<std::uint8_t> encoded = Frelk::RendererDuomar::EncodePicaFramebuffer(pixels, 16, 16, 8, 8, 2);
    BeginFrame();
    std::string error;
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Copy(7, kTarget, kTexture, 128), &error)) << error;
    EXPECT_THAT(completions_, ElementsAre(7u));
    EXPECT_EQ(DisplayImage(kTexture), nullptr) << "a texture copy makes no display image";
    std::vector<std::uint8_t> bytes(128);
    if (NriCaptureAvailable()) {
        // Delivered lazily: the guest memory's reader encodes the capture when the bytes are read.
        ASSERT_EQ(rawCopies_.size(), 1u);
        ASSERT_TRUE(rawCopies_[0].reader(kTexture, bytes));
    } else {
        // Without the capture pass the GPU encoder writes the bytes at once.
        for (std::uint32_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = Guest(kTexture + i);
        }
    }
    EXPECT_EQ(bytes, encoded);
    CloseFrame();
    rawCopies_.clear();
    Finish();
}

TEST_F(NativePicaDisplayTransferTest, EndOfTargetWorkWithTheGraphsValidPlansRecordsNothingAndFailsNothing) {
    Backend& vulkan = Start();
    Probe::UpdateEffectGraph(vulkan, {.directionalShadows = true, .interactiveGrass = true, .pointShadows = true});
    ASSERT_TRUE(Probe::TargetEndPlansValid(vulkan));
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    Probe::AddGrassSourceTarget(vulkan, target.key);
    BeginFrame();
    // A compiled (dependency flush) schedule: valid, with nothing anchored at the target's end yet.
    Probe::SetSchedulePurpose(vulkan, Frelk::RendererDuomar::PicaCompositionPurpose::DependencyFlush);
    ASSERT_TRUE(vulkan.CompositionSchedule().Valid());
    std::string error;
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(1, kTarget, 16, 8, 16, 8), &error)) << error;
    CloseFrame();
    const Frelk::NativePicaDisplayImage* image = DisplayImage();
    ASSERT_NE(image, nullptr);
    ExpectTexels(ReadDisplayImage(*image), Average(pixels, 16, 8, 1, 1), 0);
    EXPECT_TRUE(vulkan.SkippedPicaDisplayTransfers().byMessage.empty());
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
