#pragma once
// What the resources of a compiled display effect graph stand for this frame: every resource with a
// lifetime, its residency and storage class, whether the frame's resource table binds it (with the bound
// entry copied), and which bound transient images could share memory. A fixed-size value (39 resources, 39
// alias slots, no heap storage) built by the portable physical planner; its summary goes to the
// diagnostics. Pure values; nothing here fails.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectResourceClassification.h"

namespace Frelk::Wexor {

inline constexpr std::uint8_t kEffectPhysicalNoAliasSlot = 255;

struct EffectPhysicalResourceEntry {
    EffectResource resource = EffectResource::None;
    EffectResourceResidency residency = EffectResourceResidency::Semantic;
    std::uint8_t storageClass = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;
    EffectResourceBinding binding{};  // the table's entry, for bound resources
    std::uint8_t aliasSlot = kEffectPhysicalNoAliasSlot;
    bool bound = false;
};

struct EffectPhysicalAliasSlotEntry {
    std::uint8_t storageClass = 0;
    std::uint32_t format = 0;  // of the bound images it holds
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint64_t memberMask = 0;  // bit r per member EffectResource r
    std::uint32_t memberCount = 0;
};

struct EffectPhysicalPlanSummary {
    std::uint32_t declared = 0;  // resources with a lifetime
    std::uint32_t resolved = 0;  // of those, the ones the table binds
    std::uint32_t missing = 0;
    std::uint64_t missingMask = 0;  // bit per EffectResource left unbound
    std::uint32_t semantic = 0;
    std::uint32_t externalImages = 0;
    std::uint32_t nativeAttachments = 0;
    std::uint32_t transientImages = 0;
    std::uint32_t temporalHistories = 0;
    std::uint32_t images = 0;         // distinct bound images
    std::uint32_t aliasEligible = 0;  // bound transient images with a storage class
    std::uint32_t aliasSlots = 0;
    std::uint32_t aliasOpportunities = 0;
    std::uint32_t peakLiveTransient = 0;

    bool Complete() const { return missing == 0 && resolved == declared; }
};

// The summary's fields under their diagnostics keys, in the summary's order.
struct EffectPhysicalPlanSummaryField {
    std::string_view key;
    std::uint64_t value = 0;
};
inline constexpr std::size_t kEffectPhysicalPlanSummaryFieldCount = 14;
std::array<EffectPhysicalPlanSummaryField, kEffectPhysicalPlanSummaryFieldCount> EffectPhysicalPlanSummaryFields(
    const EffectPhysicalPlanSummary& summary);

struct EffectGraphPhysicalPlan {
    std::array<EffectPhysicalResourceEntry, kEffectResourceCount> resources{};
    std::array<EffectPhysicalAliasSlotEntry, kEffectResourceCount> aliasSlots{};
    std::uint64_t resourceCount = 0;
    std::uint64_t aliasSlotCount = 0;
    EffectPhysicalPlanSummary summary;

    // The resource's entry, or null.
    const EffectPhysicalResourceEntry* Find(EffectResource resource) const;
    // Entries by index, without a range check.
    const EffectPhysicalResourceEntry& ResourceAt(std::size_t index) const { return resources[index]; }
    const EffectPhysicalAliasSlotEntry& AliasSlotAt(std::size_t index) const { return aliasSlots[index]; }
    std::uint64_t ResourceCount() const { return resourceCount; }
    std::uint64_t AliasSlotCount() const { return aliasSlotCount; }
    const EffectPhysicalPlanSummary& Summary() const { return summary; }
    // Everything declared is bound; an empty plan (graph error, planner failure) is complete.
    bool Complete() const { return summary.Complete(); }
};

// The plan of every lifetime of the graph against the frame's table; empty for a graph with an error.
EffectGraphPhysicalPlan BuildEffectGraphPhysicalPlan(const CompiledEffectGraph& graph,
                                                     const DisplayEffectResourceTable& table);

}  // namespace Frelk::Wexor
