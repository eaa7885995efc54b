#pragma once
// The diffuse GI pass on Vulkan: it owns the 27 GPU buffers of one configuration (the resource plan of
// plan/PassResourcePlan.h), the descriptor sets over them and the caller's output images, the temporal
// history and the optional GPU timing, and records one frame of the nine kernels into a caller's command
// buffer following the frame plan and schedule of plan/.
//
// Every call on one thread (the render thread). Every operation returns bool and keeps the reason of the
// last failure or state; the recording calls record nothing when they fail. Nothing escapes a call but the
// standard library's allocation failure. Objects the pass lets go of are handed to the release queue when
// one is set (they may still be in use by frames in flight), else destroyed at once.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "frelk/wexor/gi/pass/DiffuseGiKernels.h"
#include "frelk/wexor/gi/pass/PassVulkanRecords.h"
#include "frelk/wexor/gi/plan/PassExtent.h"
#include "frelk/wexor/gi/plan/PassFramePlan.h"
#include "frelk/wexor/gi/plan/PassParameterLayout.h"
#include "frelk/wexor/gi/plan/PassResourcePlan.h"
#include "frelk/wexor/gi/plan/PassSettings.h"

namespace Frelk {
class VulkanReleaseQueue;
}

namespace Frelk::Renderer::DiffuseGi {

// Whether a device can run the pass: "no Vulkan device", then the rules of PassDeviceReason over its limits
// and format features. The reason is cleared on true.
bool DiffuseGiPassSupported(VkPhysicalDevice physicalDevice, std::string& reason);

struct DiffuseGiBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
};

class DiffuseGiPass {
public:
    static constexpr std::uint32_t kBufferCount = kPassResourceCount;

    DiffuseGiPass();
    ~DiffuseGiPass();  // as Shutdown
    DiffuseGiPass(const DiffuseGiPass&) = delete;
    DiffuseGiPass& operator=(const DiffuseGiPass&) = delete;

    // Where released objects go; it must belong to the pass's device and outlive the pass. Null: at once.
    void SetReleaseQueue(VulkanReleaseQueue* queue);

    bool Initialize(const PassDevice& device, std::shared_ptr<const DiffuseGiKernels> kernels);
    bool Initialize(const PassDevice& device, CachedPassShaderCompiler& compiler);
    bool Initialize(const PassDevice& device, const PassKernelCompiler& compile);

    // Whether Configure with these would replace buffers or descriptor sets (the caller then waits for the GPU).
    bool ReplacesResources(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& layout,
                           const PassOutputs& outputs) const;
    bool Configure(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& layout,
                   const PassOutputs& outputs);

    bool Execute(VkCommandBuffer commandBuffer, const PassFrame& frame, PassImageState& illuminationState,
                 PassImageState& accessibilityState, const PassOutputAccess& access, PassBarrierRecord& record);
    // The output step of the last frame again.
    bool RepublishOutputs(VkCommandBuffer commandBuffer, PassImageState& illuminationState,
                          PassImageState& accessibilityState, const PassOutputAccess& access,
                          PassBarrierRecord& record);
    // A neutral output (J = 0, A = 1); drops the history.
    bool ClearOutputs(VkCommandBuffer commandBuffer, PassImageState& illuminationState,
                      PassImageState& accessibilityState, const PassOutputAccess& access, PassBarrierRecord& record);

    void ResetHistory();
    void InvalidateScreenResources();
    void Shutdown();
    void SetKernelTiming(bool on);

    bool Available() const;
    const std::string& UnavailableReason() const;
    // The resource's buffer and size; (null, 0) without one and for PassResourceId::None.
    DiffuseGiBuffer Buffer(PassResourceId id) const;
    // 0 when history A holds the latest history, 1 for history B (0 before any frame).
    std::uint32_t LatestHistory() const;

    const PassStats& Stats() const;
    const PassResourcePlan& Resources() const;
    const PassParameterLayout& ParameterLayout() const;
    const PassFramePlan& LastFrame() const;
    const std::shared_ptr<const DiffuseGiKernels>& Kernels() const;
    const PassKernelTimings& LastKernelTimings() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Renderer::DiffuseGi
