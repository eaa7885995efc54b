#pragma once
// The voxel-traced global-illumination pass over the Brixelizer scene. This build has no backend for it:
// Initialize reads the developer dump variables (BrixelizerGiDump.h) and fails with "Brixelizer GI is not
// built into this renderer", Configure refuses with "Brixelizer GI inputs are unavailable", and Execute
// and ClearOutput record nothing. Shutdown and the destructor return the pass to its constructed state
// ("Brixelizer GI is not initialized"). Nothing here creates a GPU object.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalViewState.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/BrixelizerGiDump.h"
#include "frelk/wexor/passes/EffectPassInputImage.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

class BrixelizerScene;
class NriInteropContext;
class NriStorageClearBinding;

struct BrixelizerGiInputs {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<EffectPassInputImage, 5> images{};
};

struct BrixelizerGiStats {
    std::uint64_t historyResets = 0;
    std::uint64_t instances = 0;
};

class BrixelizerGiPass {
public:
    static constexpr const char* kNotInitializedReason = "Brixelizer GI is not initialized";
    static constexpr const char* kNotBuiltReason = "Brixelizer GI is not built into this renderer";
    static constexpr const char* kInputsReason = "Brixelizer GI inputs are unavailable";

    BrixelizerGiPass();
    ~BrixelizerGiPass();
    BrixelizerGiPass(const BrixelizerGiPass&) = delete;
    BrixelizerGiPass& operator=(const BrixelizerGiPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context,
                    BrixelizerScene& scene);
    bool Configure(std::uint64_t frameSerial, const BrixelizerGiInputs& inputs, GlobalIlluminationResolution resolution,
                   bool flag, const std::array<float, 4>& sourceWeights);
    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                 const TemporalViewState& temporal, const PicaPerspectiveCameraState& camera,
                 PicaSurfaceCoordinates coordinates, const NriEffectGraphTransientImageBinding& output,
                 const NriEffectGraphTransientImageBinding* secondOutput, const std::array<float, 3>& values,
                 const EffectPassBarrierPlan& barriers);
    bool ClearOutput(std::uint32_t frameSlot, const NriEffectGraphTransientImageBinding& output,
                     const NriEffectGraphTransientImageBinding* secondOutput, const EffectPassBarrierPlan& barriers);
    void InvalidateScreenResources();
    // Drops the per-size instances after the recorded GPU work finished and counts one reset; nothing
    // without instances. A failed wait throws std::runtime_error("Brixelizer GI reset wait failed").
    void ResetHistory();
    void Shutdown();
    // Writes a captured developer dump once the frame serial reached the captured frame + 4 (or with
    // force), then drops the dump state. Nothing without a capture, which this build never takes.
    void FinishDump(std::uint64_t frameSerial, bool force);

    bool Available() const { return state_->available; }
    const BrixelizerGiStats& Stats() const { return state_->stats; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return state_->lastBarriers; }
    const std::string& UnavailableReason() const { return state_->reason; }
    // The dump state Initialize made from the environment, for diagnostics.
    const std::optional<BrixelizerGiDumpState>& DumpState() const { return state_->dump; }

private:
    // One set of screen-size resources, selected by Configure when everything matches.
    struct Instance {
        BrixelizerGiInputs inputs;
        GlobalIlluminationResolution resolution = GlobalIlluminationResolution::Half;
        bool flag = false;
        std::array<float, 4> sourceWeights{};
        std::uint64_t frameSerial = 0;
    };
    struct State {
        VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
        VkDevice device = VK_NULL_HANDLE;
        NriInteropContext* context = nullptr;
        BrixelizerScene* scene = nullptr;
        bool available = false;
        std::string reason = kNotInitializedReason;
        EffectPassBarrierExecution lastBarriers;
        std::vector<Instance> instances;
        std::optional<std::size_t> selected;
        BrixelizerGiStats stats;
        std::optional<BrixelizerGiDumpState> dump;
    };

    std::unique_ptr<State> state_;
    std::unique_ptr<NriStorageClearBinding> storageClear_;
};

}  // namespace Frelk::Wexor
