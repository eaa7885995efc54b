#pragma once

// Framebuffer screenshots of a run: one BMP of the game window, or a numbered sequence of them, each with a
// "kestrowe_framebuffer_sample_v1" JSON sidecar beside it telling which host frame it shows, the temporal
// sample being presented and the grass renderer's statistics of that moment. In sequence mode two
// environment switches add captures: WEXOR_SCREENSHOT_GRASS_TRANSITIONS at every change of the grass
// status, WEXOR_SCREENSHOT_CAMERA_TRANSITIONS at the first three frames of every camera cut (a new
// continuity epoch). Also the JSON file writer of the session's diagnostics. Every file is written through
// a temporary beside it and a rename, so a reader never sees half of one.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

namespace Frelk {
class GfxRenderingAPI;
namespace RendererDuomar {
struct PicaFrameTemporalSample;
}
}  // namespace Frelk

namespace WexorNativeGame {

inline constexpr const char* kFramebufferSampleFormat = "kestrowe_framebuffer_sample_v1";

// The launch options the screenshots read.
struct FramebufferScreenshotOptions {
    std::filesystem::path screenshotPath;  // empty: no screenshots
    bool sequence = false;                 // a numbered file for every due frame instead of one file once
    std::uint32_t startFrame = 0;          // the first host frame that may be captured
    std::uint32_t interval = 1;            // in sequence mode, every this many frames from the start frame
};

// One per window session, changed only by MaybeWriteFramebufferScreenshot (the session only hands over a
// pending capture path).
struct FramebufferScreenshotState {
    bool written = false;     // a scheduled capture was written (ends single-shot mode)
    std::int32_t count = 0;   // captures written, of every kind
    std::uint32_t width = 0;  // size of the last scheduled capture
    std::uint32_t height = 0;
    std::uint32_t last_grass_status = UINT32_MAX;  // none seen yet
    std::uint64_t last_continuity_epoch = 0;
    std::int32_t camera_captures_left = 0;
    std::filesystem::path pending_path;  // when not empty, the next call captures to exactly this path
};

// Writes `value` with two-space indentation and a final newline; nothing for an empty path. Missing folders
// are made. Text that is not UTF-8 is replaced, so a path or message that is not cannot lose a whole file.
// Throws std::runtime_error ("could not write JSON file: <path>") when the file cannot be written, and the
// file-system library's error when a folder cannot be made.
void WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& value);
void WriteJsonFile(const std::filesystem::path& path, const nlohmann::ordered_json& value);

// A 24-bit bottom-up BMP of top-down RGB8 pixels. Writes nothing and returns false for an empty path, a zero
// size, a size a BMP cannot hold or fewer than width x height x 3 bytes; true when the file was written.
// Throws std::runtime_error ("could not write BMP screenshot: <path>") when the file cannot be written.
bool WriteBmpFromRgb8Framebuffer(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                 const std::vector<std::uint8_t>& rgb);
// The same for top-down RGBA5551 pixels (red in bits 15-11, alpha in bit 0, dropped).
bool WriteBmpFromRgba5551Framebuffer(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint16_t>& pixels);

// out/capture.bmp and frame 42 give out/capture_000042.bmp; a path without extension gets ".bmp".
std::filesystem::path ScreenshotSequenceFramePath(const std::filesystem::path& path, std::uint64_t frame);

// Whether the schedule of the options asks for a capture of this host frame.
bool ShouldWriteFramebufferScreenshot(const FramebufferScreenshotOptions& options, std::uint64_t hostFrame,
                                      const FramebufferScreenshotState& state);

// Captures the presented frame when the schedule, a transition or a pending request asks for it: the BMP,
// then its sidecar "<bmp>.json". A capture without pixels (a zero size, no rendering API, a short readback)
// writes neither file, counts nothing and says so on standard error. `temporalSample` is the sample
// published this frame, or null. Throws what the writers throw.
void MaybeWriteFramebufferScreenshot(const FramebufferScreenshotOptions& options, Frelk::GfxRenderingAPI* renderingApi,
                                     std::uint32_t width, std::uint32_t height, std::uint64_t hostFrame,
                                     FramebufferScreenshotState& state,
                                     const Frelk::RendererDuomar::PicaFrameTemporalSample* temporalSample);

}  // namespace WexorNativeGame
