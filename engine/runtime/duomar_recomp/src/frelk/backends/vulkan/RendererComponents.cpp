// The smallest forms of the components the Vulkan backend owns for other renderer layers.

#include "frelk/backends/vulkan/RendererComponents.h"

#include "frelk/backends/vulkan/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {
namespace {

constexpr const char* kNotBuiltYet = "not part of this build yet";

}  // namespace

bool PendingNriComponent::Refuse(const NriInteropContext& context) {
    return Refuse(context.Available() ? std::string(kNotBuiltYet) : context.UnavailableReason());
}

bool PendingNriComponent::Refuse(std::string reason) {
    reason_ = std::move(reason);
    return false;
}

bool ScriptedEffectPass::Initialize(VkPhysicalDevice, VkDevice, NriInteropContext& context) {
    if (script_.Scripted()) {
        return Available();
    }
    return Refuse(context);
}

void ScriptedEffectPass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    script_.Set(std::move(script));
    SetAvailable(script_.ScriptAvailable());
    if (script_.Scripted() && !script_.Script()->reason.empty()) {
        Refuse(script_.Script()->reason);
    }
}

bool PendingScenePass::Initialize(VkPhysicalDevice, VkDevice, const void*, VkRenderPass, VkRenderPass,
                                  VkSampleCountFlagBits, bool, VkFormat, VkPipelineCache) {
    return Refuse(kNotBuiltYet);
}

bool InteractiveGrassPass::Prepare(VkCommandBuffer commandBuffer, std::uint32_t width, std::uint32_t height,
                                   const PicaPerspectiveCameraState& camera, const InteractiveGrassSettings& settings,
                                   const ToonSurfaceParameters& toon,
                                   RendererDuomar::PicaResolvedDrawStreamView drawStream, std::uint64_t frameSerial,
                                   std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint32_t frameSlot,
                                   const EffectGeometryProviderPlan& plan,
                                   const NriDirectionalShadowHistorySnapshot& shadows,
                                   const std::array<float, 2>& jitter, bool jitterEnabled, bool temporalHistoryWanted,
                                   WexorVulkanGpuProfiler* profiler) {
    prepared_ = false;
    if (!prepareHook_) {
        return false;  // no pipelines: UnavailableReason keeps why
    }
    const InteractiveGrassPrepareRequest request{
        commandBuffer, width,        height,    &camera, &settings, &toon,  &drawStream,   frameSerial,
        namespaceId,   colorAddress, frameSlot, &plan,   &shadows,  jitter, jitterEnabled, temporalHistoryWanted,
        profiler};
    prepared_ = prepareHook_(request);
    return prepared_;
}

bool InteractiveGrassPass::DrawPrepared(VkCommandBuffer commandBuffer, std::uint32_t width, std::uint32_t height,
                                        const EffectGeometryProviderPlan&,
                                        const RendererDuomar::PicaAttachmentRequirements&) {
    InteractiveGrassDrawResult result;
    if (prepared_ && drawHook_) {
        result = drawHook_(commandBuffer, width, height);
    }
    prepared_ = false;  // a preparation is drawn once
    lastBlades_ = result.drawn ? result.blades : 0;
    lastMotionBlades_ = result.drawn ? result.motionBlades : 0;
    return result.drawn;
}

}  // namespace Frelk::Wexor
