#pragma once
// The barrier plan of one pass of a compiled effect graph: for every resource the pass writes, the state it
// must put the image in to write it and the state it must leave it in; and the counters of planned and
// emitted transitions a pass keeps for its last execution (the diagnostics report planned, emitted and
// elided barriers). A plan is a fixed-size value without heap storage; a default plan is invalid, and a
// pass that gets an invalid plan or no entry for its output declines to run.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "frelk/wexor/effects/EffectResource.h"

namespace Frelk::Wexor {

enum class ResourceAccess : std::uint8_t;
struct CompiledEffectGraph;

struct EffectPassOutputBarrier {
    EffectResource resource = EffectResource::None;
    ResourceAccess writeAccess{};  // 0: unmanaged, the pass does no graph transition for it
    ResourceAccess finalAccess{};
    std::uint8_t readLater = 0;
    ResourceAccess intermediateAccess{};  // 0: none
};

struct EffectPassBarrierExecution {
    std::uint32_t plannedGraphTransitions = 0;
    std::uint32_t emittedGraphTransitions = 0;
    std::uint32_t plannedPrivateTransitions = 0;
    std::uint32_t emittedPrivateTransitions = 0;

    // A transition of an image the graph owns; the planned count was set when the execution began.
    template <typename Transition>
    void RecordGraphTransition(const Transition& transition) {
        emittedGraphTransitions += transition.ChangesSomething() ? 1u : 0u;
    }
    // A transition of one of the pass's own images.
    template <typename Transition>
    void RecordPrivateTransition(const Transition& transition) {
        ++plannedPrivateTransitions;
        emittedPrivateTransitions += transition.ChangesSomething() ? 1u : 0u;
    }

    std::uint32_t PlannedGraphTransitionCount() const { return plannedGraphTransitions; }
    std::uint32_t EmittedGraphTransitionCount() const { return emittedGraphTransitions; }
    std::uint32_t ElidedGraphTransitionCount() const {
        return Elided(plannedGraphTransitions, emittedGraphTransitions);
    }
    std::uint32_t PlannedPrivateTransitionCount() const { return plannedPrivateTransitions; }
    std::uint32_t EmittedPrivateTransitionCount() const { return emittedPrivateTransitions; }
    std::uint32_t ElidedPrivateTransitionCount() const {
        return Elided(plannedPrivateTransitions, emittedPrivateTransitions);
    }

    friend bool operator==(const EffectPassBarrierExecution&, const EffectPassBarrierExecution&) = default;

private:
    static std::uint32_t Elided(std::uint32_t planned, std::uint32_t emitted) {
        return emitted > planned ? 0 : planned - emitted;
    }
};

struct EffectPassBarrierPlan {
    std::array<EffectPassOutputBarrier, kEffectResourceCount> outputs{};
    std::uint64_t outputCount = 0;
    std::uint32_t managedOutputCount = 0;
    std::uint32_t shaderReadableOutputCount = 0;
    std::uint32_t writeOnlyOutputCount = 0;
    std::uint32_t graphTransitionsPerExecution = 0;
    bool valid = false;

    bool Valid() const { return valid; }
    std::uint64_t OutputCount() const { return outputCount; }
    const EffectPassOutputBarrier& OutputAt(std::uint64_t index) const { return outputs[index]; }
    std::uint32_t ManagedOutputCount() const { return managedOutputCount; }
    std::uint32_t ShaderReadableOutputCount() const { return shaderReadableOutputCount; }
    std::uint32_t WriteOnlyOutputCount() const { return writeOnlyOutputCount; }

    // The first filled entry for the resource, or null.
    const EffectPassOutputBarrier* Find(EffectResource resource) const {
        const auto end =
            outputs.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(outputCount, outputs.size()));
        const auto found = std::find_if(
            outputs.begin(), end, [resource](const EffectPassOutputBarrier& o) { return o.resource == resource; });
        return found == end ? nullptr : &*found;
    }

    // The counters a pass starts `executions` runs of the whole plan with; all zero for an invalid plan.
    EffectPassBarrierExecution BeginExecution(std::uint32_t executions) const {
        EffectPassBarrierExecution execution;
        if (valid) {
            execution.plannedGraphTransitions = Saturated(std::uint64_t{executions} * graphTransitionsPerExecution);
        }
        return execution;
    }

    // The counters for `executions` transitions of one output; zero without a managed entry for it.
    EffectPassBarrierExecution BeginOutputExecution(EffectResource resource, std::uint32_t executions) const {
        EffectPassBarrierExecution execution;
        const EffectPassOutputBarrier* entry = valid ? Find(resource) : nullptr;
        if (entry != nullptr && entry->resource != EffectResource::None && entry->writeAccess != ResourceAccess{}) {
            const std::uint64_t perExecution = entry->intermediateAccess != ResourceAccess{} ? 3 : 2;
            execution.plannedGraphTransitions = Saturated(perExecution * executions);
        }
        return execution;
    }

private:
    static std::uint32_t Saturated(std::uint64_t value) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
    }
};

// The plan of the first compiled pass of that name: its writes in use order, each with the state it is
// written in, the state it is left in for the next user (or the export) and whether anybody reads it later.
// Invalid for a graph with an error or a name it does not hold.
EffectPassBarrierPlan BuildEffectPassBarrierPlan(const CompiledEffectGraph& graph, std::string_view passName);

}  // namespace Frelk::Wexor
