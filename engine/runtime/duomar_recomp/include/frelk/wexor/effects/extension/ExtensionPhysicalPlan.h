#pragma once
// What every resource of a compiled extension resource graph stands for in one frame: its physical class and
// alias class as the client classifies it, its lifetime, the frame's binding of it, and which bound
// aliasable images could share memory (alias slots, first fit in order of first use). Writes into the
// caller's fixed spans and allocates nothing. Pure; a faulty graph or unusable inputs give a status.
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/extension/ExtensionResourceBinding.h"
#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"
#include "frelk/wexor/effects/extension/ExtensionTransientAllocation.h"

namespace Frelk::Renderer {

inline constexpr std::uint32_t kExtensionNoAliasSlot = 0xFFFFFFFFu;

// Physical classes: 0 a semantic object, 3 an aliasable transient image (with an alias class), 1, 2 and 4
// images that keep their own memory.
struct ExtensionPhysicalResourcePolicy {
    ExtensionResourceIdentity resource;
    std::uint8_t physicalClass = 0;
    ExtensionAliasClass aliasClass;

    // A complete identity, a class of at most 4 and, for class 3, a complete alias class.
    bool Valid() const;
};

struct ExtensionPhysicalResource {
    ExtensionResourceIdentity resource;
    std::uint8_t physicalClass = 0;
    ExtensionAliasClass aliasClass;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;
    ExtensionResourceBinding binding;  // zero when not bound
    std::uint32_t aliasSlot = kExtensionNoAliasSlot;
    bool bound = false;
};

// The format and extent are those of the first resident's binding.
struct ExtensionPhysicalAliasSlot {
    ExtensionAliasClass aliasClass;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t residentCount = 0;
};

enum class ExtensionPhysicalPlanStatus : std::uint8_t {
    Compiled = 0,
    GraphFailed = 1,
    InvalidPolicy = 2,
    InvalidBindings = 3,
    OutputTooSmall = 4,
};

struct ExtensionPhysicalPlanSummary {
    ExtensionPhysicalPlanStatus status = ExtensionPhysicalPlanStatus::GraphFailed;
    std::uint64_t resourceEntries = 0;
    std::uint64_t aliasSlotEntries = 0;
    std::uint32_t resources = 0;
    std::uint32_t bound = 0;
    std::uint32_t unbound = 0;
    std::uint32_t class0 = 0;
    std::uint32_t class1 = 0;
    std::uint32_t class2 = 0;
    std::uint32_t class3 = 0;
    std::uint32_t class4 = 0;
    std::uint32_t distinctBoundImages = 0;
    std::uint32_t aliasedResources = 0;
    std::uint32_t aliasSlots = 0;
    std::uint32_t aliasSavings = 0;  // aliasedResources - aliasSlots
    std::uint32_t peakLiveAliased = 0;

    friend bool operator==(const ExtensionPhysicalPlanSummary&, const ExtensionPhysicalPlanSummary&) = default;
};

// One entry per lifetime, in the graph's lifetime order. Checks the graph, the bindings, the policies and the
// room of both spans before writing anything; a lifetime without a policy stops with InvalidPolicy and zero
// counts, leaving the entries already written.
ExtensionPhysicalPlanSummary CompileExtensionPhysicalPlan(const CompiledExtensionResourceGraph& graph,
                                                          std::span<const ExtensionPhysicalResourcePolicy> policies,
                                                          ExtensionResourceBindingTableView bindings,
                                                          std::span<ExtensionPhysicalResource> resources,
                                                          std::span<ExtensionPhysicalAliasSlot> aliasSlots);

}  // namespace Frelk::Renderer
