#include "game/environment/SceneEnvironmentRuntime.h"

#include <utility>

namespace WexorNativeGame {

SceneEnvironmentRuntime::SceneEnvironmentRuntime(std::filesystem::path userFolder, PublishCallback publish,
                                                 std::filesystem::path resourceFolder)
    : userFolder_(std::move(userFolder)), publish_(std::move(publish)), resourceFolder_(std::move(resourceFolder)) {}

void SceneEnvironmentRuntime::ObserveScene(std::optional<std::uint32_t> sceneId, const SceneEnvironmentTime& time,
                                           const std::optional<SceneEnvironmentPlayerPlacement>& placement) {
    observedScene_ = sceneId;
    time_ = time;
    placement_ = placement;
    ++observations_;
}

void SceneEnvironmentRuntime::PollProfileFiles() {}

void SceneEnvironmentRuntime::PublishLightGizmo(const std::optional<std::array<float, 3>>& position, bool) {
    gizmo_ = position;
}

bool CaptureNativeEnvironmentGroup(std::uint32_t, wexor::recomp::a32::MemoryBus&, std::uint64_t*) {
    return false;
}

}  // namespace WexorNativeGame
