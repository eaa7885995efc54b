#pragma once
// The renderer's published view of the current scene frame, with the camera (and camera set) of this and
// the previous publication so passes can tell whether they have camera history. The view is live only
// while its frame is active and still carries the frame id it was published with; every accessor checks
// that, so a pass never reads a frame that was begun again. Render thread only.
#include <cstdint>
#include <optional>
#include <span>

#include "frelk/backends/vulkan/PicaSemanticSceneView.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"

namespace Frelk::Wexor {

class NativeSceneView {
public:
    using Camera = std::optional<PicaPerspectiveCameraState>;
    using Family = std::optional<PicaViewFamily>;

    // The camera wrapped into a one-view family (identity 1, view 1, both words its sequence).
    bool Publish(std::uint64_t frameId, const PicaSceneFrame& frame, const Camera& camera);
    // False, with the view detached and its history dropped, for frame id 0, an inactive frame, another
    // frame id or an invalid family. The same frame, camera and family again keeps the history as it is;
    // anything new moves the current camera and family to previous and raises the generation.
    bool PublishResolved(std::uint64_t frameId, const PicaSceneFrame& frame, const Camera& camera,
                         const Family& family);
    // The family's first view gives the camera.
    bool PublishViewFamily(std::uint64_t frameId, const PicaSceneFrame& frame, const PicaViewFamily& family);
    void Reset();

    bool Active() const;  // live
    std::uint64_t FrameId() const;
    std::uint64_t Generation() const { return generation_; }
    const PicaSceneFrame* PicaFrame() const;
    // The frame's sample, or an empty one when not live.
    const RendererDuomar::PicaFrameTemporalSample& TemporalSample() const;
    const Camera& CurrentPerspective() const;
    const Camera& PreviousPerspective() const;
    const Family& CurrentViewFamily() const;
    const Family& PreviousViewFamily() const;
    bool CameraHistoryAvailable() const;
    bool ViewFamilyHistoryAvailable() const;
    std::span<const RendererDuomar::PicaResolvedDrawRecord> Draws() const;
    // Unavailable (all zero) when not live.
    PicaSemanticSceneView SharedSemanticView() const;
    std::optional<PicaSemanticDrawDescription> DescribeDraw(std::size_t index) const;

private:
    bool Fail();

    const PicaSceneFrame* frame_ = nullptr;
    std::uint64_t frameId_ = 0;
    std::uint64_t generation_ = 0;
    Camera currentCamera_;
    Camera previousCamera_;
    Family currentFamily_;
    Family previousFamily_;
};

}  // namespace Frelk::Wexor
