/*
 * Turns a JSON list of frame-stamped settings patches into a schedule and hands each patch out as
 * the host frame reaches it. LoadFile reads the text and passes the parsed document to Parse,
 * which checks the schema and every step. TakeDue then walks forward through the steps with next_,
 * and MergeScheduledGraphics applies a patch to a settings document. TakeDue relies on ascending
 * frames, which the constructor gets by sorting and Parse by refusing any other order.
 */
#include "tools/automation/GraphicsSettingsSchedule.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

GraphicsSettingsSchedule::GraphicsSettingsSchedule(std::vector<GraphicsSettingsScheduleStep> steps)
    : steps_(std::move(steps)) {
    // Must be stable: patches for one frame may set the same key, and the later one given has to
    // be applied last.
    std::stable_sort(
        steps_.begin(), steps_.end(),
        [](const GraphicsSettingsScheduleStep& a, const GraphicsSettingsScheduleStep& b) { return a.frame < b.frame; });
}

GraphicsSettingsSchedule GraphicsSettingsSchedule::LoadFile(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open graphics settings schedule " + path.native());
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("cannot open graphics settings schedule " + path.native());
    }
    // Bounded, so a hostile file cannot exhaust the stack of the merge that walks a patch later.
    return Parse(Vuri::ParseBoundedJson(text, false));
}

GraphicsSettingsSchedule GraphicsSettingsSchedule::Parse(const nlohmann::json& document) {
    const auto schema = document.is_object() ? document.find("schema") : document.end();
    // The order of these tests matters, since get_ref throws the library's own type error on a
    // value that is not a string.
    if (!document.is_object() || schema == document.end() || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kGraphicsSettingsScheduleSchema) {
        throw std::runtime_error(std::string("graphics settings schedule schema must be ") +
                                 kGraphicsSettingsScheduleSchema);
    }
    const auto steps = document.find("steps");
    // An empty array passes and gives a schedule that is Empty() from the start.
    if (steps == document.end() || !steps->is_array()) {
        throw std::runtime_error("graphics settings schedule requires a steps array");
    }
    GraphicsSettingsSchedule schedule;
    schedule.steps_.reserve(steps->size());
    for (const nlohmann::json& step : *steps) {
        const auto frame = step.is_object() ? step.find("frame") : step.end();
        const auto graphics = step.is_object() ? step.find("graphics") : step.end();
        if (!step.is_object() || frame == step.end() || !frame->is_number_unsigned() || graphics == step.end() ||
            !graphics->is_object()) {
            throw std::runtime_error("graphics settings schedule steps need an unsigned frame and a graphics object");
        }
        // Read as 64 bits so that 4294967296 is refused below instead of wrapping to frame 0.
        const std::uint64_t value = frame->get<std::uint64_t>();
        // Equal frames are refused too, unlike in the constructor: 10 followed by 10 throws.
        if (value > UINT32_MAX || (!schedule.steps_.empty() && value <= schedule.steps_.back().frame)) {
            throw std::runtime_error("graphics settings schedule frames must increase");
        }
        schedule.steps_.push_back({static_cast<std::uint32_t>(value), *graphics});
    }
    return schedule;
}

std::vector<const GraphicsSettingsScheduleStep*> GraphicsSettingsSchedule::TakeDue(std::uint32_t hostFrame) {
    std::vector<const GraphicsSettingsScheduleStep*> due;
    // With steps at 5, 8 and 20, a call with 10 gives the first two, a second call with 10 gives
    // none, and a call with 20 gives the last. A smaller hostFrame later never rewinds next_.
    while (next_ < steps_.size() && steps_[next_].frame <= hostFrame) {
        due.push_back(&steps_[next_]);
        ++next_;
    }
    return due;
}

nlohmann::json MergeScheduledGraphics(nlohmann::json document, const nlohmann::json& patch) {
    // Works on the by-value copy, so the caller's document stays as it was. Patching {"a":1,"b":2}
    // with {"a":null,"b":3} gives {"b":3}.
    document.merge_patch(patch);
    return document;
}

}  // namespace WexorNativeGame
