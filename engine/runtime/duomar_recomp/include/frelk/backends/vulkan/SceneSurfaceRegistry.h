#pragma once
// The images of the render targets that the effect passes read, by key. A surface keeps its generation
// while it is republished unchanged; any change hands the old surface to the retire callback and gives the
// new one the next generation, so readers can tell a new image from the one they saw. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "frelk/backends/vulkan/SceneViewKey.h"

namespace Frelk::Wexor {

struct SceneSurfaceKey {
    std::uint64_t namespaceId = 0;
    std::uint32_t id = 0;  // the render target's buffer address
    std::uint32_t kind = 0;

    bool operator==(const SceneSurfaceKey&) const = default;
};

struct SceneSurfaceKeyHash {
    std::size_t operator()(const SceneSurfaceKey& key) const {
        return static_cast<std::size_t>(HashSceneKey(key.namespaceId, key.id, key.kind));
    }
};

// A surface the scene capture hands to the effect passes; retired when its render target goes.
struct SceneSurface {
    SceneSurfaceKey key;
    VkImage image = VK_NULL_HANDLE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;      // VkFormat
    std::uint64_t generation = 0;  // assigned by the registry
    std::uint8_t flags0 = 0;
    std::uint8_t flags1 = 0;
};

class SceneSurfaceRegistry {
public:
    using RetiredCallback = std::function<void(const SceneSurface&)>;
    explicit SceneSurfaceRegistry(RetiredCallback onRetired) : onRetired_(std::move(onRetired)) {}

    // The stored surface: the one already there when nothing but the generation differs, else the new one
    // with the next generation (the one it replaces is retired first).
    SceneSurface Publish(SceneSurface surface);
    void NotifyRetired(const SceneSurface& surface) const;
    std::optional<SceneSurface> Find(const SceneSurfaceKey& key) const;
    // False for an unknown key.
    bool Retire(const SceneSurfaceKey& key);
    void RetireNamespace(std::uint64_t namespaceId);
    // Retires every surface.
    void Clear();

private:
    RetiredCallback onRetired_;
    std::unordered_map<SceneSurfaceKey, SceneSurface, SceneSurfaceKeyHash> surfaces_;
    std::uint64_t nextGeneration_ = 1;
};

}  // namespace Frelk::Wexor
