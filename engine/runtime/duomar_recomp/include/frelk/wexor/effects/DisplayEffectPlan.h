#pragma once
// The plan of the display effects one displayed image (or one in-frame scene composition) runs: the 25 facts
// of the frame and the settings the renderer hands over, the fifteen display passes declared with their
// resources and compiled into an effect graph, optionally projected onto the scene or the presentation
// domain, and the compatibility bytes older code reads instead of looking passes up. The plan is a pure
// function of its input and of which passes can run: a pass that cannot run, or whose graph does not
// compile, is left out with the setting that asked for it, so every plan compiles and can be shown.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/effects/EffectGraph.h"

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

// What the renderer knows of the frame when it plans the display effects: 25 bytes in this order, each a
// bool unless a range is given.
struct DisplayEffectPlanInput {
    bool passThrough = false;                       // plan nothing but a plain scan-out
    bool nativeScene = false;                       // the display image carries a native PICA scene
    bool sceneDepth = false;                        // the scene's depth image is available
    bool sceneGuides = false;                       // the PICA guide images are available
    bool smaaAvailable = false;                     // the SMAA pass can run
    bool forceTaa = false;                          // WEXOR_GRAPHICS_TAA is "1"
    bool forceMotion = false;                       // WEXOR_GRAPHICS_MOTION is "1"
    std::uint8_t ambientOcclusionMode = 0;          // 0 off, 1 GTAO, 2 CACAO, 3 MXAO
    bool ambientOcclusionUsesMotion = false;        // the AO provider reads motion vectors
    bool ambientOcclusionUsesOutlineGuide = false;  // the AO provider reads the outline geometry guide
    std::uint8_t reflectionMode = 0;                // 0 off, 1 Hi-Z, 2 FidelityFX SSSR
    bool globalIlluminationAvailable = false;       // a global illumination provider is ready
    bool globalIlluminationSpecular = false;        // global illumination also produces specular light
    bool screenSpaceGlobalIllumination = false;     // the provider is the screen-space one
    bool toon = false;
    bool toonOutline = false;
    std::uint8_t antiAliasingMode = 0;    // 0 off, 1 FXAA, 2 SMAA1x, 3 MSAA, 4 TAA, 5 upscaler
    std::uint8_t upscalerProvider = 0;    // 0 NIS, 1 FSR, 2 XeSS, 3 DLSS
    bool upscalerAvailable = false;       // the chosen upscaler can run
    bool guideDiagnosticView = false;     // a guide diagnostic view is selected
    bool sceneComposition = false;        // plan the in-frame scene composition instead of the display
    bool compositionEffects = false;      // effects are allowed while composing the scene
    bool displayComposed = false;         // the display image already holds the composed scene
    bool upscalerSourceBound = false;     // the upscaler holds a second display image for this display
    std::uint8_t compositionPurpose = 0;  // purpose of the composition schedule; non-zero: no scene effects

    friend bool operator==(const DisplayEffectPlanInput&, const DisplayEffectPlanInput&) = default;
};
static_assert(sizeof(DisplayEffectPlanInput) == 25);

// Which display passes can run in this build and frame. Every pass can unless the renderer refused it;
// the guides, the scanout and the composition cannot be refused (the plan always ends in one of them).
class DisplayEffectPassAvailability {
public:
    void Refuse(DisplayEffectPass pass, std::string reason);
    // Why the pass cannot run, or null when it can.
    const std::string* Refusal(DisplayEffectPass pass) const;

    friend bool operator==(const DisplayEffectPassAvailability&, const DisplayEffectPassAvailability&) = default;

private:
    std::array<std::optional<std::string>, kDisplayEffectPassCount> refusals_;
};

// A pass the planner left out: it was refused, or the graph that planned it did not compile (the reason is
// then the compiler's message). The plan is the one of the input without `setting`, the input byte (named
// as the user sets it) that asked for the pass.
struct DroppedDisplayEffectPass {
    DisplayEffectPass pass = DisplayEffectPass::Scanout;
    std::string setting;
    std::string reason;

    friend bool operator==(const DroppedDisplayEffectPass&, const DroppedDisplayEffectPass&) = default;
};

// The plan: 20 flag bytes, then the compiled graph. Bytes 3 to 19 are projections of the final graph.
struct DisplayEffectPlan {
    std::uint8_t reflectionMode = 0;                                // copied from the input
    std::uint8_t upscalerProvider = 0;                              // copied from the input
    EffectResource outputResource = EffectResource::DisplaySource;  // holds the frame's colour after the plan
    bool ambientOcclusion = false;
    bool outline = false;
    bool reflections = false;
    bool globalIllumination = false;
    bool globalIlluminationReflections = false;         // reflections with reflection mode 0
    bool hiZReflectionsWithGlobalIllumination = false;  // Hi-Z reflections fed by GI specular
    bool fidelityFxReflections = false;                 // reflections with reflection mode 2
    bool sceneGuidesUsable = false;                     // native scene with depth and guides, no composition purpose
    bool taa = false;
    bool smaa = false;
    bool nis = false;
    bool fsrUpscaler = false;
    bool dlssUpscaler = false;
    bool temporalUpscaler = false;
    bool upscalerReadsSource = false;  // the upscaler (or else NIS) reads UpscalerSource
    bool motion = false;
    bool usesGuideOutputs = false;  // the graph uses a PICA guide output
    CompiledEffectGraph graph;
    // What the graph was planned from: the given input less the settings of the dropped passes, in the
    // order they were dropped. The flag bytes above follow the planned input.
    DisplayEffectPlanInput plannedInput;
    std::vector<DroppedDisplayEffectPass> dropped;

    // The compiled pass of that name, or null (always null above 14).
    const CompiledEffectPass* FindPass(DisplayEffectPass pass) const;
    bool Enabled(DisplayEffectPass pass) const { return FindPass(pass) != nullptr; }
    // The pass's resource uses, empty when it is not planned.
    std::span<const EffectResourceUse> Bindings(DisplayEffectPass pass) const;
    std::size_t DeclaredBindingCount() const { return graph.DeclaredBindingCount(); }
};

enum class DisplayEffectDomain : std::uint8_t {
    Scene = 0,         // stages up to 7
    Presentation = 1,  // stages 9 and 10
};

// The passes of a compiled graph that remain in one domain: passes writing a suppressed resource go, passes
// outside the domain stay only when a later survivor reads what they write, reads of a suppressed resource
// read the replacement, and the dependencies are rebuilt from the last writers. Empty for a graph with an
// error.
std::vector<EffectPass> ProjectDisplayEffectPasses(const CompiledEffectGraph& graph, DisplayEffectDomain domain,
                                                   std::span<const EffectResource> suppressed,
                                                   EffectResource replacement);

// Plans the input. A planned pass that is refused, or that makes the graph fail to compile, is dropped
// with every pass that reads what it alone writes: the setting that asked for it is switched off and the
// input planned again, until the graph compiles with every pass available; at worst the native scene is
// shown without effects. The plan is then exactly the plan of that smaller input.
DisplayEffectPlan BuildDisplayEffectPlan(const DisplayEffectPlanInput& input,
                                         const DisplayEffectPassAvailability& availability = {});

// Adds a pass with these uses to the plan's compiled graph (replacing a pass of the same name), before the
// scanout and the composition; how tests script passes whose steps the executor runs before the inputs that
// plan them exist. The compatibility bytes are left as they are.
void PlanDisplayEffectPass(DisplayEffectPlan& plan, DisplayEffectPass pass, std::vector<EffectResourceUse> uses);

// A process-wide hook that edits every plan BuildDisplayEffectPlan returns; null (the default) for none.
// For tests only: set it before the renderer runs and clear it after.
using DisplayEffectPlanTestHook = void (*)(DisplayEffectPlan& plan, const DisplayEffectPlanInput& input);
void SetDisplayEffectPlanTestHook(DisplayEffectPlanTestHook hook);
// Whether a test hook is set.
bool DisplayEffectPlanTestHookSet();

}  // namespace Frelk::Wexor
