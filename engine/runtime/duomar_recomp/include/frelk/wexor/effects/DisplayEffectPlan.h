#pragma once
// The plan of the display effects one presenting display transfer (or one copy composition) runs: the
// inputs the renderer hands over, the fifteen display effect passes, and the plan with its compiled graph
// and the few choices the renderer reads back (composition mode, providers, whether a scene target or
// temporal inputs are needed).
//
// The display effect planner is not part of this build yet. Until it is, a plan holds one pass only: for a
// copy import `SceneComposition` in composition mode 2 (the target's own colour is the composed scene),
// otherwise `Scanout`; the pass reads the display source first and writes the presentation target. No
// temporal input, no UI overlay, no scene target. Plans with further passes come from the test hook.
// Pure values, no GPU objects; nothing here fails.
#include <cstdint>
#include <string_view>
#include <vector>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"

namespace Frelk::Wexor {

enum class DisplayEffectPass : std::uint8_t {
    Guides = 0,
    AmbientOcclusion = 1,
    HiZ = 2,
    Reflections = 3,
    Outline = 4,
    Composite = 5,
    Motion = 6,
    TAA = 7,
    TemporalUpscaler = 8,
    NIS = 9,
    SMAA = 10,
    Scanout = 11,
    WorkingColor = 12,
    SceneComposition = 13,
    GlobalIllumination = 14,
};

inline constexpr std::uint32_t kDisplayEffectPassCount = 15;

// The pass's name as the compiled graph lists it; empty above 14.
std::string_view DisplayEffectPassName(DisplayEffectPass pass);

// What the renderer knows of the frame when it plans the display effects, in the order it fills them.
struct DisplayEffectPlanInput {
    bool secondaryScreenScanout = false;
    bool sceneComposed = false;
    bool perspectiveValid = false;
    bool perspectiveSecondFlag = false;
    bool smaaAvailable = false;
    bool forceTaa = false;
    bool forceMotion = false;
    std::uint32_t ambientOcclusionMode = 0;
    bool mxaoTemporalAvailable = false;
    bool mxaoNeedsMotion = false;
    std::uint32_t reflectionMode = 0;
    bool globalIlluminationSourceReady = false;
    bool globalIlluminationSpecular = false;
    bool screenSpaceGlobalIllumination = false;
    std::uint32_t toonMode = 0;
    bool toonOutlineEnabled = false;
    std::uint32_t antiAliasingMode = 0;
    std::uint32_t upscalerProvider = 0;
    bool upscalerAvailable = false;
    bool guideDiagnosticView = false;
    bool importPresent = false;
    bool preUiCompositionFits = false;
    bool sceneFullyResolved = false;
    bool sceneBeforeUiPresent = false;
    std::uint32_t compositionPurpose = 0;
};

struct DisplayEffectPlan {
    CompiledEffectGraph graph;
    std::uint32_t sceneCompositionMode = 0;
    std::uint32_t reflectionMode = 0;
    std::uint32_t upscalerProvider = 0;
    bool needsSceneTarget = false;
    bool temporalInputs = false;
    bool uiOverlay = false;
    bool globalIlluminationSpecular = false;

    // The compiled pass of that name, or null.
    const CompiledEffectPass* FindPass(DisplayEffectPass pass) const;
    bool Enabled(DisplayEffectPass pass) const { return FindPass(pass) != nullptr; }
    // The declared uses of the pass (empty when it is not planned).
    std::vector<EffectResourceUse> Bindings(DisplayEffectPass pass) const;
    // The pass's first read of a colour resource, `None` when it reads none.
    EffectResource FirstColorRead(DisplayEffectPass pass) const;
};

DisplayEffectPlan BuildDisplayEffectPlan(const DisplayEffectPlanInput& input);

// Adds a pass with these uses to the plan (replacing a pass of the same name); how tests plan the passes
// the planner does not make yet.
void PlanDisplayEffectPass(DisplayEffectPlan& plan, DisplayEffectPass pass, std::vector<EffectResourceUse> uses);

// A process-wide hook that edits every plan BuildDisplayEffectPlan returns; null (the default) for none.
// For tests only: set it before the renderer runs and clear it after.
using DisplayEffectPlanTestHook = void (*)(DisplayEffectPlan& plan, const DisplayEffectPlanInput& input);
void SetDisplayEffectPlanTestHook(DisplayEffectPlanTestHook hook);

}  // namespace Frelk::Wexor
