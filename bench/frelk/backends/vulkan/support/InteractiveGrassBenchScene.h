#pragma once
// What the interactive grass pass benchmarks share: 16 dense grid surfaces side by side, published to the
// scene bridge before every frame as the renderer does while it submits the frame's draws, one placement
// rule over their white texture, a camera looking down on them and the pass prepared on the first Vulkan
// device (lavapipe here), recording into a command buffer that is never submitted.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <vector>

#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "platform/nri/NriBenchSupport.h"

namespace wexor::bench {

inline constexpr std::uint32_t kGrassBenchSurfaces = 16;
inline constexpr std::uint32_t kGrassBenchTarget = 0x1800;

// What tells one benchmark's surfaces from another's (their texture, room and keys).
struct GrassBenchSurfaces {
    std::uint64_t texture = 0;
    std::uint64_t room = 0;
    // The source version is keyBase + surface key, the content hash 0x400 and the geometry 0x600 above it.
    std::uint64_t keyBase = 0;
    bool lit = false;  // one directional light in the surfaces' shading
};

// A 200 x 200 grid of 4 x 4 cells at x = offset.
Frelk::Wexor::GrassSceneMesh GrassBenchGridMesh(const GrassBenchSurfaces& surfaces, std::uint64_t surfaceKey,
                                                float offset);

struct InteractiveGrassBenchScene {
    nri_bench::RecordingDevice vulkan;
    Frelk::Renderer::CachedPassShaderCompiler compiler;
    Frelk::Wexor::InteractiveGrassPass pass;
    GrassBenchSurfaces surfaces;
    std::vector<Frelk::Wexor::GrassSceneMesh> meshes;
    // High quality, no minimum spacing, the one rule; the benchmarks set their budget and density.
    Frelk::Wexor::InteractiveGrassSettings settings;
    Frelk::Wexor::PicaPerspectiveCameraState camera;
    Frelk::Wexor::EffectGeometryProviderPlan plan;
    Frelk::Wexor::NriDirectionalShadowHistorySnapshot shadows;
    Frelk::Wexor::ToonSurfaceParameters toon{};
    std::array<float, 2> jitter{0.25f, -0.25f};
    Frelk::RendererDuomar::PicaResolvedDrawStreamView stream;
    std::uint64_t frame = 0;

    // Ends the run when the pass does not initialise.
    InteractiveGrassBenchScene(const char* name, const GrassBenchSurfaces& surfaces);
    ~InteractiveGrassBenchScene();
    InteractiveGrassBenchScene(const InteractiveGrassBenchScene&) = delete;
    InteractiveGrassBenchScene& operator=(const InteractiveGrassBenchScene&) = delete;

    // Publishes the meshes for the next frame and restarts the command buffer, outside any measured time.
    void BeginFrame();
    // A whole Prepare of the frame BeginFrame began; true when it ends drawing. `seconds` (when given) is
    // the time of the Prepare call alone.
    bool Prepare(bool jitterEnabled, bool temporalHistoryWanted, double* seconds = nullptr);
    std::uint32_t FrameSlot() const { return static_cast<std::uint32_t>(frame & 1); }
};

}  // namespace wexor::bench
