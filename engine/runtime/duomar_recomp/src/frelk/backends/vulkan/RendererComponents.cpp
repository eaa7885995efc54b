// The smallest forms of the components the Vulkan backend owns for other renderer layers.

#include "frelk/backends/vulkan/RendererComponents.h"

#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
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

// Keeps the context's own reason when it is unavailable, and the fixed text when the context works
// but the component cannot.
bool PendingNriComponent::Refuse(const NriInteropContext& context) {
    return Refuse(context.Available() ? std::string(kNotBuiltYet) : context.UnavailableReason());
}

// The result is false in every case, so an initializer can record the reason and fail in one
// statement.
bool PendingNriComponent::Refuse(std::string reason) {
    reason_ = std::move(reason);
    return false;
}

bool ScriptedEffectPass::Initialize(VkPhysicalDevice, VkDevice, NriInteropContext& context) {
    // A script decides the result by itself; the context is consulted only without one.
    if (script_.Scripted()) {
        return Available();
    }
    return Refuse(context);
}

void ScriptedEffectPass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    script_.Set(std::move(script));
    SetAvailable(script_.ScriptAvailable());
    if (script_.Scripted() && !script_.Script()->reason.empty()) {
        // Refuse just stores the text here, so availability stays as the script set it. An empty
        // reason is not passed on.
        Refuse(script_.Script()->reason);
    }
}

}  // namespace Frelk::Wexor
