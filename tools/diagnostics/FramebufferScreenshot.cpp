#include "tools/diagnostics/FramebufferScreenshot.h"

#include <stdexcept>

namespace WexorNativeGame {

void RequireFramebufferScreenshotsAvailable(const FramebufferScreenshotOptions& options) {
    if (!options.screenshotPath.empty()) {
        throw std::runtime_error("--screenshot is not available in this build");
    }
}

void MaybeWriteFramebufferScreenshot(const FramebufferScreenshotOptions& /*options*/,
                                     Frelk::GfxRenderingAPI* /*renderingApi*/, std::uint32_t /*width*/,
                                     std::uint32_t /*height*/, std::uint64_t /*hostFrame*/,
                                     FramebufferScreenshotState& state,
                                     const Frelk::RendererDuomar::PicaFrameTemporalSample* /*temporalSample*/) {
    // A pending capture asked for by the frame has nowhere to go; it is not kept for a later frame.
    state.pending_path.reset();
}

}  // namespace WexorNativeGame
