/*
 * Derives from a compiled effect graph and a binding table which resources are bound, which are
 * missing and which share alias slots. It builds one policy per resource lifetime, lets the
 * renderer's portable planner do the work on fixed-size local arrays, and copies the answer into
 * effect terms. The copying runs summary first, then resources, then alias slots, because each
 * later step corrects or reads what an earlier one stored. A graph with an error or an
 * unsuccessful planner run yields a default plan.
 */
#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"

#include <optional>

#include "frelk/wexor/effects/extension/ExtensionPhysicalPlan.h"

namespace Frelk::Wexor {
namespace {

// The planner knows its classes only by number. The names given to class0 to class4 here must
// follow the numeric values of EffectResourceResidency, which the policies pass in as the class.
// CopyResources may still adjust the resolved and missing counts afterwards.
void CopySummary(EffectPhysicalPlanSummary& to, const Renderer::ExtensionPhysicalPlanSummary& from) {
    to.declared = from.resources;
    to.resolved = from.bound;
    to.missing = from.unbound;
    to.semantic = from.class0;
    to.externalImages = from.class1;
    to.nativeAttachments = from.class2;
    to.transientImages = from.class3;
    to.temporalHistories = from.class4;
    to.images = from.distinctBoundImages;
    to.aliasEligible = from.aliasedResources;
    to.aliasSlots = from.aliasSlots;
    to.aliasOpportunities = from.aliasSavings;
    to.peakLiveTransient = from.peakLiveAliased;
}

void CopyResources(EffectGraphPhysicalPlan& plan, std::span<const Renderer::ExtensionPhysicalResource> resources,
                   const DisplayEffectResourceTable& table) {
    for (const Renderer::ExtensionPhysicalResource& from : resources) {
        const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(from.resource);
        // Skipped rows do not advance resourceCount, so the stored entries stay contiguous from
        // index 0.
        if (!resource || plan.resourceCount >= plan.resources.size()) {
            continue;
        }
        EffectPhysicalResourceEntry& entry = plan.resources[plan.resourceCount++];
        entry.resource = *resource;
        entry.residency = static_cast<EffectResourceResidency>(from.physicalClass);
        entry.storageClass = WexorEffectStorageClassOf(from.aliasClass);
        entry.firstPass = from.firstPass;
        entry.lastPass = from.lastPass;
        entry.readCount = from.readCount;
        entry.writeCount = from.writeCount;
        // Values at or above the marker collapse into it before narrowing; a plain cast to 8 bits
        // would turn 256 into slot 0.
        entry.aliasSlot = from.aliasSlot < kEffectPhysicalNoAliasSlot ? static_cast<std::uint8_t>(from.aliasSlot)
                                                                      : kEffectPhysicalNoAliasSlot;
        if (from.bound) {
            // The planner's word is not enough: the entry counts as bound only if the table can
            // still supply the binding to copy.
            if (const EffectResourceBinding* binding = table.Find(*resource)) {
                entry.binding = *binding;
                entry.bound = true;
            } else {
                // The planner saw a binding the table no longer holds whole: count it as missing.
                plan.summary.resolved -= plan.summary.resolved > 0 ? 1 : 0;
                // Moves one resource from one count to the other: 5 resolved and 1 missing become
                // 4 and 2. The subtraction beside it stops at zero, so an unsigned count cannot
                // wrap.
                ++plan.summary.missing;
            }
        }
        // Covers both resources the planner left unbound and those the table could not supply.
        // SceneDepth, value 3, sets bit 3 and adds 8. The 64-bit one is needed because resource
        // values go above 31.
        if (!entry.bound) {
            plan.summary.missingMask |= std::uint64_t{1} << static_cast<unsigned>(*resource);
        }
    }
}

// Runs after CopyResources, since the members of a slot are collected from the entries stored
// there.
void CopyAliasSlots(EffectGraphPhysicalPlan& plan, std::span<const Renderer::ExtensionPhysicalAliasSlot> slots) {
    for (const Renderer::ExtensionPhysicalAliasSlot& from : slots) {
        const std::uint8_t storageClass = WexorEffectStorageClassOf(from.aliasClass);
        // Storage class 0 marks a slot with no effect storage class, and such a slot is not
        // copied.
        if (storageClass == 0 || plan.aliasSlotCount >= plan.aliasSlots.size()) {
            continue;
        }
        const std::uint64_t position = plan.aliasSlotCount;
        EffectPhysicalAliasSlotEntry& entry = plan.aliasSlots[plan.aliasSlotCount++];
        // The zero is the starting memberMask; the loop below adds one bit per member. If
        // resources 13 and 14 both carry slot 0, its mask becomes 8192 + 16384 = 24576.
        entry = {storageClass,   from.format,   from.width, from.height,
                 from.firstPass, from.lastPass, 0,          from.residentCount};
        for (std::size_t i = 0; i < plan.resourceCount; ++i) {
            if (plan.resources[i].aliasSlot == position) {
                entry.memberMask |= std::uint64_t{1} << static_cast<unsigned>(plan.resources[i].resource);
            }
        }
    }
}

}  // namespace

// Pairs each summary value with its reporting name. The array size is fixed by a constant, so a
// new summary field needs both a row here and a larger count. The mask row holds resource bits,
// whereas the others are counts.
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

// Returns null for a resource without an entry, which differs from an entry whose bound flag is
// false. The pointer refers into this plan and is valid only as long as the plan is.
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
    // One slot per real resource is enough, as None and out-of-range values are filtered out
    // below.
    std::array<Renderer::ExtensionPhysicalResourcePolicy, kEffectResourceCount> policies{};
    std::size_t policyCount = 0;
    for (const EffectResourceLifetime& lifetime : graph.lifetimes) {
        if (lifetime.resource == EffectResource::None ||
            static_cast<std::size_t>(lifetime.resource) >= kEffectResourceCount) {
            continue;
        }
        if (policyCount == policies.size()) {
            break;
        }
        // Residency and alias class depend on the resource alone; the pass range comes to the
        // planner through graph.portable.
        policies[policyCount++] = {BuildWexorEffectResourceIdentity(lifetime.resource),
                                   static_cast<std::uint8_t>(ClassifyEffectResourceResidency(lifetime.resource)),
                                   EffectResourceAliasClass(lifetime.resource)};
    }
    std::array<Renderer::ExtensionPhysicalResource, kEffectResourceCount> resources{};
    std::array<Renderer::ExtensionPhysicalAliasSlot, kEffectResourceCount> slots{};
    // Only the filled part of policies is passed, so the planner does not see the default entries
    // behind it. It writes its rows into the two local arrays and reports how many it used.
    const Renderer::ExtensionPhysicalPlanSummary result = Renderer::CompileExtensionPhysicalPlan(
        graph.portable, std::span(policies).first(policyCount), table.PortableBindings(), resources, slots);
    if (result.status != Renderer::ExtensionPhysicalPlanStatus::Compiled) {
        return plan;
    }
    // The summary has to be in place first, because CopyResources lowers resolved and raises
    // missing in it.
    CopySummary(plan.summary, result);
    CopyResources(plan, std::span(resources).first(result.resourceEntries), table);
    CopyAliasSlots(plan, std::span(slots).first(result.aliasSlotEntries));
    return plan;
}

}  // namespace Frelk::Wexor
