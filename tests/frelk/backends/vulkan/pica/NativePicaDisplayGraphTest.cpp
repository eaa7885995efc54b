// The display effect graph on lavapipe with the validation layer on (any message fails): a presenting
// transfer's scanout keeps the last presented transfer with the persistent scanout, a secondary-screen
// scanout keeps neither, and the presentation snapshot carries the record out and back in, where it also
// becomes the persistent scanout the frame end re-presents.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::RendererDuomar::PicaPresentationStateSnapshot;

constexpr std::uint32_t kOutput = 0x1F000000;

class NativePicaDisplayGraphTest : public NativePicaTextureCopyFixture {
protected:
    static PicaDisplayTransferView Transfer(std::uint64_t completion, bool present, std::uint8_t mode = 0) {
        PicaDisplayTransferView view;
        view.completionId = completion;
        view.namespaceId = kNamespace;
        view.inputAddress = kTarget;
        view.outputAddress = kOutput;
        view.inputWidth = view.outputWidth = 16;
        view.inputHeight = view.outputHeight = 8;
        view.present = present;
        view.presentationMode = mode;
        return view;
    }

    void BeginFrame(std::uint64_t frame) {
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(*vulkan_, 0));
        Probe::SetFrameNumber(*vulkan_, frame);
    }

    // Copies the target into its display image and presents it, in one frame.
    void CopyAndPresent(const PicaDisplayTransferView& presentation, std::uint64_t frame) {
        BeginFrame(frame);
        std::string error;
        ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(presentation.completionId, false), &error)) << error;
        ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(presentation, &error)) << error;
        CloseFrame();
    }

    static bool Same(const std::optional<PicaDisplayTransferView>& a, const PicaDisplayTransferView& b) {
        return a.has_value() && a->completionId == b.completionId && a->namespaceId == b.namespaceId &&
               a->inputAddress == b.inputAddress && a->outputAddress == b.outputAddress && a->present == b.present &&
               a->presentationMode == b.presentationMode;
    }
};

TEST_F(NativePicaDisplayGraphTest, APrimaryScanoutKeepsTheLastPresentedTransferAndTheSnapshotCarriesIt) {
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Fill(vulkan, target);
    EXPECT_FALSE(Probe::LastPresentedTransfer(vulkan).has_value()) << "nothing presented since start-up";

    const PicaDisplayTransferView primary = Transfer(2, true);
    CopyAndPresent(primary, 30);
    EXPECT_TRUE(Same(Probe::LastPresentedTransfer(vulkan), primary));
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), primary));

    // The second screen draws over the first and replaces neither record.
    CopyAndPresent(Transfer(4, true, 1), 31);
    EXPECT_TRUE(Same(Probe::LastPresentedTransfer(vulkan), primary));
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), primary));

    PicaPresentationStateSnapshot snapshot;
    Probe::CaptureLastPresentation(vulkan, snapshot);
    EXPECT_TRUE(Same(snapshot.persistentScanout, primary));

    // The reset forgets the record but keeps the picture to re-present; a capture now carries no transfer.
    Probe::ForgetLastPresentation(vulkan);
    EXPECT_FALSE(Probe::LastPresentedTransfer(vulkan).has_value());
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), primary));
    PicaPresentationStateSnapshot empty;
    empty.persistentScanout = primary;
    Probe::CaptureLastPresentation(vulkan, empty);
    EXPECT_FALSE(empty.persistentScanout.has_value());

    // A restored transfer is the record again and the persistent scanout; a snapshot without one keeps the
    // persistent scanout, so the window still has a picture to show.
    PicaPresentationStateSnapshot restored;
    restored.persistentScanout = Transfer(9, true);
    Probe::RestoreLastPresentation(vulkan, restored);
    EXPECT_TRUE(Same(Probe::LastPresentedTransfer(vulkan), *restored.persistentScanout));
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), *restored.persistentScanout));
    Probe::RestoreLastPresentation(vulkan, PicaPresentationStateSnapshot{});
    EXPECT_FALSE(Probe::LastPresentedTransfer(vulkan).has_value());
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), *restored.persistentScanout));
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
