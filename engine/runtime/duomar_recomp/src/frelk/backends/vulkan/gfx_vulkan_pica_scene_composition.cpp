// The end of the display effect graph for a copy import: what the copy samples. In composition mode 2 the
// target's own colour already is the composed scene and is handed over as it stands, in its
// colour-attachment state.
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"

namespace Frelk {

namespace {

using Wexor::DisplayEffectPass;
using Wexor::EffectResourceBindingKind;
using Wexor::SceneColorEncoding;

constexpr std::uint32_t kOwnColourMode = 2;

bool ColourEncoded(const Wexor::EffectResourceBinding* binding) {
    return binding != nullptr && binding->kind == EffectResourceBindingKind::Image &&
           (binding->encoding == SceneColorEncoding{1} || binding->encoding == SceneColorEncoding{2});
}

}  // namespace

void GfxRenderingAPIVulkan::ComposeNativePicaSceneImport(const Wexor::DisplayEffectPlan& plan,
                                                         Wexor::DisplayEffectExecutionLedger& ledger,
                                                         const Wexor::DisplayEffectResourceTable& table,
                                                         const NativePicaRenderTarget* target,
                                                         const NativePicaDisplayImage& record,
                                                         GpuTextureCopySourceImport& import) {
    if (!plan.Enabled(DisplayEffectPass::SceneComposition) || target == nullptr) {
        throw std::runtime_error("native scene boundary has no declared composition pass");
    }
    const Wexor::DisplayEffectReadResolution reads =
        table.ResolveReads(plan.Bindings(DisplayEffectPass::SceneComposition));
    if (!reads.Complete()) {
        throw std::runtime_error("display effect pass has unresolved declared reads: SceneComposition");
    }
    if (!ColourEncoded(table.Find(plan.FirstColorRead(DisplayEffectPass::SceneComposition)))) {
        throw std::runtime_error("native scene boundary composition source is incomplete");
    }
    if (target->width == 0 || target->height == 0) {
        throw std::runtime_error("native scene boundary source has no internal extent");
    }
    if (plan.sceneCompositionMode != kOwnColourMode) {
        // The canvas composition runs the scanout pass offscreen; without it no canvas mode composes.
        throw std::runtime_error("native scene composition pass is unavailable");
    }
    if (!ledger.Record(DisplayEffectPass::SceneComposition, Wexor::DisplayEffectExecutionOutcome::NotRun)) {
        throw std::runtime_error("display effect execution ledger rejected SceneComposition");
    }
    import.image = target->color.image;
    import.format = VK_FORMAT_R8G8B8A8_UNORM;
    import.width = target->width;
    import.height = target->height;
    import.sourceShaderRead = false;  // not composed: the target's colour stays a colour attachment
    import.encoding = 2;
    import.sceneEffects = record.sceneFullyResolved;
}

}  // namespace Frelk
