#pragma once
// Small transient allocation plans written by hand, the way the display graph's plan would place them:
// slots with their descriptions, and resources that take their slot's description.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"

namespace wexor::test {

struct TransientSlot {
    std::uint32_t width = 16;
    std::uint32_t mips = 1;
    std::uint32_t samples = 1;
    std::uint32_t format = 100;  // VK_FORMAT_R32_SFLOAT
    std::uint32_t usage = 0xC;   // sampled and storage
};

// Resources listed as (resource, slot); a complete plan whose summary counts them.
inline Frelk::Wexor::EffectTransientAllocationPlan TransientPlan(
    std::initializer_list<TransientSlot> slots,
    std::initializer_list<std::pair<Frelk::Wexor::EffectResource, std::uint8_t>> resources) {
    Frelk::Wexor::EffectTransientAllocationPlan plan;
    for (const TransientSlot& slot : slots) {
        auto& entry = plan.slots[plan.slotCount++];
        entry.storageClass = 1;
        entry.format = slot.format;
        entry.width = entry.height = slot.width;
        entry.mipLevels = slot.mips;
        entry.samples = slot.samples;
        entry.usage = slot.usage;
    }
    std::uint64_t pass = 0;
    for (const auto& [resource, slotIndex] : resources) {
        const auto& slot = plan.slots[slotIndex];
        auto& entry = plan.resources[plan.resourceCount++];
        entry = {resource,     slot.format, slot.width, slot.height, slot.mipLevels, slot.arrayLayers,
                 slot.samples, slot.usage,  1,          pass,        pass + 1,       slotIndex};
        ++pass;
        plan.slots[slotIndex].resourceMask |= std::uint64_t{1} << static_cast<unsigned>(resource);
        ++plan.slots[slotIndex].resourceCount;
    }
    auto& summary = plan.summary;
    summary.requested = summary.placed = static_cast<std::uint32_t>(plan.resourceCount);
    summary.physicalSlots = static_cast<std::uint32_t>(plan.slotCount);
    summary.aliasOpportunities = summary.placed - summary.physicalSlots;
    summary.peakLive = summary.physicalSlots;
    return plan;
}

}  // namespace wexor::test
