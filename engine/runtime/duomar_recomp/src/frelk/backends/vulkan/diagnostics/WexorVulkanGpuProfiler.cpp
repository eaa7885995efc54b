// Timestamp queries per frame slot, read two frames later without waiting.

#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"

namespace Frelk {
namespace {

using Wexor::GpuProfileScope;

// A switch is on only for the single character 1.
bool SwitchOn(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// A null handle stands for failure, which the callers treat as the feature being off.
VkQueryPool CreateTimestampPool(VkDevice device, std::uint32_t count) {
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = count;
    VkQueryPool pool = VK_NULL_HANDLE;
    if (vkCreateQueryPool(device, &info, nullptr, &pool) != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    return pool;
}

// 1000/60: a frame that takes longer misses a 60 Hz refresh.
constexpr double kFrameBudgetMilliseconds = 1000.0 / 60.0;

}  // namespace

// Turns profiling on if the caller or one of the diagnostic switches asks for it. Each early
// return leaves the scope pool null from the Shutdown above it, so a device without usable
// timestamps simply yields no timings.
void WexorVulkanGpuProfiler::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                        std::uint32_t queueFamilyIndex, bool enabled) {
    Shutdown();
    const bool timeline = SwitchOn("KESTROWE_GPU_TIMELINE");
    const bool gapTrace = SwitchOn("KESTROWE_GPU_GAP_TRACE");
    if (!(enabled || timeline || gapTrace || Wexor::GrassStageProfileEnabled()) || physicalDevice == VK_NULL_HANDLE ||
        device == VK_NULL_HANDLE) {
        return;
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    // The second call may report fewer families than the first, so the list is cut to what was
    // really filled before the index is checked against it.
    families.resize(familyCount);
    // Zero valid bits means the queue family cannot write timestamps. The negated comparison also
    // refuses a period that is NaN, which a plain <= 0 test would let through.
    if (queueFamilyIndex >= families.size() || families[queueFamilyIndex].timestampValidBits == 0 ||
        !(properties.limits.timestampPeriod > 0.0f)) {
        return;
    }
    scopePool_ = CreateTimestampPool(device, kScopeQueries);
    if (scopePool_ == VK_NULL_HANDLE) {
        return;
    }
    // Stored once the scope pool exists, because Shutdown takes a non-null device as the sign that
    // there are pools to destroy.
    device_ = device;
    timestampPeriod_ = static_cast<double>(properties.limits.timestampPeriod);
    gapTrace_ = gapTrace;
    // If this second pool cannot be made, the handle stays null and the marks are skipped while
    // the scope timings go on working.
    if (timeline) {
        timelinePool_ = CreateTimestampPool(device, kTimelineQueries);
    }
}

// Returns every counter and handle to its starting value, so it can run before the first
// Initialize and twice in a row: with a null device the pools are left alone.
void WexorVulkanGpuProfiler::Shutdown() {
    if (device_ != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device_, scopePool_);
        VulkanReleaseQueue::DestroyNow(device_, timelinePool_);
    }
    device_ = VK_NULL_HANDLE;
    scopePool_ = VK_NULL_HANDLE;
    timelinePool_ = VK_NULL_HANDLE;
    timestampPeriod_ = 0.0;
    slots_ = {};
    gapTrace_ = false;
    // Timestamps of another device (or of this one before a restart) say nothing about the next frames.
    lastFrameEnd_ = 0;
    busyMilliseconds_ = 0.0;
    idleMilliseconds_ = 0.0;
    gapFrames_ = 0;
    maxBusyMilliseconds_ = 0.0;
    overBudgetFrames_ = 0;
    timelineTotals_.clear();
    timelineFrames_ = 0;
    overflowFrames_ = 0;
}

// Reads what this slot's previous use recorded, then resets its queries and opens the frame scope.
// The reading must come first, as the reset discards the old timestamps. The result is empty when
// nothing was pending or no scope could be read.
std::optional<WexorVulkanGpuTimings> WexorVulkanGpuProfiler::BeginFrame(std::uint32_t slot, std::uint64_t,
                                                                        VkCommandBuffer commandBuffer) {
    if (!Recording(slot, commandBuffer)) {
        return std::nullopt;
    }
    Slot& state = slots_[slot];
    std::optional<WexorVulkanGpuTimings> result;
    if (state.resultsPending) {
        WexorVulkanGpuTimings timings;
        bool any = false;
        for (std::uint32_t s = 0; s < Wexor::kGpuProfileScopeCount; ++s) {
            const auto scope = static_cast<GpuProfileScope>(s);
            // A scope that was not written in that frame has no timestamps behind its queries, so
            // its field stays empty instead of being read.
            if (!state.plan.Written(scope)) {
                continue;
            }
            if (const std::optional<double> milliseconds = ReadMilliseconds(slot, scope)) {
                timings.Field(scope) = *milliseconds;
                any = true;
            }
        }
        if (any) {
            result = timings;
        }
        // The gap trace needs both ends of the frame scope, so a frame without them is left out.
        if (gapTrace_ && state.plan.Written(GpuProfileScope::Frame)) {
            TraceFrameGap(slot);
        }
        if (timelinePool_ != VK_NULL_HANDLE) {
            ReadTimeline(slot);
        }
    }
    // The plan, the pending flag and the marks describe the queries about to be reset, so they are
    // cleared together with them. A stale plan would let the next read ask for queries nobody
    // wrote.
    state.plan.Reset();
    state.resultsPending = false;
    std::vector<TimelineMark>().swap(state.marks);
    // Vulkan requires a query to be reset before it is written again, and the reset to be recorded
    // outside a render pass. Just this slot's range is touched, as another slot's results may
    // still be waiting to be read.
    vkCmdResetQueryPool(commandBuffer, scopePool_, slot * Wexor::kGpuProfileQueriesPerSlot,
                        Wexor::kGpuProfileQueriesPerSlot);
    if (timelinePool_ != VK_NULL_HANDLE) {
        vkCmdResetQueryPool(commandBuffer, timelinePool_, slot * kMarksPerSlot, kMarksPerSlot);
    }
    // Must follow both resets, since it writes the first scope timestamp and the first timeline
    // mark of the frame.
    BeginScope(slot, GpuProfileScope::Frame, commandBuffer);
    return result;
}

void WexorVulkanGpuProfiler::EndFrame(std::uint32_t slot, VkCommandBuffer commandBuffer) {
    if (!Recording(slot, commandBuffer)) {
        return;
    }
    Slot& state = slots_[slot];
    // Scopes left open are closed here so that their end queries get written. The loop starts at 1
    // because the frame scope is closed last, after the scopes inside it.
    for (std::uint32_t s = 1; s < Wexor::kGpuProfileScopeCount; ++s) {
        const auto scope = static_cast<GpuProfileScope>(s);
        if (state.plan.Open(scope)) {
            EndScope(slot, scope, commandBuffer);
        }
    }
    EndScope(slot, GpuProfileScope::Frame, commandBuffer);
    // Without a complete frame scope the next BeginFrame on this slot skips the reading
    // altogether.
    state.resultsPending = state.plan.Written(GpuProfileScope::Frame);
}

// The timeline mark and the scope query are independent: the mark depends on the timeline pool,
// the query on the plan accepting the begin. The begin is stamped at the top of the pipe and the
// end at the bottom, so the span covers the scope's work through its completion.
void WexorVulkanGpuProfiler::BeginScope(std::uint32_t slot, GpuProfileScope scope, VkCommandBuffer commandBuffer) {
    if (static_cast<std::uint32_t>(scope) >= Wexor::kGpuProfileScopeCount) {
        return;
    }
    WriteMark(slot, {Wexor::GpuProfileScopeName(scope), false}, commandBuffer);
    if (Recording(slot, commandBuffer) && slots_[slot].plan.Begin(scope)) {
        vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, scopePool_, Query(slot, scope, false));
    }
}

void WexorVulkanGpuProfiler::EndScope(std::uint32_t slot, GpuProfileScope scope, VkCommandBuffer commandBuffer) {
    if (static_cast<std::uint32_t>(scope) >= Wexor::kGpuProfileScopeCount) {
        return;
    }
    // The mark carries the name for what follows the scope, so the time up to the next mark is not
    // charged to the scope that just ended.
    WriteMark(slot, {Wexor::GpuProfileScopeAfterName(scope), false}, commandBuffer);
    if (Recording(slot, commandBuffer) && slots_[slot].plan.End(scope)) {
        vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, scopePool_, Query(slot, scope, true));
    }
}

void WexorVulkanGpuProfiler::Mark(std::uint32_t slot, const char* name, VkCommandBuffer commandBuffer) {
    WriteMark(slot, {name, false}, commandBuffer);
}

void WexorVulkanGpuProfiler::MarkCompleted(std::uint32_t slot, const char* name, VkCommandBuffer commandBuffer) {
    WriteMark(slot, {name, true}, commandBuffer);
}

void WexorVulkanGpuProfiler::MarkNamed(std::uint32_t slot, const std::string& name, VkCommandBuffer commandBuffer) {
    if (timelinePool_ == VK_NULL_HANDLE) {
        return;
    }
    // A mark keeps a bare pointer until its slot is read in a later frame, so the text must
    // outlive the caller's string. The set holds one copy per distinct name, and Shutdown does not
    // empty it.
    const auto interned = internedNames_.insert(name).first;
    WriteMark(slot, {interned->c_str(), false}, commandBuffer);
}

void WexorVulkanGpuProfiler::WriteMark(std::uint32_t slot, TimelineMark mark, VkCommandBuffer commandBuffer) {
    if (mark.name == nullptr || commandBuffer == VK_NULL_HANDLE || slot >= kSlots || timelinePool_ == VK_NULL_HANDLE) {
        return;
    }
    std::vector<TimelineMark>& marks = slots_[slot].marks;
    // Marks beyond the slot's share are dropped, as the next query index would fall into the
    // following slot's range.
    if (marks.size() >= kMarksPerSlot) {
        return;
    }
    // The query index is the mark's position in the list, so the write and the push_back must stay
    // paired: ReadTimeline matches names to timestamps by that position.
    vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, timelinePool_,
                        slot * kMarksPerSlot + static_cast<std::uint32_t>(marks.size()));
    marks.push_back(mark);
}

std::uint32_t WexorVulkanGpuProfiler::Query(std::uint32_t slot, GpuProfileScope scope, bool end) {
    const auto [begin, finish] = Wexor::GpuProfileQueries(scope);
    return slot * Wexor::kGpuProfileQueriesPerSlot + (end ? finish : begin);
}

std::optional<double> WexorVulkanGpuProfiler::ReadMilliseconds(std::uint32_t slot, GpuProfileScope scope) const {
    if (slot >= kSlots || scopePool_ == VK_NULL_HANDLE ||
        static_cast<std::uint32_t>(scope) >= Wexor::kGpuProfileScopeCount) {
        return std::nullopt;
    }
    std::array<std::uint64_t, 2> stamps{};
    // Reads two queries starting at the begin, so a scope's end query must directly follow its
    // begin. An end earlier than its begin, as after a counter wrap, is dropped because the
    // unsigned difference would be enormous.
    if (!ReadTimestamps(scopePool_, Query(slot, scope, false), 2, stamps.data()) || stamps[1] < stamps[0]) {
        return std::nullopt;
    }
    return Milliseconds(stamps[1] - stamps[0]);
}

bool WexorVulkanGpuProfiler::ReadTimestamps(VkQueryPool pool, std::uint32_t first, std::uint32_t count,
                                            std::uint64_t* values) const {
    // 64-bit results alone: no wait and no availability words, so a result not yet written answers
    // VK_NOT_READY instead of stalling the render thread.
    return vkGetQueryPoolResults(device_, pool, first, count, count * sizeof(std::uint64_t), values,
                                 sizeof(std::uint64_t), VK_QUERY_RESULT_64_BIT) == VK_SUCCESS;
}

// The period is in nanoseconds per tick: 2,500,000 ticks at a period of 1.0 give 2.5 ms.
double WexorVulkanGpuProfiler::Milliseconds(std::uint64_t ticks) const {
    return timestampPeriod_ * static_cast<double>(ticks) / 1000000.0;
}

// Turns neighbouring marks into intervals and adds them to the running totals by name. Two marks
// are the least that make an interval.
void WexorVulkanGpuProfiler::ReadTimeline(std::uint32_t slot) {
    const std::vector<TimelineMark>& marks = slots_[slot].marks;
    const auto n = static_cast<std::uint32_t>(marks.size());
    if (n < 2) {
        return;
    }
    // A full list cannot tell whether later marks were dropped, so it counts as an overflow.
    if (n == kMarksPerSlot) {
        ++overflowFrames_;
    }
    std::vector<std::uint64_t> stamps(n);
    if (!ReadTimestamps(timelinePool_, slot * kMarksPerSlot, n, stamps.data())) {
        return;
    }
    for (std::uint32_t i = 1; i < n; ++i) {
        if (stamps[i] < stamps[i - 1]) {
            continue;
        }
        // An interval normally belongs to the mark that opens it, but a completed mark claims the
        // time before it. With A at 10, B at 30 and completed C at 60, A gets 20 ticks and C gets
        // 30.
        const char* name = marks[i].completed ? marks[i].name : marks[i - 1].name;
        TimelineTotal& total = timelineTotals_[name];
        total.milliseconds += timestampPeriod_ / 1000000.0 * static_cast<double>(stamps[i] - stamps[i - 1]);
        ++total.intervals;
    }
    if (++timelineFrames_ >= kTimelineReportFrames) {
        ReportTimeline();
    }
}

void WexorVulkanGpuProfiler::ReportTimeline() {
    if (timelineFrames_ == 0) {
        return;
    }
    const double frames = static_cast<double>(timelineFrames_);
    std::vector<std::pair<double, const std::string*>> averages;
    double total = 0.0;
    for (const auto& [name, sum] : timelineTotals_) {
        // Divided by the frames, not by the intervals, so a stage that runs every other frame
        // shows half its cost. The pointer into the map key stays valid because the totals are
        // cleared only after printing.
        averages.emplace_back(sum.milliseconds / frames, &name);
        total += sum.milliseconds / frames;
    }
    std::sort(averages.begin(), averages.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::fprintf(stderr, "[gpu-timeline] frames=%u total_ms=%.3f overflow_frames=%u\n", timelineFrames_, total,
                 overflowFrames_);
    for (const auto& [average, name] : averages) {
        std::fprintf(stderr, "[gpu-timeline] %8.3f ms  x%.1f  %s\n", average,
                     static_cast<double>(timelineTotals_[*name].intervals) / frames, name->c_str());
    }
    timelineTotals_.clear();
    timelineFrames_ = 0;
    overflowFrames_ = 0;
}

// Measures how long the GPU worked on a frame and how long it sat idle since the previous one, and
// prints the averages in batches.
void WexorVulkanGpuProfiler::TraceFrameGap(std::uint32_t slot) {
    std::array<std::uint64_t, 2> stamps{};
    if (!ReadTimestamps(scopePool_, Query(slot, GpuProfileScope::Frame, false), 2, stamps.data()) ||
        stamps[1] < stamps[0]) {
        return;
    }
    const auto [begin, end] = stamps;
    // The first frame has no predecessor and just sets the reference. With a previous end of 1000,
    // a begin of 1200 and an end of 1500, idle is 200 ticks and busy 300. Overlapping frames are
    // left out, since their unsigned gap would wrap.
    if (lastFrameEnd_ != 0 && lastFrameEnd_ <= begin) {
        const double busy = Milliseconds(end - begin);
        const double idle = Milliseconds(begin - lastFrameEnd_);
        busyMilliseconds_ += busy;
        idleMilliseconds_ += idle;
        maxBusyMilliseconds_ = std::max(maxBusyMilliseconds_, busy);
        overBudgetFrames_ += busy > kFrameBudgetMilliseconds ? 1 : 0;
        ++gapFrames_;
    }
    if (gapFrames_ >= kGapTraceFrames) {
        std::fprintf(stderr, "[gpu-gap] frames=60 busy_ms=%.3f idle_ms=%.3f max_busy_ms=%.3f over_16_7=%u\n",
                     busyMilliseconds_ / 60.0, idleMilliseconds_ / 60.0, maxBusyMilliseconds_, overBudgetFrames_);
        busyMilliseconds_ = 0.0;
        idleMilliseconds_ = 0.0;
        maxBusyMilliseconds_ = 0.0;
        overBudgetFrames_ = 0;
        gapFrames_ = 0;
    }
    // Moved on even when the frame was not counted, so the next gap is measured from its direct
    // predecessor.
    lastFrameEnd_ = end;
}

}  // namespace Frelk
