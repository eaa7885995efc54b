#pragma once

// The draining window session's step from a captured draw to its plan. A refused build names guest state
// the renderer cannot draw (a geometry stage, a loader past its stride, a framebuffer of size 0, a missing
// snapshot), and the console would only draw oddly, so the draw is skipped instead of ending the run: the
// refusal is counted by message for the run summary, and the caller logs a message the first time it
// appears.

#include <cstdint>
#include <map>
#include <string>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "runtime/pica/plan/WexorPicaVulkanShaderSourceCache.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"

namespace WexorNativeGame {

struct WexorPicaKeptPlanHead;

// Refused plan builds by the builder's message.
struct WexorPicaDrawPlanRefusals {
    std::map<std::string, std::uint64_t> byMessage;
    std::uint64_t total = 0;

    bool operator==(const WexorPicaDrawPlanRefusals&) const = default;
};

enum class WexorPicaDrainedPlanOutcome : std::uint8_t {
    Built = 0,
    Refused = 1,            // counted; its message was seen before
    RefusedNewMessage = 2,  // counted; the first refusal with this message: log it
};

// Builds the plan of a drained submission with BuildWexorPicaVulkanDrawPlanAndConsumeResources (the
// submission's payloads move into the plan), through the draw's kept head when `kept` is given. On
// refusal `message` holds the builder's message, the refusal is counted and the plan must be dropped.
WexorPicaDrainedPlanOutcome BuildWexorPicaDrainedDrawPlan(WexorPicaDrawSubmission& submission,
                                                          WexorPicaVulkanDrawPlan& plan,
                                                          WexorPicaVulkanShaderSourceCache* cache,
                                                          WexorPicaDrawPlanRefusals& refusals, std::string& message,
                                                          WexorPicaKeptPlanHead* kept = nullptr,
                                                          WexorPicaPlanStart start = WexorPicaPlanStart::Used);

}  // namespace WexorNativeGame
