/*
 * Decides once per host frame whether to capture, reads the framebuffer back, and writes a BMP
 * followed by its JSON sidecar. Transition triggers are worked out first because they update the
 * caller's state, then a pending request or the schedule is considered. Both pixel formats end in
 * the one RGB8 BMP writer, and images and JSON share the same folder creation and atomic write.
 * The counters in the state move only after both files are written.
 */
#include "tools/diagnostics/FramebufferScreenshot.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace WexorNativeGame {

namespace {

// A 14-byte file header plus the 40-byte info header; the pixel data starts right after them.
constexpr std::uint32_t kBmpHeaderBytes = 54;
constexpr std::uint32_t kBmpPixelsPerMetre = 2835;  // 72 dots per inch
constexpr int kCameraTransitionCaptures = 3;

void MakeParentFolders(const std::filesystem::path& path) {
    // A bare file name such as capture.bmp has an empty parent, so there is no folder to make.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
}

// Through a temporary of this process's own name and a rename; `failure` and the path name a failed write.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, const char* failure) {
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(path, bytes, Vuri::ProcessTemporaryName);
    if (!outcome.Succeeded()) {
        throw std::runtime_error(failure + path.string());
    }
}

// A template so that plain and ordered JSON share one writer without converting, which would lose
// the insertion order of the ordered kind.
template <typename Json>
void WriteJsonText(const std::filesystem::path& path, const Json& value) {
    if (path.empty()) {
        return;
    }
    // Run summaries carry error texts that may name files whose paths are not UTF-8: those characters are
    // replaced rather than losing the whole file at the end of a run.
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    MakeParentFolders(path);
    WriteWholeFile(path, text, "could not write JSON file: ");
}

void PutU16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Low byte first, as BMP requires, whatever the byte order of the host: 54 becomes 36 00 00 00 in
// hex.
void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::uint8_t Expand5(std::uint16_t value) {
    const auto v = static_cast<std::uint8_t>(value & 0x1F);
    // Repeating the top three bits at the bottom makes the range reach full white: 31 gives 248 +
    // 7 = 255, 16 gives 128 + 4 = 132, and 0 stays 0.
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

bool EnvironmentSwitchSet(const char* name) {
    // Only presence counts, so a variable set to "0" also switches the feature on.
    return std::getenv(name) != nullptr;
}

nlohmann::json TemporalSampleJson(const Frelk::RendererDuomar::PicaFrameTemporalSample* sample) {
    if (sample == nullptr || !sample->Available()) {
        // Becomes a JSON null, so the sidecar has its temporal_sample key even without a sample.
        return nullptr;
    }
    return {
        {"previous_source", sample->previousSource},
        {"current_source", sample->currentSource},
        {"continuity_epoch", sample->continuityEpoch},
        {"multiplier", sample->multiplier},
        {"ordinal", sample->ordinal},
        {"alpha", sample->alpha},
        {"synthetic", sample->synthetic},
        {"history_reset", sample->historyReset},
    };
}

nlohmann::json GrassJson(const Frelk::Wexor::GrassRenderTelemetrySnapshot& grass, bool transition) {
    return {
        {"frame", grass.frame},
        {"status", Frelk::Wexor::GrassRenderStatusName(grass.status)},
        {"transition", transition},
        {"visible_blades", grass.visible_blades},
        {"cluster_instances", grass.cluster_instances},
        {"cluster_blades", grass.cluster_blades},
        {"draw_calls", grass.draw_calls},
        {"prepared_draw_clusters", grass.prepared_draw_clusters},
        {"large_draw_clusters", grass.large_draw_clusters},
        {"maximum_cluster_members", grass.maximum_cluster_members},
        {"capacity_limited_ranges", grass.capacity_limited_ranges},
        {"candidate_clusters", grass.candidate_clusters},
        {"tested_nodes", grass.visibility_nodes},
        {"cpu_ms", grass.cpu_ms},
        {"selection_ms", grass.selection_ms},
        {"placement_ms", grass.placement_ms},
        {"upload_ms", grass.upload_ms},
        {"static_upload_bytes", grass.static_upload_bytes},
        {"dynamic_upload_bytes", grass.dynamic_upload_bytes},
        {"gpu_compaction", grass.gpu_compaction},
    };
}

// Reads the presented frame and writes it as a BMP; false when there were no pixels to write.
bool WriteCapturePixels(Frelk::GfxRenderingAPI* api, const std::filesystem::path& target, std::uint32_t width,
                        std::uint32_t height, bool pending) {
    if (api == nullptr || width == 0 || height == 0) {
        return false;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    // Only a requested capture tries the 8-bit readback; when that reports failure it falls
    // through to the 5-bit one that scheduled and transition captures use.
    if (pending) {
        std::vector<std::uint8_t> rgb(pixels * 3, 0);
        if (api->ReadFramebufferRgb8ToCPU(width, height, rgb.data())) {
            return WriteBmpFromRgb8Framebuffer(target, width, height, rgb);
        }
    }
    std::vector<std::uint16_t> rgba(pixels, 0);
    api->ReadFramebufferToCPU(0, width, height, rgba.data());
    return WriteBmpFromRgba5551Framebuffer(target, width, height, rgba);
}

}  // namespace

void WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& value) {
    WriteJsonText(path, value);
}

void WriteJsonFile(const std::filesystem::path& path, const nlohmann::ordered_json& value) {
    WriteJsonText(path, value);
}

bool WriteBmpFromRgb8Framebuffer(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                 const std::vector<std::uint8_t>& rgb) {
    if (width == 0 || height == 0 || path.empty()) {
        return false;
    }
    // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes, so the stride
    // is 16 and the padding 1. The 64-bit arithmetic keeps a large width from wrapping before the
    // size check below.
    const std::uint64_t stride = (std::uint64_t{width} * 3 + 3) / 4 * 4;
    const std::uint64_t imageBytes = stride * height;
    // The header's sizes are 32-bit.
    if (imageBytes > UINT32_MAX - kBmpHeaderBytes) {
        return false;
    }
    // Dividing the buffer size avoids a product that could overflow. For 2 x 2 pixels, 12 bytes
    // give 12 / 3 / 2 = 2 rows and pass; 11 bytes give 1 row and are refused.
    if (rgb.size() / 3 / width < height) {
        return false;
    }
    std::string out;
    out.reserve(kBmpHeaderBytes + imageBytes);
    out += "BM";
    PutU32(out, kBmpHeaderBytes + static_cast<std::uint32_t>(imageBytes));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, kBmpHeaderBytes);
    // Start of the info header, whose first field is its own size.
    PutU32(out, 40);
    PutU32(out, width);
    // A positive height tells readers that the rows are stored bottom-up, which the row loop below
    // must match.
    PutU32(out, height);
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(imageBytes));
    PutU32(out, kBmpPixelsPerMetre);
    PutU32(out, kBmpPixelsPerMetre);
    PutU32(out, 0);
    PutU32(out, 0);
    const std::size_t padding = static_cast<std::size_t>(stride - std::uint64_t{width} * 3);
    // Bottom-up: the buffer's last row first, so the image stands upright.
    for (std::uint32_t row = height; row-- > 0;) {
        const std::uint8_t* pixel = rgb.data() + static_cast<std::size_t>(row) * width * 3;
        for (std::uint32_t x = 0; x < width; ++x, pixel += 3) {
            // BMP stores blue, green, red, so the RGB bytes go out in reverse.
            out.push_back(static_cast<char>(pixel[2]));
            out.push_back(static_cast<char>(pixel[1]));
            out.push_back(static_cast<char>(pixel[0]));
        }
        out.append(padding, '\0');
    }
    MakeParentFolders(path);
    WriteWholeFile(path, out, "could not write BMP screenshot: ");
    return true;
}

bool WriteBmpFromRgba5551Framebuffer(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint16_t>& pixels) {
    // A zero size passes this check with a count of 0 and is refused by the RGB8 writer.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (pixels.size() < count) {
        return false;
    }
    std::vector<std::uint8_t> rgb;
    rgb.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t value = pixels[i];
        // Expand5 masks off the higher channels, so a shift is enough to pick one. 0xF801 gives
        // 31, 0 and 0, which is pure red; its alpha bit is never read.
        rgb.push_back(Expand5(value >> 11));
        rgb.push_back(Expand5(value >> 6));
        rgb.push_back(Expand5(value >> 1));
    }
    return WriteBmpFromRgb8Framebuffer(path, width, height, rgb);
}

std::filesystem::path ScreenshotSequenceFramePath(const std::filesystem::path& path, std::uint64_t frame) {
    char number[32];
    // Six digits is a minimum, so names sort by frame up to 999999; frame 1234567 keeps all seven
    // digits.
    std::snprintf(number, sizeof(number), "%06llu", static_cast<unsigned long long>(frame));
    std::filesystem::path name = path.stem();
    name += "_";
    name += number;
    name += path.has_extension() ? path.extension() : std::filesystem::path(".bmp");
    return path.parent_path() / name;
}

bool ShouldWriteFramebufferScreenshot(const FramebufferScreenshotOptions& options, std::uint64_t hostFrame,
                                      const FramebufferScreenshotState& state) {
    if (options.screenshotPath.empty() || hostFrame < options.startFrame) {
        return false;
    }
    if (!options.sequence) {
        return !state.written;
    }
    // Cannot wrap, since frames before the start were turned away above. Start 10 with interval 5
    // captures frames 10, 15 and 20; interval 0 captures frame 10 alone and avoids a division by
    // zero.
    const std::uint64_t since = hostFrame - options.startFrame;
    return options.interval == 0 ? since == 0 : since % options.interval == 0;
}

void MaybeWriteFramebufferScreenshot(const FramebufferScreenshotOptions& options, Frelk::GfxRenderingAPI* renderingApi,
                                     std::uint32_t width, std::uint32_t height, std::uint64_t hostFrame,
                                     FramebufferScreenshotState& state,
                                     const Frelk::RendererDuomar::PicaFrameTemporalSample* temporalSample) {
    // Transitions need numbered names; with a single path each capture would replace the one
    // before.
    const bool transitionsPossible = options.sequence && !options.screenshotPath.empty();
    const bool grassMode = transitionsPossible && EnvironmentSwitchSet("WEXOR_SCREENSHOT_GRASS_TRANSITIONS");
    Frelk::Wexor::GrassRenderTelemetrySnapshot grass;
    bool grassFired = false;
    if (grassMode) {
        grass = Frelk::Wexor::GrassRenderTelemetry::Instance().Snapshot();
        const auto status = static_cast<std::uint32_t>(grass.status);
        grassFired = grass.frame != 0 && status != state.last_grass_status;
        // Stored on every call in grass mode, so one change of status fires once and not on each
        // following frame.
        state.last_grass_status = status;
    }
    bool cameraFired = false;
    if (transitionsPossible && temporalSample != nullptr && temporalSample->Available() &&
        EnvironmentSwitchSet("WEXOR_SCREENSHOT_CAMERA_TRANSITIONS")) {
        // A cut during a running count starts it again at three. Calls without an available sample
        // leave the count as it is.
        if (temporalSample->continuityEpoch != state.last_continuity_epoch) {
            state.last_continuity_epoch = temporalSample->continuityEpoch;
            state.camera_captures_left = kCameraTransitionCaptures;
        }
        if (state.camera_captures_left > 0) {
            --state.camera_captures_left;
            cameraFired = true;
        }
    }
    const bool pending = !state.pending_path.empty();
    if (!pending && !grassFired && !cameraFired && !ShouldWriteFramebufferScreenshot(options, hostFrame, state)) {
        return;
    }
    // In grass mode the snapshot that decided the trigger is also the one described; otherwise it
    // is taken only now, so frames without a capture skip it.
    if (!grassMode) {
        grass = Frelk::Wexor::GrassRenderTelemetry::Instance().Snapshot();
    }
    std::filesystem::path target;
    if (pending) {
        target = std::move(state.pending_path);
        // A moved-from path has an unspecified value, so clearing it is what ends the request.
        // This happens before the write, so a failed capture is not tried again.
        state.pending_path.clear();
    } else if (options.sequence) {
        target = ScreenshotSequenceFramePath(options.screenshotPath, hostFrame);
    } else {
        target = options.screenshotPath;
    }
    // A sidecar without its image would describe a capture that does not exist.
    if (!WriteCapturePixels(renderingApi, target, width, height, pending)) {
        std::fprintf(stderr, "KESTROWE_SCREENSHOT frame=%llu skipped=no-pixels\n",
                     static_cast<unsigned long long>(hostFrame));
        // `written` is still false here, so single-shot mode tries again on the next frame.
        return;
    }
    nlohmann::json sidecar = {
        {"format", kFramebufferSampleFormat},
        {"host_frame", hostFrame},
        {"width", width},
        {"height", height},
        {"scope", "synchronous_capture_not_performance_measurement"},
        {"temporal_sample", TemporalSampleJson(temporalSample)},
    };
    if (grass.frame != 0) {
        sidecar["grass"] = GrassJson(grass, grassFired);
    }
    std::filesystem::path sidecarPath = target;
    // Appended rather than replacing the extension: capture.bmp gets capture.bmp.json.
    sidecarPath += ".json";
    WriteJsonFile(sidecarPath, sidecar);
    ++state.count;
    // A requested capture raises the count but does not use up the single scheduled shot or change
    // the recorded size.
    if (!pending) {
        state.written = true;
        state.width = width;
        state.height = height;
    }
}

}  // namespace WexorNativeGame
