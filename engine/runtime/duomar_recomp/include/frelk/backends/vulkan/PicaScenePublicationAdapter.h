#pragma once
// Publishes a frame's draw stream, semantic view and camera into the effect graph's publication table as
// typed capabilities (draw stream version 9, semantic view version 1, perspective camera version 3). A
// capability is present only when its object is usable; lookups refuse another version. Render thread
// only; the pointers are valid until the next `Publish` or `Reset`.
#include <array>
#include <cstdint>
#include <optional>

#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"
#include "frelk/wexor/scene/PicaSceneCapabilityPublication.h"

namespace Frelk::Wexor {

class PicaScenePublicationAdapter {
public:
    static constexpr std::uint32_t kDrawStreamVersion = 9;
    static constexpr std::uint32_t kSemanticViewVersion = 1;
    static constexpr std::uint32_t kPerspectiveCameraVersion = 3;

    PicaScenePublicationAdapter() = default;
    // The records point into the adapter itself.
    PicaScenePublicationAdapter(const PicaScenePublicationAdapter&) = delete;
    PicaScenePublicationAdapter& operator=(const PicaScenePublicationAdapter&) = delete;

    // False, with every capability empty, unless the frame is active with that (non-zero) id and its
    // stream is acceptable; the semantic view and camera are added when the scene view is live for the
    // same frame and they are usable.
    bool Publish(std::uint64_t frameId, const PicaSceneFrame& frame, const NativeSceneView& view);
    void Reset();

    Renderer::ExtensionScenePublicationTableView View() const;
    const RendererDuomar::PicaResolvedDrawStreamView* ResolveDrawStream() const;
    const PicaSemanticSceneView* ResolveSemanticView() const;
    const PicaPerspectiveCameraState* ResolvePerspectiveCamera() const;

private:
    const void* Resolve(PicaSceneCapability capability, std::uint32_t version) const;

    std::uint64_t publicationId_ = 0;
    RendererDuomar::PicaResolvedDrawStreamView drawStream_;
    PicaSemanticSceneView semanticView_;
    std::optional<PicaPerspectiveCameraState> camera_;
    std::array<Renderer::ExtensionSceneCapabilityPublication, 3> records_{};
};

}  // namespace Frelk::Wexor
