#pragma once

// Graphics settings changes scheduled at host frames of a run. This build reads no schedule files: a run
// has the empty schedule, and naming a file is refused at start-up rather than running with settings the
// user did not ask for. A schedule built from steps (as a file would give) hands each step out once, at
// the first host frame at or after the step's frame.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

struct GraphicsSettingsScheduleStep {
    std::uint32_t frame = 0;
    nlohmann::json graphics;  // a merge patch over the serialized "Graphics" object
};

class GraphicsSettingsSchedule {
public:
    GraphicsSettingsSchedule() = default;
    // Steps in any order; due steps come out in frame order, equal frames in the given order.
    explicit GraphicsSettingsSchedule(std::vector<GraphicsSettingsScheduleStep> steps);

    // An empty path gives the empty schedule; any other path throws std::runtime_error
    // ("--graphics-settings-schedule is not available in this build").
    static GraphicsSettingsSchedule LoadFile(const std::filesystem::path& path);

    // The steps not taken yet whose frame is at most `hostFrame`.
    std::vector<GraphicsSettingsScheduleStep> TakeDue(std::uint32_t hostFrame);

    bool Empty() const { return next_ == steps_.size(); }

private:
    std::vector<GraphicsSettingsScheduleStep> steps_;
    std::size_t next_ = 0;
};

// Applies `patch` to `document` as a JSON merge patch: objects merge key by key, a null removes the key,
// anything else replaces the value.
void MergeScheduledGraphics(nlohmann::json& document, const nlohmann::json& patch);

}  // namespace WexorNativeGame
