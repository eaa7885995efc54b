#pragma once
// Which physical image slot each short-lived image of the display effect graph gets: a fixed-size value
// (39 resources, 39 slots, no heap storage) copied freely, and the two comparisons the transient image
// arena's cache relies on. Images whose lifetimes do not overlap may share a slot; two resources alive at
// the same time never do. Formats are VkFormat values and usage Vulkan image-usage bits, kept as plain
// integers so that this header stays free of Vulkan.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/EffectResource.h"
#include "frelk/wexor/effects/extension/ExtensionTransientAllocation.h"

namespace Frelk::Wexor {

inline constexpr std::uint8_t kEffectTransientNoSlot = 255;

struct EffectTransientResourceEntry {
    EffectResource resource = EffectResource::None;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 1;
    std::uint32_t arrayLayers = 1;
    std::uint32_t samples = 1;
    std::uint32_t usage = 0;
    std::uint8_t storageClass = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint8_t slot = kEffectTransientNoSlot;

    friend bool operator==(const EffectTransientResourceEntry&, const EffectTransientResourceEntry&) = default;
};

struct EffectTransientSlotEntry {
    std::uint8_t storageClass = 0;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 1;
    std::uint32_t arrayLayers = 1;
    std::uint32_t samples = 1;
    std::uint32_t usage = 0;  // the union of its members' usage
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint64_t resourceMask = 0;  // bit r for each member resource r
    std::uint32_t resourceCount = 0;

    friend bool operator==(const EffectTransientSlotEntry&, const EffectTransientSlotEntry&) = default;
};

struct EffectTransientAllocationSummary {
    std::uint32_t requested = 0;
    std::uint32_t placed = 0;
    std::uint32_t physicalSlots = 0;
    std::uint32_t aliasOpportunities = 0;
    std::uint32_t nonTransient = 0;
    std::uint32_t rejected = 0;
    std::uint32_t nonTransientMask = 0;
    std::uint32_t rejectedMask = 0;
    std::uint32_t peakLive = 0;
};

struct EffectTransientAllocationPlan {
    std::array<EffectTransientResourceEntry, kEffectResourceCount> resources{};
    std::array<EffectTransientSlotEntry, kEffectResourceCount> slots{};
    std::uint64_t resourceCount = 0;
    std::uint64_t slotCount = 0;
    EffectTransientAllocationSummary summary;

    // Entries by index, without a range check.
    const EffectTransientResourceEntry& ResourceAt(std::size_t index) const { return resources[index]; }
    const EffectTransientSlotEntry& SlotAt(std::size_t index) const { return slots[index]; }
    std::uint64_t ResourceCount() const { return resourceCount; }
    std::uint64_t SlotCount() const { return slotCount; }
    const EffectTransientAllocationSummary& Summary() const { return summary; }
    // The resource's entry among the placed ones, or null.
    const EffectTransientResourceEntry* Find(EffectResource resource) const;
    // Every request placed, none non-transient or rejected.
    bool Complete() const {
        return summary.requested == summary.placed && summary.nonTransient == 0 && summary.rejected == 0;
    }
};

// Equal counts and every used slot and resource entry equal field by field; summaries are not compared.
bool SameEffectTransientAllocation(const EffectTransientAllocationPlan& a, const EffectTransientAllocationPlan& b);
// Whether the images of `cached` can serve `wanted`: both complete, `wanted` not empty, every wanted resource
// present in `cached` with the same description, and no two resources that `wanted` keeps in separate slots
// sharing one in `cached`. Lifetimes are not compared.
bool EffectTransientAllocationCovers(const EffectTransientAllocationPlan& cached,
                                     const EffectTransientAllocationPlan& wanted);

// One image the display graph execution asks for, as Vulkan describes it (usage 0xC: sampled and storage).
struct EffectTransientImageRequirement {
    EffectResource resource = EffectResource::None;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 1;
    std::uint32_t arrayLayers = 1;
    std::uint32_t samples = 1;
    std::uint32_t usage = 0;
};

// The plan for the display graph's transient requirements, placed by the portable transient allocator over
// the graph's lifetimes: requirements whose lifetimes do not overlap and whose descriptions are equal share a
// slot. A graph with an error rejects everything; a requirement that is not a transient image, is invalid or
// repeated, or that the graph never writes makes the plan incomplete (the arena then refuses it).
struct CompiledEffectGraph;
EffectTransientAllocationPlan BuildEffectTransientAllocationPlan(
    const CompiledEffectGraph& graph, std::span<const EffectTransientImageRequirement> requirements);
// The translation of the allocator's answer into the plan: placements and slots outside this renderer's
// resources and storage classes, at slot 255 or beyond, or past the 39th are refused and counted as rejected.
EffectTransientAllocationPlan TranslateExtensionTransientAllocation(
    const Renderer::CompiledExtensionTransientAllocation& allocation);

}  // namespace Frelk::Wexor
