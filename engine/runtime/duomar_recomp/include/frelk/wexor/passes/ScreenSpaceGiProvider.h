#pragma once
// The screen-space GI provider: what the display effect graph calls for the GlobalIllumination pass when the
// settings select screen-space GI. It owns the diffuse GI input adapter kernel, created once on a background
// task, and each frame would run the adapter and the diffuse GI pass into the graph's output image.
// Promises: Prepare never blocks (it starts the background creation of the GI kernels and the adapter kernel
// once and polls it); a failure or an exception of that creation becomes the provider's final reason, never
// an exception of the frame; ClearOutput clears the output image it is given whenever the image and the plan
// entry are usable (through the target's pass once ready, else to zero with a kernel of its own), so the
// frame can always continue without GI; every output transition is counted in LastBarrierExecution.
// Refuses: Execute answers false with a reason when anything it needs is missing. Shutdown waits for the background
// task; as for the other passes, the caller makes sure the GPU finished the recorded work before
// InvalidateScreenResources and Shutdown release what it used.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalViewState.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/gi/pass/DiffuseGiKernels.h"
#include "frelk/wexor/gi/plan/PassSettings.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/DiffuseGiAdapterKernel.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

class NriInteropContext;

// What the display graph hands Execute and ClearOutput for one frame of one render target.
struct ScreenSpaceGiFrame {
    std::uint64_t frameSerial = 0;
    std::uint32_t frameSlot = 0;               // selects the adapter descriptor set and the NRI command buffer
    std::array<std::uint64_t, 3> targetKey{};  // the render target's guest address and the two key words after it
    std::uint32_t width = 0;                   // the target's full-resolution extent (the GI output extent)
    std::uint32_t height = 0;
    DiffuseGiGuideViews guideViews;                      // the depth view from SampledDepthView first
    bool depthEncodingFlag = false;                      // the target uses W-buffer (linear) depth
    const PicaPerspectiveCameraState* camera = nullptr;  // required by Execute
    const TemporalViewState* temporalView = nullptr;     // required by Execute
    bool historyValid = false;                           // the temporal view has a previous frame to reproject to
    bool historyReset = false;                           // the temporal view's history was reset this frame
    PicaSurfaceCoordinates surfaceCoordinates{};
    std::array<float, 2> jitterUv{};  // the projection jitter in UV units
};

// The counters the display graph prints when they change.
struct ScreenSpaceGiStats {
    std::uint32_t instanceCount = 0;
    std::uint64_t bufferBytes = 0;
    std::uint64_t instancesCreated = 0;
    std::uint64_t instancesRetired = 0;
    std::uint64_t executions = 0;
    std::uint64_t republications = 0;
    std::uint64_t clears = 0;
    std::uint64_t resetFrames = 0;
    std::uint64_t reconfigurations = 0;
    std::uint64_t historyResets = 0;
    std::uint64_t historyUnavailable = 0;  // rejected current-to-previous transforms
    std::uint32_t lastReset = 0;           // the pass's last temporal reset mask
    double allocationMs = 0.0;

    friend bool operator==(const ScreenSpaceGiStats&, const ScreenSpaceGiStats&) = default;
};

// The work factor of a GI work scale: 4 for a quarter, else 2.
std::uint32_t ScreenSpaceGiWorkFactor(GlobalIlluminationResolution workScale);
// The diffuse GI pass's tuning for the user's screen-space GI settings.
Renderer::DiffuseGi::PassSettings ScreenSpaceGiPassSettings(const GlobalIlluminationSettings& settings);
// Estimated GPU bytes of GI for a target of this size: the pass's buffers and the full-resolution output.
std::uint64_t ScreenSpaceGiSurfaceBytes(std::uint32_t width, std::uint32_t height,
                                        const GlobalIlluminationSettings& settings);

class ScreenSpaceGiProvider {
public:
    static constexpr const char* kNotInitialized = "not initialized";
    static constexpr const char* kPipelinesNotCreated = "pipelines not created";
    static constexpr const char* kCreatingPipelines = "creating pipelines";
    static constexpr const char* kOutputUndeclared = "GlobalIllumination output or view undeclared";
    static constexpr const char* kAdapterInputsUnavailable = "adapter inputs unavailable";
    static constexpr const char* kPipelineCreationFailed = "pipeline creation failed: ";

    // Test hooks: while set, each answers its call in place of the provider (nothing is recorded); a hook
    // may set the reason.
    using PrepareHook = std::function<bool(std::string& reason)>;
    using RecordHook = std::function<bool(const ScreenSpaceGiFrame& frame,
                                          const NriEffectGraphTransientImageBinding& output, std::string& reason)>;

    ScreenSpaceGiProvider();
    ~ScreenSpaceGiProvider();
    ScreenSpaceGiProvider(const ScreenSpaceGiProvider&) = delete;
    ScreenSpaceGiProvider& operator=(const ScreenSpaceGiProvider&) = delete;

    // Whether the diffuse GI pass can run on the device; the reason says why not.
    static bool Supported(VkPhysicalDevice physicalDevice, std::string& reason);
    // Stores the devices and the context (frameSlots below 2 give one slot); builds nothing.
    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context,
                    std::uint32_t frameSlots);
    // Starts the background creation once, then polls it; true once GI can run.
    bool Prepare();
    // Drops every instance's temporal history; counted even with no instance.
    void ResetHistory();
    // Computes GI into `output` (resource 29) through the plan's entry for it.
    bool Execute(VkCommandBuffer commandBuffer, const ScreenSpaceGiFrame& frame,
                 const GlobalIlluminationSettings& settings, const NriEffectGraphTransientImageBinding& output,
                 const EffectPassBarrierPlan& plan);
    // Clears `output` to zero through the plan's entry for it.
    bool ClearOutput(VkCommandBuffer commandBuffer, const ScreenSpaceGiFrame& frame,
                     const GlobalIlluminationSettings& settings, const NriEffectGraphTransientImageBinding& output,
                     const EffectPassBarrierPlan& plan);
    // Registers a depth image with the context and answers its sampled view, or null.
    VkImageView SampledDepthView(VkImage image, VkFormat format, std::uint32_t width, std::uint32_t height);
    void InvalidateScreenResources();
    void Shutdown();

    // Whether the pipelines are ready (Prepare would answer true); the reason says why not, or why the last
    // Execute failed.
    bool Available() const;
    const std::string& UnavailableReason() const;
    const ScreenSpaceGiStats& Stats() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    // The adapter kernel once its background creation finished successfully, else null.
    const DiffuseGiAdapterKernel* AdapterKernel() const;

    void SetPrepareForTesting(PrepareHook hook);
    void SetExecuteForTesting(RecordHook hook);
    void SetClearOutputForTesting(RecordHook hook);
    // The developer switches' source (getenv unless set); read by Initialize.
    using EnvironmentLookup = std::function<const char*(const char* name)>;
    void SetEnvironmentForTesting(EnvironmentLookup lookup);
    // Creates the GI kernels on the worker in place of DiffuseGiKernels::Create (it may fail or throw).
    using KernelCreateHook = std::function<bool(Renderer::DiffuseGi::DiffuseGiKernels& kernels,
                                                const Renderer::DiffuseGi::PassDevice& device,
                                                const Renderer::DiffuseGi::PassKernelSpirv& spirv)>;
    void SetKernelCreateForTesting(KernelCreateHook hook);
    // The pass statistics of the instance for a target key, or null without one.
    const Renderer::DiffuseGi::PassStats* InstancePassStats(const std::array<std::uint64_t, 3>& key) const;
    // Descriptor sets of the instance for a target key (0 without one).
    std::uint32_t InstanceSetCount(const std::array<std::uint64_t, 3>& key) const;
    // Replaces the counters (until the next change the provider makes itself).
    void SetStatsForTesting(const ScreenSpaceGiStats& stats);

    struct Instance;
    struct DumpState;
    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace Frelk::Wexor
