/*
 * Decides whether a pass may run at a given point of the frame. BuildExtensionPassSchedulePlan
 * validates the pass id and stages once, and Resolve then tests each boundary against that plan.
 * StableExtensionPassId supplies the id from the pass name.
 */
#include "frelk/wexor/effects/ExtensionPassSchedule.h"

namespace Frelk::Renderer {

ExtensionPassSchedulePlan BuildExtensionPassSchedulePlan(std::uint64_t passId, ExtensionStage stage,
                                                         std::optional<ExtensionStage> fallbackStage) {
    // A fallback must lie strictly after the main stage: 3 with 9 is in order, 4 with 4 is
    // refused.
    if (passId == 0 || stage > kMaxExtensionStage ||
        (fallbackStage.has_value() && (*fallbackStage > kMaxExtensionStage || *fallbackStage <= stage))) {
        return {};
    }
    return {passId, stage, fallbackStage};
}

ExtensionPassScheduleResolution ExtensionPassSchedulePlan::Resolve(const ExtensionScheduleBoundary& boundary) const {
    ExtensionPassScheduleResolution resolution;
    // The first failing test names the status, so a wrong stage is reported even when the boundary
    // was not reached either.
    if (!valid_) {
        resolution.status = ExtensionPassScheduleStatus::InvalidPlan;
    } else if (!boundary.StructurallyValid()) {
        resolution.status = ExtensionPassScheduleStatus::MalformedBoundary;
    } else if (boundary.stage != stage_ && (!fallbackStage_ || boundary.stage != *fallbackStage_)) {
        resolution.status = ExtensionPassScheduleStatus::StageNotScheduled;
    } else if (!boundary.reached) {
        resolution.status = ExtensionPassScheduleStatus::NotReached;
    } else {
        resolution.status = ExtensionPassScheduleStatus::Authorized;
        // The stage comes from the boundary, so a pass that runs at its fallback is authorized for
        // that stage.
        resolution.authorization = {passId_,        boundary.sequenceId,  boundary.surface,
                                    boundary.stage, boundary.atTargetEnd, boundary.drawIdentity};
    }
    return resolution;
}

std::uint64_t StableExtensionPassId(std::string_view name) {
    if (name.empty()) {
        // Zero is the id that BuildExtensionPassSchedulePlan refuses, so an unnamed pass cannot be
        // scheduled.
        return 0;
    }
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const char byte : name) {
        // The cast gives the same id whether char is signed or not, and the product wraps modulo
        // 2^64.
        hash = (hash ^ static_cast<std::uint8_t>(byte)) * 0x100000001b3ull;
    }
    return hash;
}

}  // namespace Frelk::Renderer
