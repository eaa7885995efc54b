/*
 * Turns captured PICA work into JSON objects and appends them, one per line, to a trace file. The
 * Record methods here build an object and pass it to WriteEvent, which stamps the format and event
 * id, serialises the object and checks the stream. Whether output_ is open decides if the writer
 * is enabled, so an empty path switches everything off without a separate flag. BeginSession and
 * Finish each set their own flag before writing, which keeps their events from being repeated.
 * SelectedDrawFrame needs no writer and answers from a process-wide window taken from the
 * environment.
 */
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceValues.h"

namespace WexorNativeGame {

namespace {

// The whole string as a base-10 number the way strtoull reads it, or nothing.
std::optional<std::uint64_t> FrameBound(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // No digits at all (an empty string) leaves end at text, and trailing characters leave it
    // short of the terminator. "120" gives 120, while "120x" and "" count as unset.
    if (end == text || *end != '\0') {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

// Inclusive bounds. The defaults admit every frame, so a trace without the environment variables
// is unrestricted.
struct FrameWindow {
    std::uint64_t first = 0;
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
};

// Each bound falls back on its own: with only the first set to 100, the window runs from 100 to
// the largest 64-bit value.
FrameWindow ReadFrameWindow() {
    FrameWindow window;
    window.first = FrameBound("WEXOR_PICA_TRACE_FIRST_FRAME").value_or(window.first);
    window.last = FrameBound("WEXOR_PICA_TRACE_LAST_FRAME").value_or(window.last);
    return window;
}

// Describes a lighting layout as one object. "light_permutation" holds just the active ids,
// whereas "lights" has an entry for each slot of the layout's array, so a reader needs
// "active_light_count" to tell how much of the permutation is in use.
nlohmann::json LightingLayoutJson(const Frelk::RendererDuomar::PicaFragmentLightingLayout& layout) {
    nlohmann::json permutation = nlohmann::json::array();
    // The second condition keeps a light_count larger than the id array from reading past its end.
    // The count itself is still written unchanged as "active_light_count".
    for (std::size_t i = 0; i < layout.light_count && i < layout.light_ids.size(); ++i) {
        permutation.push_back(layout.light_ids[i]);
    }
    nlohmann::json lights = nlohmann::json::array();
    for (std::size_t i = 0; i < layout.lights.size(); ++i) {
        const auto& light = layout.lights[i];
        // "native_index" is the slot in layout.lights, not a position in the permutation.
        lights.push_back({{"native_index", i},
                          {"directional", light.directional},
                          {"two_sided_diffuse", light.two_sided_diffuse},
                          {"geometric_factor_0", light.geometric_factor_0},
                          {"geometric_factor_1", light.geometric_factor_1},
                          {"shadow", light.shadow},
                          {"spot_attenuation", light.spot},
                          {"distance_attenuation", light.distance_attenuation}});
    }
    nlohmann::json samplers = nlohmann::json::array();
    for (const auto& lut : layout.luts) {
        // Samplers carry no index, so their order in the array is what identifies them and must
        // stay that of layout.luts.
        samplers.push_back(
            {{"input", lut.input_selector}, {"scale", TraceFloat(lut.scale)}, {"absolute_input", lut.absolute_input}});
    }
    return {{"schema_version", layout.version},
            {"valid", layout.Valid()},
            {"active_light_count", layout.light_count},
            {"light_permutation", std::move(permutation)},
            {"lights", std::move(lights)},
            {"lut_samplers", std::move(samplers)},
            {"environment_configuration", layout.configuration},
            {"fresnel_selector", layout.fresnel_selector},
            {"bump_texture_unit", layout.bump_texture_unit},
            {"shadow_texture_unit", layout.shadow_texture_unit},
            {"bump_mode", layout.bump_mode},
            {"clamp_highlights", layout.clamp_highlights},
            {"recalculate_bump_vectors", layout.bump_renormalize},
            {"shadow_factor", layout.shadow_factor},
            {"shadow_primary", layout.shadow_primary},
            {"shadow_secondary", layout.shadow_secondary},
            {"shadow_alpha", layout.shadow_alpha},
            {"invert_shadow", layout.shadow_invert}};
}

// Keeps the key in the event with a null value when the optional is empty, so absence is visible
// and the set of keys does not vary.
template <typename T>
nlohmann::json OrNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// JSON has no spelling for NaN or infinity, so those become null here, explicitly. Widening a
// float to double is exact: 0.1f is written as 0.10000000149011612, which converts back to the
// same float.
nlohmann::json TraceFloat(float value) {
    return std::isfinite(value) ? nlohmann::json(static_cast<double>(value)) : nlohmann::json(nullptr);
}

nlohmann::json TraceFloat3(const std::array<float, 3>& values) {
    return nlohmann::json::array({TraceFloat(values[0]), TraceFloat(values[1]), TraceFloat(values[2])});
}

nlohmann::json TraceId(std::uint64_t id) {
    return FormatWexorPicaCanonicalId(id);
}

// The function-local static is initialised on the first call, so changing the environment
// variables afterwards has no effect. If the first bound exceeds the last, say 10 and 5, no frame
// is selected.
bool SelectedDrawFrame(std::uint64_t presentation_frame) {
    static const FrameWindow window = ReadFrameWindow();
    return window.first <= presentation_frame && presentation_frame <= window.last;
}

// The lighting layout is expanded only at version 1. Any other version gives null under the same
// key, so fields of a layout this code does not know are not reported as if they were understood.
nlohmann::json FragmentFeaturesJson(const WexorPicaFragmentFeatureSet& features) {
    const auto& layout = features.fragment_lighting_layout;
    return {{"fragment_lighting", features.fragment_lighting},
            {"procedural_texture_enabled", features.procedural_texture_enabled},
            {"procedural_texture_referenced", features.procedural_texture_referenced},
            {"fog", features.fog},
            {"gas", features.gas},
            {"fog_mode", features.fog_mode},
            {"texture0_type", features.texture0_type},
            {"enabled_texture_mask", features.enabled_texture_mask},
            {"referenced_texture_mask", features.referenced_texture_mask},
            {"unsupported_feature_mask", features.unsupported_feature_mask},
            {"fully_supported", features.FullySupported()},
            {"fragment_lighting_layout", layout.version == 1 ? LightingLayoutJson(layout) : nlohmann::json(nullptr)}};
}

WexorPicaSemanticTraceWriter::WexorPicaSemanticTraceWriter(const std::filesystem::path& output_path)
    : output_path_(output_path) {
    // Returning before the open leaves output_ closed, which is exactly what Enabled tests.
    if (output_path_.empty()) {
        return;
    }
    // A bare file name such as "trace.jsonl" has an empty parent path, and there is no directory
    // to create for it.
    if (output_path_.has_parent_path()) {
        std::filesystem::create_directories(output_path_.parent_path());
    }
    // Binary mode keeps each line ending a single '\n' byte on every platform. Truncation discards
    // an earlier trace at the same path.
    output_.open(output_path_, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!output_) {
        throw std::runtime_error("could not open PICA semantic trace: " + output_path_.string());
    }
}

// Finish does nothing if it has already run, so a caller who wants to learn of a write failure
// calls it explicitly. Here the exception is swallowed, because one leaving a destructor would
// terminate the process.
WexorPicaSemanticTraceWriter::~WexorPicaSemanticTraceWriter() {
    try {
        Finish();
    } catch (...) {
        // A diagnostics file must not take the shutdown down with it.
    }
}

// Takes the event by value, since the two common fields are added to it. The order in which
// callers list keys does not matter: nlohmann::json keeps object keys sorted.
void WexorPicaSemanticTraceWriter::WriteEvent(nlohmann::json event) {
    if (!Enabled()) {
        return;
    }
    if (finished_) {
        // "session_end" has to pass, because Finish sets finished_ before it sends that event. The
        // type is tested before get, which would throw on a value that is not a string.
        const auto kind = event.find("event");
        const bool session_end = kind != event.end() && kind->is_string() && kind->get<std::string>() == "session_end";
        if (!session_end) {
            return;
        }
    }
    event["format"] = kWexorPicaSemanticTraceFormat;
    // The id is taken after all the early returns, so dropped events leave no gap: the first
    // written event gets 1, the next 2.
    event["event_id"] = next_event_id_++;
    output_ << event.dump() << '\n';
    // The stream is buffered, so a full disk may show up here only some events later. The fail
    // state is never cleared, so each later event that gets this far throws too.
    if (output_.fail()) {
        throw std::runtime_error("failed to write PICA semantic trace: " + output_path_.string());
    }
}

void WexorPicaSemanticTraceWriter::BeginSession(std::string_view renderer, std::string_view gameplay_timing,
                                                std::string_view ui_profile) {
    // Nothing in WriteEvent requires a begun session, so the caller must invoke this before
    // recording for "session_begin" to be the first line. Repeated calls are ignored, even with
    // different arguments.
    if (!Enabled() || session_begun_) {
        return;
    }
    session_begun_ = true;
    WriteEvent({{"event", "session_begin"},
                {"descriptor_schema_version", 3},
                {"renderer", renderer},
                {"gameplay_timing", gameplay_timing},
                {"ui_profile", ui_profile}});
}

void WexorPicaSemanticTraceWriter::RecordMemoryFill(std::uint64_t presentation_frame, std::uint32_t guest_frame,
                                                    const WexorPicaMemoryFillSubmission& fill) {
    // WriteEvent makes the same test. Testing here as well spares a disabled writer the cost of
    // building the object, and the other Record methods do the same.
    if (!Enabled()) {
        return;
    }
    // The interrupt is reduced to its numeric value before it reaches JSON, and a fill without one
    // is written as null.
    std::optional<std::uint8_t> interrupt;
    if (fill.interrupt) {
        interrupt = static_cast<std::uint8_t>(*fill.interrupt);
    }
    WriteEvent({{"event", "memory_fill"},
                {"presentation_frame", presentation_frame},
                {"guest_frame", guest_frame},
                {"completion_id", fill.completion_id},
                {"before_draw_submission_id", fill.before_draw_submission_id},
                {"start_physical_address", fill.start_physical_address},
                {"end_physical_address", fill.end_physical_address},
                {"value", fill.value},
                {"control", fill.control},
                {"interrupt", OrNull(interrupt)}});
}

void WexorPicaSemanticTraceWriter::RecordDisplayTransfer(std::uint64_t presentation_frame, std::uint32_t guest_frame,
                                                         const WexorPicaDisplayTransferSubmission& transfer,
                                                         bool selected_for_top, bool backdrop_suppression_active) {
    if (!Enabled()) {
        return;
    }
    // Both the addresses given in the transfer and the physical ones are kept, so a reader can
    // match the event against either form.
    WriteEvent({{"event", "display_transfer"},
                {"presentation_frame", presentation_frame},
                {"guest_frame", guest_frame},
                {"completion_id", transfer.completion_id},
                {"after_draw_submission_id", transfer.after_draw_submission_id},
                {"input_address", transfer.transfer.input_address},
                {"output_address", transfer.transfer.output_address},
                {"input_physical_address", transfer.input_physical_address},
                {"output_physical_address", transfer.output_physical_address},
                {"input_size", transfer.transfer.input_size},
                {"output_size", transfer.transfer.output_size},
                {"flags", transfer.transfer.flags},
                {"texture_copy_bytes", transfer.transfer.texture_copy_bytes},
                {"signal_interrupt", transfer.signal_interrupt},
                {"selected_for_top_at_submission", selected_for_top},
                {"topscreen_backdrop_suppression_active", backdrop_suppression_active}});
}

void WexorPicaSemanticTraceWriter::RecordPresentationSelection(
    std::uint64_t presentation_frame, std::uint32_t guest_frame, bool lcd_force_black,
    std::optional<std::uint32_t> top_address_left, std::optional<std::uint32_t> top_address_right,
    const WexorPicaDisplayTransferSubmission* selected_transfer) {
    if (!Enabled()) {
        return;
    }
    // The four transfer keys start as null and are replaced only when a transfer was selected, so
    // the event has the same keys in both cases.
    nlohmann::json event = {{"event", "presentation_selection"},
                            {"presentation_frame", presentation_frame},
                            {"guest_frame", guest_frame},
                            {"lcd_force_black", lcd_force_black},
                            {"top_address_left", OrNull(top_address_left)},
                            {"top_address_right", OrNull(top_address_right)},
                            {"selected_transfer_completion_id", nullptr},
                            {"selected_transfer_input_address", nullptr},
                            {"selected_transfer_output_address", nullptr},
                            {"selected_transfer_flags", nullptr}};
    // A null pointer is a valid argument and means that no transfer was selected.
    if (selected_transfer != nullptr) {
        event["selected_transfer_completion_id"] = selected_transfer->completion_id;
        event["selected_transfer_input_address"] = selected_transfer->transfer.input_address;
        event["selected_transfer_output_address"] = selected_transfer->transfer.output_address;
        event["selected_transfer_flags"] = selected_transfer->transfer.flags;
    }
    WriteEvent(std::move(event));
}

void WexorPicaSemanticTraceWriter::RecordFrameBoundary(std::uint64_t presentation_frame, std::uint32_t guest_frame,
                                                       bool guest_advanced) {
    if (!Enabled()) {
        return;
    }
    WriteEvent({{"event", "frame_boundary"},
                {"presentation_frame", presentation_frame},
                {"guest_frame", guest_frame},
                {"guest_advanced", guest_advanced}});
}

void WexorPicaSemanticTraceWriter::Finish() {
    if (!Enabled() || finished_) {
        return;
    }
    // Set before writing so that, if the write throws, the later call from the destructor returns
    // at once instead of adding a second "session_end".
    finished_ = true;
    WriteEvent({{"event", "session_end"}});
    // Pushes out what is still buffered, so a failure that earlier writes could not see is
    // reported here. The stream stays open and Enabled stays true; it is finished_ that stops
    // later events.
    output_.flush();
    if (output_.fail()) {
        throw std::runtime_error("failed to finish PICA semantic trace: " + output_path_.string());
    }
}

}  // namespace WexorNativeGame
