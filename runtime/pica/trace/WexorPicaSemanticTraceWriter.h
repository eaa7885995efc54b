#pragma once

// The PICA semantic trace: a JSON-lines diagnostics file, one compact object per line with its keys in
// ascending byte order, describing the draws, fills and transfers the PICA path captured and what the
// window session chose to present. Every event carries "format" and a gapless "event_id" from 1.
//
// A writer built with an empty path is disabled and every operation does nothing. After `Finish` every
// event but "session_end" is dropped without using an id. Open, write and finish failures throw
// std::runtime_error naming the path; the destructor never throws. Draws are recorded only inside the
// frame window of WEXOR_PICA_TRACE_FIRST_FRAME and WEXOR_PICA_TRACE_LAST_FRAME (read once per process),
// each preceded by the "shader_source" events of the generated sources the writer has not described yet.
// Not thread-safe: one thread drives a writer.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

struct WexorPicaDisplayTransferSubmission;
struct WexorPicaDrawSubmission;
struct WexorPicaFragmentFeatureSet;
struct WexorPicaMemoryFillSubmission;
struct WexorPicaVulkanDrawPlan;

inline constexpr std::string_view kWexorPicaSemanticTraceFormat = "wexor_pica_semantic_trace_v1";

class WexorPicaSemanticTraceWriter {
public:
    explicit WexorPicaSemanticTraceWriter(const std::filesystem::path& output_path);
    ~WexorPicaSemanticTraceWriter();
    WexorPicaSemanticTraceWriter(const WexorPicaSemanticTraceWriter&) = delete;
    WexorPicaSemanticTraceWriter& operator=(const WexorPicaSemanticTraceWriter&) = delete;

    bool Enabled() const { return output_.is_open(); }
    const std::filesystem::path& OutputPath() const { return output_path_; }

    void BeginSession(std::string_view renderer, std::string_view gameplay_timing, std::string_view ui_profile);
    void WriteEvent(nlohmann::json event);
    void RecordMemoryFill(std::uint64_t presentation_frame, std::uint32_t guest_frame,
                          const WexorPicaMemoryFillSubmission& fill);
    void RecordDisplayTransfer(std::uint64_t presentation_frame, std::uint32_t guest_frame,
                               const WexorPicaDisplayTransferSubmission& transfer, bool selected_for_top,
                               bool backdrop_suppression_active);
    void RecordPresentationSelection(std::uint64_t presentation_frame, std::uint32_t guest_frame, bool lcd_force_black,
                                     std::optional<std::uint32_t> top_address_left,
                                     std::optional<std::uint32_t> top_address_right,
                                     const WexorPicaDisplayTransferSubmission* selected_transfer);
    void RecordFrameBoundary(std::uint64_t presentation_frame, std::uint32_t guest_frame, bool guest_advanced);
    void RecordDraw(std::uint64_t presentation_frame, std::uint32_t guest_frame,
                    const WexorPicaDrawSubmission& submission, const WexorPicaVulkanDrawPlan& plan, bool suppressed,
                    bool uses_common_background, bool opaque_target_initialization);
    void Finish();

private:
    // Writes the "shader_source" events of the plan's sources not described yet.
    void RecordShaderSources(const WexorPicaDrawSubmission& submission, const WexorPicaVulkanDrawPlan& plan);

    std::filesystem::path output_path_;
    std::ofstream output_;
    std::uint64_t next_event_id_ = 1;
    bool session_begun_ = false;
    bool finished_ = false;
    std::unordered_set<std::uint64_t> described_vertex_sources_;
    std::unordered_set<std::uint64_t> described_fragment_sources_;
};

// The "fragment_features" object of a draw event.
nlohmann::json FragmentFeaturesJson(const WexorPicaFragmentFeatureSet& features);

// Whether draws of this presentation frame lie in the trace's frame window (bounds included).
bool SelectedDrawFrame(std::uint64_t presentation_frame);

}  // namespace WexorNativeGame
