// The overlay preparation on lavapipe (validation on, any message fails): without a persistent scanout it
// opens nothing; after a reset it re-presents the persistent scanout (a failure comes back as is) and opens
// the overlay render pass; once the PICA path has scanned out it only closes the open pass and opens the
// overlay one, and a second call inside the open overlay pass changes nothing.
#include <string>

#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::RendererDuomar::PicaDisplayTransferView;

class NativePicaOverlayPreparationTest : public NativePicaFrameTest {
protected:
    // A presenting transfer of the top screen as the last scanout left it.
    static PicaDisplayTransferView LastScanout(std::uint64_t completionId) {
        PicaDisplayTransferView view;
        view.completionId = completionId;
        view.namespaceId = 2;
        view.inputAddress = 0x18300000;
        view.outputAddress = 0x18000000;
        view.inputWidth = view.outputWidth = 240;
        view.inputHeight = view.outputHeight = 400;
        view.present = false;  // the preparation sets it
        return view;
    }
    // Ends the frame the way the frame end does with a pass open.
    void CloseWithPass(Backend& vulkan) {
        Probe::EndLegacyRenderPass(vulkan);
        CloseFrame();
    }
};

TEST_F(NativePicaOverlayPreparationTest, WithoutAPersistentScanoutItAnswersTrueAndOpensNoPass) {
    Backend& vulkan = Start();
    OpenFrame(0);
    for (const bool scannedOut : {false, true}) {
        SCOPED_TRACE(scannedOut);
        Probe::ScannedOutSinceReset(vulkan) = scannedOut;
        std::string error;
        EXPECT_TRUE(vulkan.PrepareOverlay(&error)) << error;
        EXPECT_FALSE(Probe::LegacyRenderPassOpen(vulkan));
        EXPECT_FALSE(Probe::OverlayPassOpen(vulkan));
    }
    CloseFrame();
    Finish();
}

TEST_F(NativePicaOverlayPreparationTest, AfterAScanoutItClosesTheOpenPassAndOpensTheOverlayOnce) {
    Backend& vulkan = Start();
    OpenFrame(0);
    Probe::BeginLegacyRenderPass(vulkan);  // stands for the pass the PICA path left open
    ASSERT_TRUE(Probe::LegacyRenderPassOpen(vulkan));
    Probe::PersistentScanout(vulkan) = LastScanout(0);  // never submitted: completion 0 would be refused
    Probe::ScannedOutSinceReset(vulkan) = true;
    Probe::SetScanoutRecorded(vulkan, true);  // this frame's scanout
    std::string error;
    ASSERT_TRUE(vulkan.PrepareOverlay(&error)) << error;
    EXPECT_TRUE(Probe::LegacyRenderPassOpen(vulkan));
    EXPECT_TRUE(Probe::OverlayPassOpen(vulkan));
    // Inside the open overlay pass a second preparation begins nothing (the layer would flag a nested begin).
    ASSERT_TRUE(vulkan.PrepareOverlay(&error)) << error;
    EXPECT_TRUE(Probe::OverlayPassOpen(vulkan));
    CloseWithPass(vulkan);
    EXPECT_FALSE(Probe::OverlayPassOpen(vulkan));
    Finish();
}

TEST_F(NativePicaOverlayPreparationTest, AfterAResetItRePresentsThePersistentScanoutFirst) {
    Backend& vulkan = Start();
    OpenFrame(0);
    std::string error;
    // The re-presentation's own failure is the answer, and no pass opens.
    Probe::PersistentScanout(vulkan) = LastScanout(0);
    Probe::ScannedOutSinceReset(vulkan) = false;
    EXPECT_FALSE(vulkan.PrepareOverlay(&error));
    EXPECT_EQ(error, "native PICA display transfer is incomplete");
    EXPECT_FALSE(Probe::LegacyRenderPassOpen(vulkan));
    EXPECT_FALSE(Probe::OverlayPassOpen(vulkan));

    // A scanout whose display image is gone is skipped as guest state; the overlay then opens over the
    // cleared image, and the persistent scanout stays for the next frame.
    Probe::PersistentScanout(vulkan) = LastScanout(5);
    const std::uint64_t skipped = vulkan.SkippedPicaDisplayTransfers().total;
    error.clear();
    ASSERT_TRUE(vulkan.PrepareOverlay(&error)) << error;
    EXPECT_EQ(vulkan.SkippedPicaDisplayTransfers().total, skipped + 1) << "the scanout was submitted again";
    EXPECT_TRUE(Probe::OverlayPassOpen(vulkan));
    EXPECT_TRUE(Probe::PersistentScanout(vulkan).has_value());
    EXPECT_FALSE(Probe::PersistentScanout(vulkan)->present) << "the stored view is left as it was";
    CloseWithPass(vulkan);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
