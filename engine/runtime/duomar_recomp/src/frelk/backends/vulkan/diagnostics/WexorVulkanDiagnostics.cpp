// The diagnostics sink: configuration, frame lifecycle and retention, and the file.
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "frelk/backends/vulkan/diagnostics/WexorVulkanFrameJson.h"

namespace Frelk {
namespace {

// Keeps a bounded history of per-frame records and writes it out as one JSON document. BeginFrame
// opens a record from the adapter, fallback, presentation and pending-transaction state held by
// the sink. EndFrame times it, moves it into the retained list, drops the oldest beyond the limit
// and calls Flush at the configured interval. GPU timings come later and are matched to a closed
// record by frame number. Flush rebuilds the whole document from the closed records and the
// run-level provider and pipeline state, so a record still open is not in it.
std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

// Whole string of decimal digits that fits in 64 bits; no sign, space or prefix.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::uint64_t value = 0;
    // Overflow shows up here: 18446744073709551616 is all digits but one above the 64-bit maximum,
    // so from_chars reports out of range and the text is refused, not wrapped.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The field list macro expands to one assignment per field, with the field's own name as the JSON
// key. Renaming a field in that list therefore changes the written document.
nlohmann::json ProviderToJson(const WexorD3d12NgxProviderDiagnostics& provider) {
    nlohmann::json object = nlohmann::json::object();
#define WEXOR_WRITE_NGX_FIELD(name, type) object[#name] = provider.name;
    WEXOR_D3D12_NGX_PROVIDER_FIELDS(WEXOR_WRITE_NGX_FIELD)
#undef WEXOR_WRITE_NGX_FIELD
    return object;
}

}  // namespace

// Unset or malformed variables leave the config's defaults in place. A frame limit of 0 is
// refused, because EndFrame would then drop every record it had just stored; a flush interval of 0
// is accepted and turns periodic writes off.
WexorVulkanDiagnosticsConfig WexorVulkanDiagnosticsConfig::FromEnvironment() {
    WexorVulkanDiagnosticsConfig config;
    if (const std::string_view path = Environment("WEXOR_VULKAN_DIAGNOSTICS_PATH"); !path.empty()) {
        config.path = std::string(path);
    }
    if (const std::optional<std::uint64_t> frames = ParseDecimal(Environment("WEXOR_VULKAN_DIAGNOSTICS_MAX_FRAMES"));
        frames && *frames > 0) {
        config.max_frames = *frames;
    }
    if (const std::optional<std::uint64_t> interval =
            ParseDecimal(Environment("WEXOR_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL"))) {
        config.flush_interval = *interval;
    }
    return config;
}

WexorVulkanDiagnostics::WexorVulkanDiagnostics(WexorVulkanDiagnosticsConfig config) : config_(std::move(config)) {}

// An environment that does not enable the sink leaves the present config untouched, so a reload
// can switch the sink on or redirect it but not switch it off.
void WexorVulkanDiagnostics::ReloadFromEnvironment() {
    WexorVulkanDiagnosticsConfig fresh = WexorVulkanDiagnosticsConfig::FromEnvironment();
    if (fresh.Enabled()) {
        config_ = std::move(fresh);
    }
}

// Replaces the whole provider state, including the fields RecordD3d12NgxFrame has updated, and
// writes at once so the document carries it even before a frame closes.
void WexorVulkanDiagnostics::SetD3d12NgxProvider(WexorD3d12NgxProviderDiagnostics provider) {
    ngxProvider_ = std::move(provider);
    Flush();
}

// Transactions are held in pending counters until the next BeginFrame. Kind 1 is an apply and kind
// 2 a rollback. A failed apply that was rolled back counts twice over: one apply failure and one
// rollback.
void WexorVulkanDiagnostics::RecordPresentationTransaction(std::uint8_t kind, bool succeeded, bool rolledBack) {
    if (!Enabled() || kind == 0) {
        return;
    }
    if (kind == 1) {
        ++(succeeded ? pendingApplies_ : pendingApplyFailures_);
    } else if (kind == 2 && succeeded) {
        ++pendingRollbacks_;
    }
    pendingRollbacks_ += rolledBack ? 1 : 0;
}

// The copied state is a snapshot: a change to the adapter or presentation state during the frame
// shows in the next record.
void WexorVulkanDiagnostics::BeginFrame(std::uint64_t frameNumber) {
    if (!Enabled()) {
        return;
    }
    // An unfinished record is closed first, since emplace would destroy it.
    if (open_) {
        EndFrame();
    }
    WexorVulkanFrameDiagnostics& f = open_.emplace();
    f.frame_index = frameNumber;
    f.vulkan_adapter_count = adapter_.adapter_count;
    f.vulkan_adapter_index = adapter_.adapter_index;
    f.vulkan_adapter_vendor_id = adapter_.vendor_id;
    f.vulkan_adapter_device_id = adapter_.device_id;
    f.vulkan_graphics_queue_family = adapter_.graphics_queue_family;
    f.vulkan_present_queue_family = adapter_.present_queue_family;
    f.vulkan_graphics_queue_count = adapter_.graphics_queue_count;
    f.vulkan_requested_graphics_queue_count = adapter_.requested_graphics_queue_count;
    f.vulkan_present_queue_index = adapter_.present_queue_index;
    f.vulkan_async_present_supported = adapter_.async_present_supported;
    f.nri_swapchain_queue_eligible = adapter_.nri_swapchain_queue_eligible;
    f.nri_swapchain_fallback_reason = static_cast<std::uint32_t>(fallbackReason_);
    f.nri_swapchain_fallback_detail = fallbackDetail_;
    f.presentation_settings_applied = presentationState_.settings_applied;
    f.presentation_window_mode = presentationState_.window_mode;
    f.presentation_requested_width = presentationState_.requested_width;
    f.presentation_requested_height = presentationState_.requested_height;
    f.presentation_swapchain_width = presentationState_.swapchain_width;
    f.presentation_swapchain_height = presentationState_.swapchain_height;
    f.presentation_vsync = presentationState_.vsync;
    f.presentation_apply_count = pendingApplies_;
    f.presentation_rollback_count = pendingRollbacks_;
    f.presentation_apply_failure_count = pendingApplyFailures_;
    // Cleared once copied, so a transaction is reported in one frame and not again in the next.
    pendingApplies_ = 0;
    pendingRollbacks_ = 0;
    pendingApplyFailures_ = 0;
    // Set after the EndFrame call above, which still needs the previous start time.
    openedAt_ = std::chrono::steady_clock::now();
}

void WexorVulkanDiagnostics::EndFrame() {
    if (!open_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - openedAt_).count();
    // Nanoseconds to milliseconds: 16'670'000 becomes 16.67.
    open_->cpu_frame_ms = elapsed > 0 ? static_cast<double>(elapsed) / 1'000'000.0 : 0.0;
    frames_.push_back(std::move(*open_));
    // A moved-from optional still holds a value, so without the reset the next EndFrame would
    // store the record again.
    open_.reset();
    while (frames_.size() > config_.max_frames) {
        frames_.pop_front();
    }
    // With an interval of 3 the file is written as the third, sixth and ninth frames close. The
    // counter restarts even if the write failed, so the retry waits another interval.
    if (config_.flush_interval > 0 && ++framesSinceWrite_ >= config_.flush_interval) {
        Flush();
        framesSinceWrite_ = 0;
    }
}

// Searches from the newest record, so a repeated frame number resolves to the latest one. Timings
// for a frame that is still open or already dropped are discarded, and timings that arrive after a
// write reach the file with the next Flush.
void WexorVulkanDiagnostics::SetGpuTimings(std::uint64_t frameNumber, const WexorVulkanGpuTimings& timings) {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->frame_index == frameNumber) {
            it->gpu = timings;
            return;
        }
    }
}

// The pointer leads into the retained records; do not hold it across an EndFrame, which may drop
// that record.
const WexorVulkanFrameDiagnostics* WexorVulkanDiagnostics::FindFrame(std::uint64_t frameNumber) const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->frame_index == frameNumber) {
            return &*it;
        }
    }
    return nullptr;
}

void WexorVulkanDiagnostics::Flush() const {
    if (!Enabled()) {
        return;
    }
    const std::filesystem::path path(config_.path);
    // A failed write keeps every record for the next try; the first failure of a run says so once, since a
    // scripted run would otherwise end without its file and without a word.
    const auto warnOnce = [this, &path](std::string_view what) {
        if (!warnedWriteFailure_) {
            warnedWriteFailure_ = true;
            spdlog::warn("WEXOR Vulkan diagnostics were not written to {}: {}", path.string(), what);
        }
    };
    // A bare file name has no parent, so there is no directory to create.
    if (const std::filesystem::path parent = path.parent_path(); !parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error) {
            warnOnce(error.message());
            return;
        }
    }
    nlohmann::json frames = nlohmann::json::array();
    for (const WexorVulkanFrameDiagnostics& frame : frames_) {
        frames.push_back(FrameToJson(frame));
    }
    // Braced initialisers are evaluated left to right, so frame_count reads the size before the
    // next entry moves the array away. Keep that order.
    const nlohmann::json document{
        {"compatibility_contract", "original_pica_runtime_owns_scene_rasterization"},
        {"d3d12_ngx_provider", ProviderToJson(ngxProvider_)},
        {"effects_enabled", false},
        {"format", "wexor_vulkan_diagnostics_v1"},
        {"frame_count", frames.size()},
        {"frames", std::move(frames)},
        {"nri_pipeline_compilation",
         {{"created", pipelineStatistics_.created},
          {"creation_attempts", pipelineStatistics_.creation_attempts},
          {"creation_nanoseconds", pipelineStatistics_.creation_nanoseconds},
          {"initial_cache_bytes", pipelineStatistics_.initial_cache_bytes}}},
        {"render_mode", "authentic"},
    };
    // A stray byte in an adapter name or a fallback detail is replaced rather than thrown out of Init,
    // StorePipelineCache or Shutdown.
    const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Written beside the file and renamed over it, so an interrupted write leaves the previous document.
    std::filesystem::path temporary = path;
    // Appended to the full name, so out.json gives out.json.tmp in the same directory and the
    // rename stays within one file system.
    temporary += ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream) {
            warnOnce("the file cannot be opened for writing");
            return;
        }
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing pushes out buffered data, so an error such as a full disk appears in the stream
        // state before the rename.
        stream.close();
        if (!stream) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            warnOnce("the file cannot be written");
            return;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        warnOnce("the file cannot be replaced");
    }
}

}  // namespace Frelk
