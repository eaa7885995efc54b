#pragma once
// What every resource of a compiled extension resource graph stands for in one frame: its residency and
// storage as the renderer classifies it, its lifetime, whether the frame's bindings hold it, and which
// bound transient images could share memory (alias slots, by the same first fit as the transient
// allocation). Writes into the caller's fixed output arrays, so it allocates nothing for its answers.
// Pure; a faulty graph or unusable inputs give a non-zero status and no entries.
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/extension/ExtensionResourceBinding.h"
#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

namespace Frelk::Renderer {

inline constexpr std::uint32_t kExtensionNoAliasSlot = 0xFFFFFFFFu;

inline constexpr std::uint8_t kExtensionPhysicalOk = 0;
inline constexpr std::uint8_t kExtensionPhysicalGraphError = 1;
// A policy with an invalid identity, a repeated one, one without a lifetime, more policies than output room,
// or a binding table that is not valid.
inline constexpr std::uint8_t kExtensionPhysicalUnusableInputs = 2;

// How the renderer classifies one resource: residency 0 semantic, 1 external image, 2 native attachment,
// 3 transient image, 4 temporal history; a storage class under its namespace tag when hasStorage is set.
struct ExtensionPhysicalPolicy {
    ExtensionResourceIdentity identity;
    std::uint8_t residency = 0;
    std::uint64_t storageTag = 0;
    std::uint8_t storageClass = 0;
    std::uint8_t hasStorage = 0;
};

struct ExtensionPhysicalResource {
    ExtensionPhysicalPolicy policy;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;
    bool bound = false;
    std::uint32_t aliasSlot = kExtensionNoAliasSlot;
};

// The format and extent are those of the bound images it holds.
struct ExtensionPhysicalAliasSlot {
    std::uint64_t storageTag = 0;
    std::uint8_t storageClass = 0;
    std::uint8_t hasStorage = 0;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t memberCount = 0;
};

struct ExtensionPhysicalPlanSummary {
    std::uint32_t declared = 0;
    std::uint32_t bound = 0;
    std::uint32_t unbound = 0;
    std::uint32_t semantic = 0;
    std::uint32_t externalImages = 0;
    std::uint32_t nativeAttachments = 0;
    std::uint32_t transientImages = 0;
    std::uint32_t temporalHistories = 0;
    std::uint32_t images = 0;         // distinct bound image handles
    std::uint32_t aliasEligible = 0;  // bound transient images with a storage class
    std::uint32_t aliasSlots = 0;
    std::uint32_t aliasOpportunities = 0;  // aliasEligible - aliasSlots
    std::uint32_t peakLiveTransient = 0;   // the most transient images alive at one pass index
};

struct ExtensionPhysicalPlanResult {
    std::uint8_t status = kExtensionPhysicalOk;
    std::size_t resourceCount = 0;
    std::size_t aliasSlotCount = 0;
    ExtensionPhysicalPlanSummary summary;
};

// One entry per policy, in policy order; alias slots are opened in order of first use (ties by policy order).
ExtensionPhysicalPlanResult CompileExtensionPhysicalPlan(const CompiledExtensionResourceGraph& graph,
                                                         std::span<const ExtensionPhysicalPolicy> policies,
                                                         std::span<const ExtensionResourceBinding> bindings,
                                                         std::span<ExtensionPhysicalResource> resources,
                                                         std::span<ExtensionPhysicalAliasSlot> aliasSlots);

}  // namespace Frelk::Renderer
