#pragma once
// What the Vulkan backend knows of the scene its frames draw, in one record: the scene frames the frame
// start begins and the draw path fills, their published views and the publication to the effect graph,
// the scene identity the game last published, the targets the grass layer grew from and was prepared for,
// the motion and per-view temporal histories, and the registry every native PICA draw resolves its
// geometry through. The backend holds one; the parts that read or fill a piece are given a reference to
// that piece at construction or in their Attach, so the record outlives them. Render thread only.
#include <cstdint>
#include <set>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/backends/vulkan/PicaScenePublicationAdapter.h"
#include "frelk/backends/vulkan/PicaTemporalHistory.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"

namespace Frelk {

struct NativePicaSceneState {
    // The targets scene-layer draws went to while the grass provider plan was valid: grass may grow there.
    std::set<NativePicaRenderTargetKey> grassSourceTargets_;
    // The targets grass was prepared for this frame (kept by the interactive grass).
    std::set<NativePicaRenderTargetKey> grassAttemptedTargets_;
    // The motion history (the composition schedule and what each publication rebuilds are the draw
    // recorder's).
    RendererDuomar::PicaTemporalHistory picaTemporalHistory_;
    // Per view (render target) the display graph prepared, whether last frame's temporal history may be
    // reused; a reset drops all.
    Wexor::TemporalHistoryManager temporalHistories_;
    Wexor::PicaGeometryRegistry geometryRegistry_{2048};
    // What the frame drew (filled by the draw path) and the prepared shadow casters (filled by sequence-draw
    // preparation), both begun at every frame start.
    Wexor::PicaSceneFrame mainSceneFrame_;
    Wexor::PicaSceneFrame casterSceneFrame_;
    Wexor::NativeSceneView mainSceneView_;
    Wexor::NativeSceneView casterSceneView_;
    Wexor::PicaScenePublicationAdapter scenePublication_;
    std::uint64_t sceneIdentity_ = 0;  // the last non-zero scene identity the game published
    bool sceneChanged_ = false;        // a different scene was published; the native display path reads it
};

}  // namespace Frelk
