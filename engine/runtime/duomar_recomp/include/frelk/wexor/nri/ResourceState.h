#pragma once
// Which access each image was last prepared for, so that a pass can plan the barrier it needs and commit
// it only once recording succeeded. An untracked resource counts as {Undefined, 0}: its contents may be
// discarded. Trackers hold no GPU object and no lock; only the thread that records frames uses them.
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace Frelk::Wexor {

enum class ResourceAccess : std::uint8_t {
    Undefined = 0,
    ColorAttachment = 1,
    DepthStencilAttachment = 2,
    ShaderRead = 3,
    ComputeStorage = 4,
    CopySource = 5,
    CopyDestination = 6,
    StorageClear = 7,
    ShaderStorage = 8,
    Present = 9,
};

struct ResourceState {
    ResourceAccess access = ResourceAccess::Undefined;
    std::uint32_t queueFamilyIndex = 0;

    friend bool operator==(const ResourceState&, const ResourceState&) = default;
};

struct ResourceTransition {
    std::uint64_t resource = 0;
    ResourceState before;
    ResourceState after;

    bool ChangesSomething() const { return before != after; }
};

class ResourceStateTracker {
public:
    ResourceTransition PlanTransition(std::uint64_t resource, ResourceState after) const;
    void Commit(const ResourceTransition& transition);
    ResourceTransition Transition(std::uint64_t resource, ResourceState after);
    std::optional<ResourceState> Find(std::uint64_t resource) const;
    void Forget(std::uint64_t resource) { states_.erase(resource); }
    void Clear() { states_.clear(); }

private:
    std::unordered_map<std::uint64_t, ResourceState> states_;
};

}  // namespace Frelk::Wexor
