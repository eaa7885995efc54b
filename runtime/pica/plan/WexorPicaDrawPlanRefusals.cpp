/*
 * Runs one plan build, with the draw's kept head or without it, and turns its yes or no into one
 * of three outcomes. A refusal goes into the caller's tally, whose count for that message decides
 * whether it is reported as new.
 */
#include "runtime/pica/plan/WexorPicaDrawPlanRefusals.h"

#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"

namespace WexorNativeGame {

WexorPicaDrainedPlanOutcome BuildWexorPicaDrainedDrawPlan(WexorPicaDrawSubmission& submission,
                                                          WexorPicaVulkanDrawPlan& plan,
                                                          WexorPicaVulkanShaderSourceCache* cache,
                                                          WexorPicaDrawPlanRefusals& refusals, std::string& message,
                                                          WexorPicaKeptPlanHead* kept, WexorPicaPlanStart start) {
    // The caller's string may still hold an earlier draw's message, and the empty check after a
    // failed build must see only what this build wrote.
    message.clear();
    const bool built =
        kept != nullptr
            ? BuildWexorPicaVulkanDrawPlanAndConsumeResources(submission, plan, &message, cache, *kept, start)
            : BuildWexorPicaVulkanDrawPlanAndConsumeResources(submission, plan, &message, cache, start);
    if (built) {
        return WexorPicaDrainedPlanOutcome::Built;
    }
    if (message.empty()) {
        message = "native PICA Vulkan plan failed";
    }
    ++refusals.total;
    // The subscript creates a missing entry at 0 and the post-increment yields the count before
    // this refusal: 0 the first time, so the message is new, then 1, 2 and so on.
    const std::uint64_t seen = refusals.byMessage[message]++;
    return seen == 0 ? WexorPicaDrainedPlanOutcome::RefusedNewMessage : WexorPicaDrainedPlanOutcome::Refused;
}

}  // namespace WexorNativeGame
