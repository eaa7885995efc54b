#include "tools/automation/GraphicsSettingsSchedule.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace WexorNativeGame {

GraphicsSettingsSchedule::GraphicsSettingsSchedule(std::vector<GraphicsSettingsScheduleStep> steps)
    : steps_(std::move(steps)) {
    std::stable_sort(
        steps_.begin(), steps_.end(),
        [](const GraphicsSettingsScheduleStep& a, const GraphicsSettingsScheduleStep& b) { return a.frame < b.frame; });
}

GraphicsSettingsSchedule GraphicsSettingsSchedule::LoadFile(const std::filesystem::path& path) {
    if (!path.empty()) {
        throw std::runtime_error("--graphics-settings-schedule is not available in this build");
    }
    return {};
}

std::vector<GraphicsSettingsScheduleStep> GraphicsSettingsSchedule::TakeDue(std::uint32_t hostFrame) {
    std::vector<GraphicsSettingsScheduleStep> due;
    while (next_ < steps_.size() && steps_[next_].frame <= hostFrame) {
        due.push_back(std::move(steps_[next_]));
        ++next_;
    }
    return due;
}

void MergeScheduledGraphics(nlohmann::json& document, const nlohmann::json& patch) {
    document.merge_patch(patch);
}

}  // namespace WexorNativeGame
