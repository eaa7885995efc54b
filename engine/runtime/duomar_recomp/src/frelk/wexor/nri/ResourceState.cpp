/*
 * Remembers the last committed state of each resource by its key, with planning kept apart from
 * committing so that a caller can leave the state unchanged when recording a barrier fails.
 */
#include "frelk/wexor/nri/ResourceState.h"

namespace Frelk::Wexor {

ResourceTransition ResourceStateTracker::PlanTransition(std::uint64_t resource, ResourceState after) const {
    // A resource with no entry starts from the default state.
    return {resource, Find(resource).value_or(ResourceState{}), after};
}

void ResourceStateTracker::Commit(const ResourceTransition& transition) {
    states_[transition.resource] = transition.after;
}

ResourceTransition ResourceStateTracker::Transition(std::uint64_t resource, ResourceState after) {
    const ResourceTransition transition = PlanTransition(resource, after);
    Commit(transition);
    return transition;
}

std::optional<ResourceState> ResourceStateTracker::Find(std::uint64_t resource) const {
    const auto found = states_.find(resource);
    if (found == states_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace Frelk::Wexor
