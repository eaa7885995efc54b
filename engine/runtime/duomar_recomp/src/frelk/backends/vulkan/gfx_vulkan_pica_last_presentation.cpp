// The last presented display transfer, as a savestate keeps it beside the display images. The scanout keeps
// it together with the persistent scanout; the PICA state reset forgets it (the persistent scanout stays, so
// the window keeps its picture), and a restore brings both back: the frame end then re-presents the restored
// transfer until the game presents again.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

void GfxRenderingAPIVulkan::CaptureNativePicaLastPresentation(
    RendererDuomar::PicaPresentationStateSnapshot& snapshot) const {
    snapshot.persistentScanout = displayGraph_.lastPresentedTransfer_;
}

void GfxRenderingAPIVulkan::RestoreNativePicaLastPresentation(
    const RendererDuomar::PicaPresentationStateSnapshot& snapshot) {
    displayGraph_.lastPresentedTransfer_ = snapshot.persistentScanout;
    if (snapshot.persistentScanout.has_value()) {
        displayGraph_.persistentScanout_ = snapshot.persistentScanout;
    }
}

void GfxRenderingAPIVulkan::ForgetNativePicaLastPresentation() {
    displayGraph_.lastPresentedTransfer_.reset();
}

}  // namespace Frelk
