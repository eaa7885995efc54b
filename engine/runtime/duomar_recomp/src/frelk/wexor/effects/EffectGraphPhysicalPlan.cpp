#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"

#include <optional>

#include "frelk/wexor/effects/extension/ExtensionPhysicalPlan.h"

namespace Frelk::Wexor {
namespace {

std::uint8_t StorageClassOf(const Renderer::ExtensionPhysicalPolicy& policy) {
    return IsWexorEffectStorage(policy.storageTag, policy.storageClass, policy.hasStorage) ? policy.storageClass : 0;
}

void CopySummary(EffectPhysicalPlanSummary& to, const Renderer::ExtensionPhysicalPlanSummary& from) {
    to.declared = from.declared;
    to.resolved = from.bound;
    to.missing = from.unbound;
    to.semantic = from.semantic;
    to.externalImages = from.externalImages;
    to.nativeAttachments = from.nativeAttachments;
    to.transientImages = from.transientImages;
    to.temporalHistories = from.temporalHistories;
    to.images = from.images;
    to.aliasEligible = from.aliasEligible;
    to.aliasSlots = from.aliasSlots;
    to.aliasOpportunities = from.aliasOpportunities;
    to.peakLiveTransient = from.peakLiveTransient;
}

void CopyResources(EffectGraphPhysicalPlan& plan, std::span<const Renderer::ExtensionPhysicalResource> resources,
                   const DisplayEffectResourceTable& table) {
    for (const Renderer::ExtensionPhysicalResource& from : resources) {
        const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(from.policy.identity);
        if (!resource || plan.resourceCount >= plan.resources.size()) {
            continue;
        }
        EffectPhysicalResourceEntry& entry = plan.resources[plan.resourceCount++];
        entry.resource = *resource;
        entry.residency = static_cast<EffectResourceResidency>(from.policy.residency);
        entry.storageClass = StorageClassOf(from.policy);
        entry.firstPass = from.firstPass;
        entry.lastPass = from.lastPass;
        entry.readCount = from.readCount;
        entry.writeCount = from.writeCount;
        entry.aliasSlot = from.aliasSlot < kEffectPhysicalNoAliasSlot ? static_cast<std::uint8_t>(from.aliasSlot)
                                                                      : kEffectPhysicalNoAliasSlot;
        if (from.bound) {
            if (const EffectResourceBinding* binding = table.Find(*resource)) {
                entry.binding = *binding;
                entry.bound = true;
            } else {
                // The planner saw a binding the table no longer holds whole: count it as missing.
                plan.summary.resolved -= plan.summary.resolved > 0 ? 1 : 0;
                ++plan.summary.missing;
            }
        }
        if (!entry.bound) {
            plan.summary.missingMask |= std::uint64_t{1} << static_cast<unsigned>(*resource);
        }
    }
}

void CopyAliasSlots(EffectGraphPhysicalPlan& plan, std::span<const Renderer::ExtensionPhysicalAliasSlot> slots) {
    for (const Renderer::ExtensionPhysicalAliasSlot& from : slots) {
        if (!IsWexorEffectStorage(from.storageTag, from.storageClass, from.hasStorage) ||
            plan.aliasSlotCount >= plan.aliasSlots.size()) {
            continue;
        }
        const std::uint64_t position = plan.aliasSlotCount;
        EffectPhysicalAliasSlotEntry& entry = plan.aliasSlots[plan.aliasSlotCount++];
        entry = {from.storageClass, from.format,   from.width, from.height,
                 from.firstPass,    from.lastPass, 0,          from.memberCount};
        for (std::size_t i = 0; i < plan.resourceCount; ++i) {
            if (plan.resources[i].aliasSlot == position) {
                entry.memberMask |= std::uint64_t{1} << static_cast<unsigned>(plan.resources[i].resource);
            }
        }
    }
}

}  // namespace

std::array<EffectPhysicalPlanSummaryField, kEffectPhysicalPlanSummaryFieldCount> EffectPhysicalPlanSummaryFields(
    const EffectPhysicalPlanSummary& s) {
    return {{{"display_effect_physical_declared_resource_count", s.declared},
             {"display_effect_physical_resolved_resource_count", s.resolved},
             {"display_effect_physical_missing_resource_count", s.missing},
             {"display_effect_physical_missing_resource_mask", s.missingMask},
             {"display_effect_physical_semantic_resource_count", s.semantic},
             {"display_effect_physical_external_image_count", s.externalImages},
             {"display_effect_physical_native_attachment_count", s.nativeAttachments},
             {"display_effect_physical_transient_image_count", s.transientImages},
             {"display_effect_physical_temporal_history_count", s.temporalHistories},
             {"display_effect_physical_image_count", s.images},
             {"display_effect_physical_alias_eligible_count", s.aliasEligible},
             {"display_effect_physical_alias_slot_count", s.aliasSlots},
             {"display_effect_physical_alias_opportunity_count", s.aliasOpportunities},
             {"display_effect_physical_peak_live_transient_count", s.peakLiveTransient}}};
}

const EffectPhysicalResourceEntry* EffectGraphPhysicalPlan::Find(EffectResource resource) const {
    for (std::size_t i = 0; i < resourceCount && i < resources.size(); ++i) {
        if (resources[i].resource == resource) {
            return &resources[i];
        }
    }
    return nullptr;
}

EffectGraphPhysicalPlan BuildEffectGraphPhysicalPlan(const CompiledEffectGraph& graph,
                                                     const DisplayEffectResourceTable& table) {
    EffectGraphPhysicalPlan plan;
    if (!graph.error.empty()) {
        return plan;
    }
    std::array<Renderer::ExtensionPhysicalPolicy, kEffectResourceCount> policies{};
    std::size_t policyCount = 0;
    for (const EffectResourceLifetime& lifetime : graph.lifetimes) {
        if (lifetime.resource == EffectResource::None ||
            static_cast<std::size_t>(lifetime.resource) >= kEffectResourceCount) {
            continue;
        }
        if (policyCount == policies.size()) {
            break;
        }
        const EffectStorageTag tag = EffectResourceStorageTag(lifetime.resource);
        policies[policyCount++] = {BuildWexorEffectResourceIdentity(lifetime.resource),
                                   static_cast<std::uint8_t>(ClassifyEffectResourceResidency(lifetime.resource)),
                                   tag.tag, tag.storageClass, tag.hasStorage};
    }
    const std::span<const Renderer::ExtensionResourceBinding> bindings = table.PortableBindings().Bindings();
    std::array<Renderer::ExtensionPhysicalResource, kEffectResourceCount> resources{};
    std::array<Renderer::ExtensionPhysicalAliasSlot, kEffectResourceCount> slots{};
    const Renderer::ExtensionPhysicalPlanResult result = Renderer::CompileExtensionPhysicalPlan(
        graph.portable, std::span(policies).first(policyCount), bindings, resources, slots);
    if (result.status != Renderer::kExtensionPhysicalOk) {
        return plan;
    }
    CopySummary(plan.summary, result.summary);
    CopyResources(plan, std::span(resources).first(result.resourceCount), table);
    CopyAliasSlots(plan, std::span(slots).first(result.aliasSlotCount));
    return plan;
}

}  // namespace Frelk::Wexor
