#pragma once
// What one call of the display effect graph carries from its setup to its last phase: the arguments, the
// setup's findings, the plan with its barrier plans, the resource table and the execution ledger. Lives for
// the call only; the display graph part and the backend's graph phases hand it to each other.
#include <array>
#include <optional>
#include <string>

#include "frelk/backends/vulkan/NativePicaFrameEffectCache.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/settings/lighting/GlobalIlluminationSources.h"

namespace Frelk::RendererDuomar {
class SlowStepTrace;
}

namespace Frelk {

struct GpuTextureCopySourceImport;

struct NativePicaDisplayGraphCall {
    NativePicaDisplayGraphCall(const RendererDuomar::PicaDisplayTransferView& transfer,
                               NativePicaDisplayImage& displayImage, NativePicaRenderTarget* target,
                               GpuTextureCopySourceImport* copyImport, bool preUi)
        : view(transfer), image(displayImage), copyTarget(target), import(copyImport), preUiComposition(preUi) {}

    const RendererDuomar::PicaDisplayTransferView& view;
    NativePicaDisplayImage& image;
    NativePicaRenderTarget* copyTarget = nullptr;  // the target of a copy composition
    GpuTextureCopySourceImport* import = nullptr;
    bool preUiComposition = false;
    NativePicaDisplayFrame frame;  // filled by the backend before the setup

    NativePicaRenderTarget* sourceTarget = nullptr;  // may be null
    NativePicaRenderTarget* preparedTarget = nullptr;
    const NativePicaDisplayImage* sceneBeforeUi = nullptr;
    VkDescriptorSet scanoutSet = VK_NULL_HANDLE;
    bool secondaryScreen = false;
    bool sceneComposed = false;
    bool scanoutAlreadyPresented = false;   // the PICA path had scanned out since the last reset when the call began
    bool earlierAntiAliasingFits = true;    // a pre-UI copy: anti-aliasing earlier in the frame was for this target
    bool everyWrittenGuidePresent = false;  // the prepared target has every guide the Guides pass writes
    bool targetColourMoved = false;         // the copy composition moved the target colour to shader read
    std::uint64_t sampledGuides = 0;        // bit per EffectResource: guide images moved to shader read

    // What a scene pass left in this call: its output available, run in this call, a result from earlier
    // in the frame taken, a run attempted. The scene passes fill it; until they run, every entry stays false.
    struct PassResult {
        bool available = false;
        bool ranInCall = false;
        bool cached = false;
        bool attempted = false;
    };
    std::array<PassResult, Wexor::kDisplayEffectPassCount> results{};
    bool reflectionsCleared = false;  // the reflection output was only cleared
    // Who made the bound reflections: 1 the Hi-Z tracing, 2 FidelityFX SSSR, 3 the GI's specular part.
    std::uint32_t reflectionProvider = 0;
    bool outlineActive = false;  // a target exists and the plan enables the outline
    // Global illumination produced output in this call (not only a cleared one), and its output is bound.
    bool globalIlluminationRan = false;
    bool globalIlluminationBound = false;
    RendererDuomar::SlowStepTrace* trace = nullptr;  // the call's slow-step scope
    // SMAA's result from earlier in the frame (resource 22), when it produced one.
    struct ImageOutput {
        std::uint64_t image = 0;
        std::uint64_t view = 0;
        std::uint32_t format = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        Wexor::SceneColorEncoding encoding{};
    };
    std::optional<ImageOutput> smaaOutput;

    // The frame's inputs the setup resolved before planning.
    Wexor::GlobalIlluminationSourceWeights globalIlluminationSources;
    bool globalIlluminationReady = false;
    bool waterInView = true;
    std::uint32_t reflectionMode = 0;
    // The extents the scene passes work at, and the transient images the arena bound (null: none).
    VkExtent2D compositeExtent{};
    VkExtent2D workingExtent{};
    VkExtent2D upscaledExtent{};
    std::array<const Wexor::NriEffectGraphTransientImageBinding*, Wexor::kEffectResourceCount> transients{};
    std::optional<Wexor::TemporalViewHistory> temporalView;  // when the plan asked for temporal inputs

    // What the anti-aliasing and upscaling left (gfx_vulkan_pica_display_upscale.cpp): TAA's result taken
    // from earlier in the frame; an upscale of the planned provider made earlier in the frame for this
    // display, and whether its image is intact (usable); an upscaler that produced this call's picture;
    // SMAA's result taken from earlier; and whether the colour shown already holds the composed effects.
    struct Upscale {
        bool taaCached = false;
        bool upscalerCached = false;
        bool upscalerUsable = false;
        bool upscalerRan = false;
        bool smaaCached = false;
        bool sourceComposed = false;
    };
    Upscale upscale;

    Wexor::DisplayEffectPlan plan;
    // What the plan asks of the executor, read from its graph after planning (DerivePlanNeeds): the scene
    // target (a pass uses its depth or a guide), temporal inputs (motion, TAA or a temporal upscaler), GI's
    // specular image, the UI overlay (the upscaler reads the scene-before-UI image), and whether a copy
    // composition hands over the target's own colour (the plan's output is the display source itself).
    bool needsSceneTarget = false;
    bool temporalInputs = false;
    bool globalIlluminationSpecular = false;
    bool uiOverlay = false;
    bool ownColourComposition = false;
    std::array<Wexor::EffectPassBarrierPlan, Wexor::kDisplayEffectPassCount> barrierPlans{};
    std::optional<Wexor::DisplayEffectExecutionLedger> ledger;
    Wexor::DisplayEffectResourceTable table;

    const Wexor::EffectPassBarrierPlan& BarrierPlan(Wexor::DisplayEffectPass pass) const {
        return barrierPlans[static_cast<std::size_t>(pass)];
    }
    const PassResult& Result(Wexor::DisplayEffectPass pass) const { return results[static_cast<std::size_t>(pass)]; }
    PassResult& Result(Wexor::DisplayEffectPass pass) { return results[static_cast<std::size_t>(pass)]; }
    const Wexor::NriEffectGraphTransientImageBinding* Transient(Wexor::EffectResource resource) const {
        return transients[static_cast<std::size_t>(resource)];
    }
    // A result computed earlier in the frame into that transient image was overwritten: this call's motion
    // vectors ran into memory of the same alias slot.
    bool Clobbered(Wexor::EffectResource resource) const;
    // The colour the scanout shows already holds the composed scene effects: the display image's scene
    // was composed, or the pass that made the colour read the composite's result.
    bool SourceComposed() const { return sceneComposed || upscale.sourceComposed; }
    // Motion vectors were made in this call.
    bool MotionRan() const {
        const PassResult& motion = Result(Wexor::DisplayEffectPass::Motion);
        return motion.available && motion.ranInCall;
    }
    // How the transfer lays the picture: mirrored when bits 0 and 5 of its flags agree.
    Wexor::PicaSurfaceCoordinates Orientation() const {
        return (view.flags & 1u) == ((view.flags >> 5) & 1u) ? Wexor::PicaSurfaceCoordinates::QuarterTurnMirrored
                                                             : Wexor::PicaSurfaceCoordinates::QuarterTurn;
    }
    // The display this call shows: its namespace and output address.
    NativePicaFrameEffectCache::Display Display() const { return {view.namespaceId, view.outputAddress}; }
    void DerivePlanNeeds();
    // Records an outcome of a planned pass; an unplanned pass is skipped, a refused record is fatal.
    void Record(Wexor::DisplayEffectPass pass, Wexor::DisplayEffectExecutionOutcome outcome);
};

// The plan's declared uses of a pass, read through its bindings.
bool PassReads(const NativePicaDisplayGraphCall& call, Wexor::DisplayEffectPass pass, Wexor::EffectResource resource);
// The pass's first read of a colour resource, `None` when it reads none.
Wexor::EffectResource FirstColourRead(const NativePicaDisplayGraphCall& call, Wexor::DisplayEffectPass pass);
// A read the pass needs: declared and bound to an image, else "display effect pass used an undeclared or
// non-image read".
const Wexor::EffectResourceBinding& RequiredPassRead(const NativePicaDisplayGraphCall& call,
                                                     Wexor::DisplayEffectPass pass, Wexor::EffectResource resource);
// A read the pass may do: null when it does not declare it (the caller's replacement stands in), else as a
// required read.
const Wexor::EffectResourceBinding* OptionalPassRead(const NativePicaDisplayGraphCall& call,
                                                     Wexor::DisplayEffectPass pass, Wexor::EffectResource resource);
// Binds a pass's output image for the passes after it; an incomplete binding is fatal.
void BindPassOutput(NativePicaDisplayGraphCall& call, Wexor::EffectResource resource, VkImage image, VkImageView view,
                    VkFormat format, VkExtent2D extent, std::uint64_t serial, Wexor::SceneColorEncoding encoding = {});

}  // namespace Frelk
