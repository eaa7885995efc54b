#pragma once

// Framebuffer screenshots of a run. This build writes none: no frame ever asks for one, and naming a
// screenshot file is refused at start-up rather than ending a scripted run without the image it was for.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace Frelk {
class GfxRenderingAPI;
namespace RendererDuomar {
struct PicaFrameTemporalSample;
}
}  // namespace Frelk

namespace WexorNativeGame {

// The launch options the screenshot reads.
struct FramebufferScreenshotOptions {
    std::filesystem::path screenshotPath;  // empty: no screenshot
};

// One per window session, owned by the frame-end render command.
struct FramebufferScreenshotState {
    bool written = false;
    std::optional<std::filesystem::path> pending_path;  // a capture asked for by the frame
};

// Throws std::runtime_error ("--screenshot is not available in this build") when a screenshot file is named.
void RequireFramebufferScreenshotsAvailable(const FramebufferScreenshotOptions& options);

// Writes the screenshot this frame asks for, if any: in this build there is none to write.
void MaybeWriteFramebufferScreenshot(const FramebufferScreenshotOptions& options, Frelk::GfxRenderingAPI* renderingApi,
                                     std::uint32_t width, std::uint32_t height, std::uint64_t hostFrame,
                                     FramebufferScreenshotState& state,
                                     const Frelk::RendererDuomar::PicaFrameTemporalSample* temporalSample);

}  // namespace WexorNativeGame
