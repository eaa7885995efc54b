#pragma once

// The scene environments: per-scene lighting profiles kept as files in a user folder (and read-only ones
// in the resource folder), chosen for the scene the window session observes and published to the renderer
// through the callback. This build has no environment profiles yet: the runtime records what it observes
// and publishes nothing, polling finds no files, and the light gizmo is only remembered.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "game/environment/SceneEnvironmentTime.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// Where the player stands in the observed scene and which way it faces.
struct SceneEnvironmentPlayerPlacement {
    std::array<float, 3> position{};
    float yawDegrees = 0.0f;
};

class SceneEnvironmentRuntime {
public:
    using PublishCallback = std::function<void(const Frelk::RendererDuomar::PicaEnvironmentLighting&)>;

    SceneEnvironmentRuntime(std::filesystem::path userFolder, PublishCallback publish,
                            std::filesystem::path resourceFolder);

    // Records the observed scene; no scene (after a state load) makes the next observed scene a new one.
    void ObserveScene(std::optional<std::uint32_t> sceneId, const SceneEnvironmentTime& time,
                      const std::optional<SceneEnvironmentPlayerPlacement>& placement);
    // Reloads changed profile files.
    void PollProfileFiles();
    // Places (a position) or hides (none) the light editing gizmo.
    void PublishLightGizmo(const std::optional<std::array<float, 3>>& position, bool selected);

    const std::filesystem::path& UserFolder() const { return userFolder_; }
    const std::filesystem::path& ResourceFolder() const { return resourceFolder_; }
    std::optional<std::uint32_t> ObservedScene() const { return observedScene_; }
    std::uint64_t ObservedScenes() const { return observations_; }
    const std::optional<SceneEnvironmentPlayerPlacement>& ObservedPlacement() const { return placement_; }
    const std::optional<std::array<float, 3>>& LightGizmo() const { return gizmo_; }

private:
    std::filesystem::path userFolder_;
    PublishCallback publish_;
    std::filesystem::path resourceFolder_;
    std::optional<std::uint32_t> observedScene_;
    SceneEnvironmentTime time_;
    std::optional<SceneEnvironmentPlayerPlacement> placement_;
    std::optional<std::array<float, 3>> gizmo_;
    std::uint64_t observations_ = 0;
};

// Reads the scene's environment group from the game context; false (group untouched) in this build, which
// does not know where the game keeps it.
bool CaptureNativeEnvironmentGroup(std::uint32_t context, wexor::recomp::a32::MemoryBus& memory, std::uint64_t* group);

}  // namespace WexorNativeGame
