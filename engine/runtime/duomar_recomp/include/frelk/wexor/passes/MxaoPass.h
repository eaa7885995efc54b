#pragma once
// The host of the optional iMMERSE MXAO module: ambient occlusion into the graph's image 13 (R32F), computed
// and recorded entirely by one module instance through the services this pass lends it (format queries,
// shader compilation, owned images, wrapping and views, GPU waits, command buffers, barrier bookkeeping).
// The pass owns no pipeline objects of its own; without the module it stays unavailable with the loader's
// reason, and the frame goes on without the effect.
//   - Initialize and Configure never throw, and nothing thrown inside a service reaches the module: every
//     failure becomes a false (or null) answer and, for Initialize, UnavailableReason.
//   - Texts the module hands back (the create error, the status text) are read up to 255 bytes.
//   - The barrier plan and its entry are current only while the module's execute runs; the graph output's
//     transitions (kinds 2 and 3) fail outside it.
//   - While a test scripted the pass, every answer comes from the script instead.
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/ImmerseModuleAbi.h"
#include "frelk/wexor/passes/EffectPassScriptHolder.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct EffectsSettings;
struct NriEffectGraphTransientImageBinding;
struct PicaPerspectiveCameraState;
struct TemporalViewHistory;

inline constexpr const char* kMxaoNotInitialized = "iMMERSE MXAO is not initialized";
inline constexpr const char* kMxaoNotCreated = "iMMERSE MXAO could not be created";

class MxaoPass {
public:
    MxaoPass();
    ~MxaoPass();
    MxaoPass(const MxaoPass&) = delete;
    MxaoPass& operator=(const MxaoPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    // `guide` is the graph's image 25 when the pass reads it, else the renderer's default; `motion` null
    // when the pass reprojects no history.
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage depth, VkFormat depthFormat,
                   VkImage normals, VkFormat normalFormat, VkImage guide, const MxaoMotionInput* motion);
    // `temporal` is the frame's temporal view history, null without one.
    bool Execute(std::uint32_t frameSlot, std::uint64_t frameSerial, const PicaPerspectiveCameraState& camera,
                 bool flag, const EffectsSettings& settings, const EffectPassBarrierPlan& plan,
                 PicaSurfaceCoordinates coordinates, const TemporalViewHistory* temporal);
    void InvalidateScreenResources();
    // Destroys the instance; the module stays loaded.
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    bool OutputOwnedByNri() const;
    bool LastHistoryValid() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hooks: the script in force (none: the pass works as itself) and the calls it answered; a module
    // table the next Initialize uses in place of the loaded one (null: the loaded one); how many distinct
    // shader packs the compile service parsed.
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const { return script_.Calls(); }
    void SetModuleForTesting(const ImmerseModuleInterface* module) { moduleForTesting_ = module; }
    std::uint32_t ShaderPackParsesForTesting() const;

    struct State;

private:
    std::unique_ptr<State> state_;
    EffectPassScriptHolder script_;
    const ImmerseModuleInterface* moduleForTesting_ = nullptr;
    bool scriptedMotion_ = false;
    bool scriptedHistoryValid_ = false;
};

}  // namespace Frelk::Wexor
