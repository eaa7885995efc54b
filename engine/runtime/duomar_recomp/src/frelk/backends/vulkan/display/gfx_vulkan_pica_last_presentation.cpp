// The last presented display transfer, as a savestate keeps it beside the display images. The scanout keeps
// it together with the persistent scanout; the PICA state reset forgets it (the persistent scanout stays, so
// the window keeps its picture), and a restore brings both back: the frame end then re-presents the restored
// transfer until the game presents again. The display graph part keeps both; the backend forwards the reset's
// forgetting.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

void NativePicaDisplayGraph::CaptureNativePicaLastPresentation(
    RendererDuomar::PicaPresentationStateSnapshot& snapshot) const {
    snapshot.persistentScanout = lastPresentedTransfer_;
}

void NativePicaDisplayGraph::RestoreNativePicaLastPresentation(
    const RendererDuomar::PicaPresentationStateSnapshot& snapshot) {
    lastPresentedTransfer_ = snapshot.persistentScanout;
    if (snapshot.persistentScanout.has_value()) {
        persistentScanout_ = snapshot.persistentScanout;
    }
}

void NativePicaDisplayGraph::ForgetNativePicaLastPresentation() {
    lastPresentedTransfer_.reset();
}

}  // namespace Frelk
