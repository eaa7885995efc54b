#pragma once
// What one call of the display effect graph carries from its setup to its last phase: the arguments, the
// setup's findings, the plan with its barrier plans, the resource table and the execution ledger. Lives for
// the call only; private to the graph's source files.
#include <array>
#include <optional>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

namespace Frelk {

struct NativePicaDisplayGraphCall {
    NativePicaDisplayGraphCall(const RendererDuomar::PicaDisplayTransferView& transfer,
                               GfxRenderingAPIVulkan::NativePicaDisplayImage& displayImage,
                               NativePicaRenderTarget* target, GpuTextureCopySourceImport* copyImport, bool preUi)
        : view(transfer), image(displayImage), copyTarget(target), import(copyImport), preUiComposition(preUi) {}

    const RendererDuomar::PicaDisplayTransferView& view;
    GfxRenderingAPIVulkan::NativePicaDisplayImage& image;
    NativePicaRenderTarget* copyTarget = nullptr;  // the target of a copy composition
    GpuTextureCopySourceImport* import = nullptr;
    bool preUiComposition = false;

    NativePicaRenderTarget* sourceTarget = nullptr;  // may be null
    NativePicaRenderTarget* preparedTarget = nullptr;
    const GfxRenderingAPIVulkan::NativePicaDisplayImage* sceneBeforeUi = nullptr;
    VkDescriptorSet scanoutSet = VK_NULL_HANDLE;
    bool secondaryScreen = false;
    bool sceneComposed = false;
    bool scanoutAlreadyPresented = false;  // when the call began

    Wexor::DisplayEffectPlan plan;
    std::array<Wexor::EffectPassBarrierPlan, Wexor::kDisplayEffectPassCount> barrierPlans{};
    std::optional<Wexor::DisplayEffectExecutionLedger> ledger;
    Wexor::DisplayEffectResourceTable table;

    const Wexor::EffectPassBarrierPlan& BarrierPlan(Wexor::DisplayEffectPass pass) const {
        return barrierPlans[static_cast<std::size_t>(pass)];
    }
    // Records an outcome of a planned pass; an unplanned pass is skipped, a refused record is fatal.
    void Record(Wexor::DisplayEffectPass pass, Wexor::DisplayEffectExecutionOutcome outcome);
};

}  // namespace Frelk
