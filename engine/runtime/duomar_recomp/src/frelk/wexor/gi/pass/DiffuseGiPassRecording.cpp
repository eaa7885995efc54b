// Recording one diffuse GI frame, its output step again, or a neutral output, with the barriers around the
// parameter upload, between the dispatches and on the output images, and the timestamp ring.
#include <algorithm>
#include <exception>

#include "frelk/wexor/gi/pass/DiffuseGiPassImpl.h"
#include "frelk/wexor/gi/pass/PassVulkanCheck.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

constexpr VkAccessFlags kShaderReadWrite = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;

void ImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                  VkImageLayout oldLayout, VkImageLayout newLayout) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// A state's stage as a source stage: nothing recorded yet reads as top of pipe.
VkPipelineStageFlags SourceStage(std::uint32_t stage) {
    // Top of pipe is the lowest stage bit, so just 0 and that bit itself are mapped. Without the
    // synchronization2 feature, a barrier does not accept a stage mask of 0.
    return stage <= VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT : stage;
}

// The order matches kColour in AddVariant, which fills the sets these indices pick.
std::uint32_t SourceIndex(PassColourSource source) {
    switch (source) {
        case PassColourSource::FilterPing:
            return 1;
        case PassColourSource::FilterPong:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

// Gives the first reason not to record, or an empty string but never null, so that callers can
// test the first character.
const char* DiffuseGiPass::Impl::RecordingCheck(VkCommandBuffer commandBuffer) const {
    if (!configured) {
        return initialized ? "not configured" : "not initialized";
    }
    if (!KernelsReady()) {
        return "kernels not ready";
    }
    return commandBuffer == VK_NULL_HANDLE ? "no command buffer" : "";
}

bool DiffuseGiPass::Impl::HasAccessibility() const {
    // The bounds test comes first because the variant list is empty after RebuildSets and
    // ReleaseResources.
    return variant < variants.size() && variants[variant].outputs.accessibilityImage != VK_NULL_HANDLE;
}

void DiffuseGiPass::Impl::MemoryBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags srcStage,
                                        VkPipelineStageFlags dstStage, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                                        PassBarrierRecord& record) const {
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    ++record.passBarriers;
}

void DiffuseGiPass::Impl::UploadBarrierBefore(VkCommandBuffer commandBuffer, PassBarrierRecord& record) const {
    constexpr VkPipelineStageFlags kStages = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    // Earlier commands may still use the parameters and the work buffers. Waiting for their stages
    // is enough for reads, so just writes are listed on the source side. The destination includes
    // storage access because UploadBarrierAfter makes only uniform data visible; the first
    // dispatch relies on this barrier for what earlier frames wrote, such as the history.
    MemoryBarrier(commandBuffer, kStages, kStages, VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                  VK_ACCESS_TRANSFER_WRITE_BIT | kShaderReadWrite | VK_ACCESS_UNIFORM_READ_BIT, record);
}

void DiffuseGiPass::Impl::UploadBarrierAfter(VkCommandBuffer commandBuffer, PassBarrierRecord& record) const {
    MemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_UNIFORM_READ_BIT, record);
}

void DiffuseGiPass::Impl::Dispatch(VkCommandBuffer commandBuffer, PassKernel kernel, VkDescriptorSet set,
                                   const std::uint32_t* offset, std::uint32_t groupsX, std::uint32_t groupsY,
                                   PassBarrierRecord& record) {
    const auto index = static_cast<std::size_t>(kernel);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, kernels->pipelines[index]);
    // The layout must be the one the pipeline was created with, so both go through KernelLayout.
    // Vulkan wants exactly one offset for each dynamic uniform in the set, and these sets have one
    // or none.
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
                            kernels->pipelineLayouts[DiffuseGiKernels::KernelLayout(kernel)], 0, 1, &set,
                            offset != nullptr ? 1 : 0, offset);
    vkCmdDispatch(commandBuffer, groupsX, groupsY, 1);
    ++record.dispatches;
    // The timestamp follows the dispatch, so its distance from the one before is this dispatch's
    // time. Once 32 queries are used, further dispatches are still recorded but not timed.
    if (timingActive && nextQuery < kPassTimingQueries) {
        PassTimingSlot& slot = timingSlots[timingSlot];
        vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, slot.pool.Get(), nextQuery);
        slot.kernels[nextQuery] = kernel;
        ++nextQuery;
    }
}

// Runs one output kernel and moves the images into the general layout and out again, unless the
// caller does that. The two states say where each image is now and, on return, where the barriers
// left it.
void DiffuseGiPass::Impl::OutputStep(VkCommandBuffer commandBuffer, PassKernel kernel, VkDescriptorSet set,
                                     std::uint32_t offset, PassImageState& illuminationState,
                                     PassImageState& accessibilityState, const PassOutputAccess& access,
                                     PassBarrierRecord& record) {
    const PassOutputs& outputs = variants[variant].outputs;
    const bool hasA = outputs.accessibilityImage != VK_NULL_HANDLE;
    // The set binds the placeholder when there is no accessibility image, and its descriptor
    // expects the general layout. One transition is enough, since nothing here moves it out of
    // that layout.
    if (!hasA && !placeholderReady) {
        ImageBarrier(commandBuffer, placeholderImage.Get(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, VK_ACCESS_SHADER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                     VK_IMAGE_LAYOUT_GENERAL);
        ++record.passBarriers;
        placeholderReady = true;
    }
    struct Target {
        VkImage image;
        PassImageState* state;
        PassImageState wanted;
    };
    std::array<Target, 2> targets = {{
        {outputs.illuminationImage,
         &illuminationState,
         {access.illuminationLayout, access.illuminationStage, access.illuminationAccess}},
        {outputs.accessibilityImage,
         &accessibilityState,
         {access.accessibilityLayout, access.accessibilityStage, access.accessibilityAccess}},
    }};
    const std::size_t count = hasA ? 2 : 1;
    if (!access.callerTransitions) {
        // Counts one transition in and one out for each image, even where the outgoing barrier is
        // skipped below, so it can be higher than outputBarriers.
        record.outputTransitions += hasA ? 4 : 2;
        for (std::size_t i = 0; i < count; ++i) {
            const PassImageState& from = *targets[i].state;
            ImageBarrier(commandBuffer, targets[i].image, SourceStage(from.stage), VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         from.access, VK_ACCESS_SHADER_WRITE_BIT, static_cast<VkImageLayout>(from.layout),
                         VK_IMAGE_LAYOUT_GENERAL);
            ++record.outputBarriers;
        }
    }
    const OutputExtent size = PassOutputExtent(extent);
    // Rounds up to steps of 8: a width of 1920 gives 240 groups and 1921 gives 241. A zero size
    // gives (0 + 7) / 8 = 0, which is raised to one group.
    Dispatch(commandBuffer, kernel, set, &offset, std::max(1u, (size.width + 7) / 8),
             std::max(1u, (size.height + 7) / 8), record);
    // The states are left as they came, because the caller moves the images itself. It must have
    // them in the general layout before this dispatch runs.
    if (access.callerTransitions) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const PassImageState& wanted = targets[i].wanted;
        // The wanted state is just what the dispatch left, so no barrier is needed now; a later
        // OutputStep starts from this state and waits on the compute write itself.
        if (wanted.layout == VK_IMAGE_LAYOUT_GENERAL && wanted.stage == VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT &&
            wanted.access == VK_ACCESS_SHADER_WRITE_BIT) {
            ++record.outputBarriersSkipped;
        } else {
            // A wanted stage of 0 names no later use, and bottom of pipe stands in for it. The
            // state keeps the 0, which SourceStage maps when the image comes back.
            ImageBarrier(commandBuffer, targets[i].image, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         wanted.stage == 0 ? VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT : wanted.stage,
                         VK_ACCESS_SHADER_WRITE_BIT, wanted.access, VK_IMAGE_LAYOUT_GENERAL,
                         static_cast<VkImageLayout>(wanted.layout));
            ++record.outputBarriers;
        }
        *targets[i].state = wanted;
    }
}

VkDescriptorSet DiffuseGiPass::Impl::OutputSet(PassColourSource source) const {
    const PassOutputVariant& v = variants[variant];
    const std::uint32_t s = SourceIndex(source);
    return extent.workScale > 1 ? v.upsample[s] : v.output[s];
}

std::uint32_t DiffuseGiPass::Impl::OutputOffset() const {
    // Must choose the same way as OutputSet, since the block at this offset is read by the kernel
    // that goes with that set.
    return extent.workScale > 1 ? parameterLayout.upsample : parameterLayout.output;
}

// Reads back what this slot measured the last time round, then clears it for the new frame. An
// early return leaves timingActive false, so Dispatch writes no timestamps and EndTiming does
// nothing.
void DiffuseGiPass::Impl::BeginTiming(VkCommandBuffer commandBuffer) {
    timingActive = false;
    if (!timing || device == VK_NULL_HANDLE || !(limits.timestampPeriod > 0.0f)) {
        return;
    }
    PassTimingSlot& slot = timingSlots[timingSlot];
    if (slot.pool.Get() == VK_NULL_HANDLE) {
        VkQueryPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
        info.queryType = VK_QUERY_TYPE_TIMESTAMP;
        info.queryCount = kPassTimingQueries;
        VkQueryPool raw = VK_NULL_HANDLE;
        if (vkCreateQueryPool(device, &info, nullptr, &raw) != VK_SUCCESS) {
            return;  // no timing this frame
        }
        slot.pool = PassHandle<VkQueryPool>(raw, retire);
    }
    if (slot.pending && slot.queries >= 2) {
        std::array<std::uint64_t, kPassTimingQueries> ticks{};
        // No wait flag is passed: if the GPU has not finished, the call gives VK_NOT_READY, the
        // sample is dropped and the older timings stay.
        const VkResult result =
            vkGetQueryPoolResults(device, slot.pool.Get(), 0, slot.queries, slot.queries * sizeof(std::uint64_t),
                                  ticks.data(), sizeof(std::uint64_t), VK_QUERY_RESULT_64_BIT);
        if (result == VK_SUCCESS) {
            // The period is in nanoseconds per tick, so this gives milliseconds: with a period of
            // 10, 50000 ticks are 0.5 ms.
            const double factor = static_cast<double>(limits.timestampPeriod) * 1.0e-6;
            PassKernelTimings measured;
            for (std::uint32_t i = 1; i < slot.queries; ++i) {
                // The gap also holds the barriers before the dispatch, and the parameter upload
                // for the first one. A kernel that ran several times adds up.
                measured.kernelMs[static_cast<std::size_t>(slot.kernels[i])] +=
                    static_cast<double>(ticks[i] - ticks[i - 1]) * factor;
            }
            measured.totalMs = static_cast<double>(ticks[slot.queries - 1] - ticks[0]) * factor;
            measured.frames = timings.frames + 1;
            measured.valid = true;
            timings = measured;
        }
    }
    slot.pending = false;
    vkCmdResetQueryPool(commandBuffer, slot.pool.Get(), 0, kPassTimingQueries);
    vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, slot.pool.Get(), 0);
    nextQuery = 1;
    timingActive = true;
}

void DiffuseGiPass::Impl::EndTiming() {
    if (!timingActive) {
        return;
    }
    PassTimingSlot& slot = timingSlots[timingSlot];
    slot.queries = nextQuery;
    slot.pending = true;
    // The next recording takes the next slot. With four slots, what timed frame 0 wrote is read at
    // the start of timed frame 4, which gives the GPU time to finish.
    timingSlot = (timingSlot + 1) % kPassTimingSlots;
    timingActive = false;
}

// Checks and planning come before the first command, so a refused frame leaves the command buffer
// and the output states alone. After that come the upload, the scheduled dispatches and the
// bookkeeping for the next frame.
bool DiffuseGiPass::Execute(VkCommandBuffer commandBuffer, const PassFrame& frame, PassImageState& illuminationState,
                            PassImageState& accessibilityState, const PassOutputAccess& access,
                            PassBarrierRecord& record) {
    Impl& s = *impl_;
    record = {};
    if (const char* message = s.RecordingCheck(commandBuffer); *message != '\0') {
        return s.Fail(message, true);
    }
    PassFramePlan plan;
    if (const char* message = PlanPassFrame(s.extent, s.settings, s.inputs, s.parameterLayout, s.history, frame, plan,
                                            s.HasAccessibility());
        *message != '\0') {
        return s.Fail(message, true);
    }
    s.BeginTiming(commandBuffer);
    s.UploadBarrierBefore(commandBuffer, record);
    const VkBuffer parameters = s.buffers[static_cast<std::size_t>(PassResourceId::Parameters)].buffer.Get();
    // The bytes are copied into the command buffer while recording, so the plan can be moved away
    // later. Vulkan limits such an update to 65536 bytes and to a size that is a multiple of 4.
    vkCmdUpdateBuffer(commandBuffer, parameters, 0, plan.parameterBytes.size(), plan.parameterBytes.data());
    s.UploadBarrierAfter(commandBuffer, record);

    const std::vector<PassDispatch> schedule = PassFrameSchedule(s.extent, s.parameterLayout, plan);
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const PassDispatch& d = schedule[i];
        // The first dispatch is covered by the upload barriers; a later one may read what an
        // earlier one wrote.
        if (i > 0) {
            s.MemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                            VK_ACCESS_SHADER_WRITE_BIT, kShaderReadWrite, record);
        }
        VkDescriptorSet set = s.gatherSet;
        switch (d.kernel) {
            case PassKernel::Pack:
                set = s.packSet;
                break;
            case PassKernel::Temporal:
                set = s.temporalSets[s.historyIndex];
                break;
            case PassKernel::Filter:
                // Step 0 filters the accumulated result into ping, then odd steps go from ping to
                // pong and even ones from pong to ping: steps 0 to 4 use sets 0, 1, 2, 1, 2.
                set = s.filterSets[d.blockIndex == 0 ? 0 : (d.blockIndex % 2 == 1 ? 1 : 2)];
                break;
            case PassKernel::Output:
            case PassKernel::Upsample:
                s.OutputStep(commandBuffer, d.kernel, s.OutputSet(d.source), d.offset, illuminationState,
                             accessibilityState, access, record);
                continue;
            default:
                break;
        }
        s.Dispatch(commandBuffer, d.kernel, set, d.dynamic ? &d.offset : nullptr, d.groupsX, d.groupsY, record);
    }
    s.EndTiming();

    // Done after recording, so the temporal set above still used the old index. The flip makes the
    // next frame use the two history buffers the other way round.
    s.history.Commit(plan.state);
    s.historyIndex ^= 1u;
    s.hasFrame = true;
    ++s.stats.frames;
    s.stats.lastReasons = plan.reasons;
    if (plan.reasons != 0) {
        ++s.stats.resetFrames;
        // One frame can have several reasons: a mask of 5 raises counters 0 and 2, but resetFrames
        // only once.
        for (std::uint32_t bit = 0; bit < s.stats.resetReasons.size(); ++bit) {
            if ((plan.reasons & (1u << bit)) != 0) {
                ++s.stats.resetReasons[bit];
            }
        }
    }
    s.lastFrame = std::move(plan);
    return true;
}

// Repeats the output step from the buffers and parameters the last Execute left, so nothing is
// uploaded. It is not timed, since it does not call BeginTiming.
bool DiffuseGiPass::RepublishOutputs(VkCommandBuffer commandBuffer, PassImageState& illuminationState,
                                     PassImageState& accessibilityState, const PassOutputAccess& access,
                                     PassBarrierRecord& record) {
    Impl& s = *impl_;
    record = {};
    const char* message = s.RecordingCheck(commandBuffer);
    if (s.configured && s.KernelsReady() && !s.hasFrame) {
        message = "no frame to republish";  // named before the command buffer
    }
    if (*message != '\0') {
        return s.Fail(message, true);
    }
    s.MemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                    VK_ACCESS_SHADER_WRITE_BIT, kShaderReadWrite, record);
    s.OutputStep(commandBuffer, s.extent.workScale > 1 ? PassKernel::Upsample : PassKernel::Output,
                 s.OutputSet(PassFinalColourSource(s.lastFrame.filterLevels)), s.OutputOffset(), illuminationState,
                 accessibilityState, access, record);
    ++s.stats.republishes;
    return true;
}

// Uploads a separate block at outputClear, leaving the other parameters as they were, and runs the
// output kernel with it.
bool DiffuseGiPass::ClearOutputs(VkCommandBuffer commandBuffer, PassImageState& illuminationState,
                                 PassImageState& accessibilityState, const PassOutputAccess& access,
                                 PassBarrierRecord& record) {
    Impl& s = *impl_;
    record = {};
    if (const char* message = s.RecordingCheck(commandBuffer); *message != '\0') {
        return s.Fail(message, true);
    }
    const OutputShaderParams block = MakeOutputShaderParams(s.extent, 1, s.HasAccessibility());
    s.UploadBarrierBefore(commandBuffer, record);
    const VkBuffer parameters = s.buffers[static_cast<std::size_t>(PassResourceId::Parameters)].buffer.Get();
    vkCmdUpdateBuffer(commandBuffer, parameters, s.parameterLayout.outputClear, sizeof(block), &block);
    s.UploadBarrierAfter(commandBuffer, record);
    // The output kernel also at a work scale: a neutral value needs no upsampling.
    s.OutputStep(commandBuffer, PassKernel::Output, s.variants[s.variant].output[0], s.parameterLayout.outputClear,
                 illuminationState, accessibilityState, access, record);
    // The history no longer follows on from what the outputs show, and RepublishOutputs is refused
    // until the next Execute.
    s.history.Invalidate();
    s.hasFrame = false;
    ++s.stats.clears;
    return true;
}

}  // namespace Frelk::Renderer::DiffuseGi
