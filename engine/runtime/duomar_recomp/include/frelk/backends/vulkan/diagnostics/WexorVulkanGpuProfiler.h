#pragma once
// Measures the GPU time of a frame's stages with timestamp queries written into the frame slot's own
// command buffer, and keeps two developer traces:
//   - the named timeline (KESTROWE_GPU_TIMELINE=1): every mark writes a timestamp; the intervals between
//     consecutive marks are summed per name and printed to standard error every 300 frames;
//   - the frame-gap trace (KESTROWE_GPU_GAP_TRACE=1): GPU busy and idle time printed every 60 frames.
// Profiling is on when the caller asks for it, or either trace or the grass stage profile is switched on
// (only the single character 1 switches). Off, every operation but Initialize and Shutdown does nothing.
//
// A slot's queries are read at its next BeginFrame, two frames after they were recorded, without
// waiting: a result the GPU has not produced yet is missing, never a stall. Each scope is measured at
// most once a frame (from its first opening to its first closing); its timeline marks are written every
// time. A slot of 2 or more, or a null command buffer, records nothing. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/diagnostics/GpuProfileFramePlan.h"
#include "frelk/backends/vulkan/diagnostics/GpuProfileScope.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuTimings.h"

namespace Frelk {

class WexorVulkanGpuProfiler {
public:
    static constexpr std::uint32_t kSlots = 2;
    static constexpr std::uint32_t kScopeQueries = kSlots * Wexor::kGpuProfileQueriesPerSlot;  // 76
    static constexpr std::uint32_t kMarksPerSlot = 1024;
    static constexpr std::uint32_t kTimelineQueries = kSlots * kMarksPerSlot;  // 2048
    static constexpr std::uint32_t kTimelineReportFrames = 300;
    static constexpr std::uint32_t kGapTraceFrames = 60;

    // A point on the frame's timeline. The name must stay valid until the slot's results are read (two
    // frames later). An ordinary mark names the work that starts at it, a completed one the work that
    // ended at it.
    struct TimelineMark {
        const char* name = nullptr;
        bool completed = false;
    };
    struct TimelineTotal {
        double milliseconds = 0.0;
        std::uint64_t intervals = 0;
    };

    WexorVulkanGpuProfiler() = default;
    ~WexorVulkanGpuProfiler() { Shutdown(); }
    WexorVulkanGpuProfiler(const WexorVulkanGpuProfiler&) = delete;
    WexorVulkanGpuProfiler& operator=(const WexorVulkanGpuProfiler&) = delete;

    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t queueFamilyIndex, bool enabled);
    void Shutdown();

    // Reads the slot's previous frame (the frame recorded two frames ago), resets the slot's queries and
    // opens Frame. No value when the profiler is off or nothing of that frame could be read.
    std::optional<WexorVulkanGpuTimings> BeginFrame(std::uint32_t slot, std::uint64_t frameNumber,
                                                    VkCommandBuffer commandBuffer);
    // Closes every scope still open (1 to 18 in order), then Frame.
    void EndFrame(std::uint32_t slot, VkCommandBuffer commandBuffer);
    void BeginScope(std::uint32_t slot, Wexor::GpuProfileScope scope, VkCommandBuffer commandBuffer);
    void EndScope(std::uint32_t slot, Wexor::GpuProfileScope scope, VkCommandBuffer commandBuffer);

    void Mark(std::uint32_t slot, const char* name, VkCommandBuffer commandBuffer);
    void MarkCompleted(std::uint32_t slot, const char* name, VkCommandBuffer commandBuffer);
    // For a name built at run time: a copy is kept for the profiler's lifetime.
    void MarkNamed(std::uint32_t slot, const std::string& name, VkCommandBuffer commandBuffer);
    void WriteMark(std::uint32_t slot, TimelineMark mark, VkCommandBuffer commandBuffer);

    // The scope's query in the scope pool: 38 x slot + 2s (+1 for the end). The slot must be 0 or 1.
    static std::uint32_t Query(std::uint32_t slot, Wexor::GpuProfileScope scope, bool end);
    // The scope's duration from its two timestamps, read without waiting; none when either is not
    // available or the end lies before the begin.
    std::optional<double> ReadMilliseconds(std::uint32_t slot, Wexor::GpuProfileScope scope) const;

    bool Enabled() const { return scopePool_ != VK_NULL_HANDLE; }
    bool TimelineEnabled() const { return timelinePool_ != VK_NULL_HANDLE; }
    // The timeline's sums since the last report, by name.
    const std::map<std::string, TimelineTotal>& TimelineTotals() const { return timelineTotals_; }

private:
    struct Slot {
        Wexor::GpuProfileFramePlan plan;
        bool resultsPending = false;
        std::vector<TimelineMark> marks;
    };

    void ReadTimeline(std::uint32_t slot);
    void ReportTimeline();
    void TraceFrameGap(std::uint32_t slot);
    bool ReadTimestamps(VkQueryPool pool, std::uint32_t first, std::uint32_t count, std::uint64_t* values) const;
    double Milliseconds(std::uint64_t ticks) const;
    bool Recording(std::uint32_t slot, VkCommandBuffer commandBuffer) const {
        return commandBuffer != VK_NULL_HANDLE && slot < kSlots && scopePool_ != VK_NULL_HANDLE;
    }

    VkDevice device_ = VK_NULL_HANDLE;
    VkQueryPool scopePool_ = VK_NULL_HANDLE;
    double timestampPeriod_ = 0.0;  // nanoseconds per tick
    std::array<Slot, kSlots> slots_;
    bool gapTrace_ = false;
    // The frame-gap statistics since the last line.
    std::uint64_t lastFrameEnd_ = 0;  // 0: no frame measured yet
    double busyMilliseconds_ = 0.0;
    double idleMilliseconds_ = 0.0;
    std::uint32_t gapFrames_ = 0;
    double maxBusyMilliseconds_ = 0.0;
    std::uint32_t overBudgetFrames_ = 0;
    VkQueryPool timelinePool_ = VK_NULL_HANDLE;
    std::map<std::string, TimelineTotal> timelineTotals_;
    // The names MarkNamed was given; marks point into this set.
    std::set<std::string> internedNames_;
    std::uint32_t timelineFrames_ = 0;
    std::uint32_t overflowFrames_ = 0;
};

}  // namespace Frelk
