#pragma once

// Graphics settings changes scheduled at host frames of a run: a "wexor.graphics_settings_schedule.v1"
// file lists steps, each a host frame and a merge patch over the serialized graphics settings. The steps
// are fixed once loaded; each is handed out once, at the first host frame at or after its frame.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

inline constexpr const char* kGraphicsSettingsScheduleSchema = "wexor.graphics_settings_schedule.v1";

struct GraphicsSettingsScheduleStep {
    std::uint32_t frame = 0;
    nlohmann::json graphics;  // a merge patch over the serialized "Graphics" object; always an object
};

class GraphicsSettingsSchedule {
public:
    GraphicsSettingsSchedule() = default;
    // Steps in any order; due steps come out in frame order, equal frames in the given order.
    explicit GraphicsSettingsSchedule(std::vector<GraphicsSettingsScheduleStep> steps);

    // An empty path gives the empty schedule without touching the file system. Throws std::runtime_error
    // ("cannot open graphics settings schedule <path>") for a file that cannot be read, the JSON library's
    // parse error for a file that is not JSON, and Parse's errors.
    static GraphicsSettingsSchedule LoadFile(const std::filesystem::path& path);
    // Throws std::runtime_error naming the first rule the document breaks.
    static GraphicsSettingsSchedule Parse(const nlohmann::json& document);

    // The steps not taken yet whose frame is at most `hostFrame`, in schedule order. The pointers stay
    // valid for the schedule's life: its steps never change.
    std::vector<const GraphicsSettingsScheduleStep*> TakeDue(std::uint32_t hostFrame);

    bool Empty() const { return next_ == steps_.size(); }
    std::size_t StepCount() const { return steps_.size(); }

private:
    std::vector<GraphicsSettingsScheduleStep> steps_;
    std::size_t next_ = 0;
};

// `document` with `patch` applied as a JSON merge patch (RFC 7396): objects merge key by key, a null
// removes the key, anything else replaces the value.
nlohmann::json MergeScheduledGraphics(nlohmann::json document, const nlohmann::json& patch);

}  // namespace WexorNativeGame
