// The display effect graph over a display image: planning the frame's display effects, the scene-effect
// passes, anti-aliasing and upscaling, the UI overlay and the scanout onto the swapchain image, or, for a
// copy, the composition of a target's scene. Only the copy composition is part of this build yet: it plans
// the copy, binds the target's colour as the display source and hands over the composed scene. A
// presentation shows nothing new (the frame end keeps presenting what it has) and succeeds, so the display
// transfers that lead to it can be carried out and checked on their own.
#include <exception>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::ExecuteNativePicaDisplayGraph(const RendererDuomar::PicaDisplayTransferView&,
                                                          NativePicaDisplayImage& image, NativePicaRenderTarget* target,
                                                          GpuTextureCopySourceImport* import, std::string* error,
                                                          bool anchorGiven) {
    if (import == nullptr) {
        return true;
    }
    try {
        Wexor::DisplayEffectPlanInput input;
        input.importPresent = true;
        input.preUiCompositionFits = anchorGiven;
        input.sceneFullyResolved = image.sceneFullyResolved;
        input.compositionPurpose = static_cast<std::uint32_t>(compositionSchedule_.Purpose());
        const Wexor::DisplayEffectPlan plan = Wexor::BuildDisplayEffectPlan(input);
        Wexor::DisplayEffectExecutionLedger ledger(plan);
        Wexor::DisplayEffectResourceTable table;
        if (!table.BindImage(Wexor::EffectResource::DisplaySource, reinterpret_cast<std::uint64_t>(image.image.image),
                             reinterpret_cast<std::uint64_t>(image.image.view), VK_FORMAT_R8G8B8A8_UNORM,
                             image.extent.width, image.extent.height, frameState_.frameNumber,
                             Wexor::SceneColorEncoding{2})) {
            throw std::runtime_error("display effect resource binding is incomplete");
        }
        ComposeNativePicaSceneImport(plan, ledger, table, target, image, *import);
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

}  // namespace Frelk
