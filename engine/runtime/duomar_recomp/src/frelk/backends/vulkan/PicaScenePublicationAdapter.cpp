/*
 * Publishes one PICA scene frame as a table of versioned capability records: the resolved draw
 * stream, which is required, and the semantic view and perspective camera, which are optional.
 * Publish clears the previous table, checks the frame and fills the records from copies kept in
 * this object; a failed call leaves the table empty. The Resolve methods then look a record up by
 * capability and version, and return null when there is no match.
 */
#include "frelk/backends/vulkan/PicaScenePublicationAdapter.h"

namespace Frelk::Wexor {

bool PicaScenePublicationAdapter::Publish(std::uint64_t frameId, const PicaSceneFrame& frame,
                                          const NativeSceneView& view) {
    Reset();
    // Frame id 0 stands for no frame and is refused, as is a frame whose own id differs from the
    // one asked for.
    if (frameId == 0 || !frame.Active() || frame.FrameId() != frameId) {
        return false;
    }
    const RendererDuomar::PicaResolvedDrawStreamView stream = frame.ResolvedDrawStream();
    if (stream.frameId == 0 || !RendererDuomar::PicaResolvedDrawStreamAcceptable(stream)) {
        return false;
    }
    // A stream is published only once every draw it holds was fully submitted.
    const PicaSemanticSceneView submission{.version = 1, .frame = &frame, .frameId = frameId, .stream = stream};
    if (!submission.Available()) {
        return false;
    }
    publicationId_ = frameId;
    // Copied into the member first, because the record is built with its address and the local
    // stream ends with this call.
    drawStream_ = stream;
    records_[0] = BuildPicaSceneCapabilityPublication(PicaSceneCapability::ResolvedDrawStream, &drawStream_,
                                                      kDrawStreamVersion, frameId, publicationId_);
    // The view must belong to this same frame object, not just carry the same id. If it does not,
    // the stream is published alone and the call can still succeed.
    if (view.Active() && view.FrameId() == frameId && view.PicaFrame() == &frame) {
        semanticView_ = view.SharedSemanticView();
        if (semanticView_.Available()) {
            records_[1] =
                BuildPicaSceneCapabilityPublication(PicaSceneCapability::SemanticSceneView, &semanticView_,
                                                    kSemanticViewVersion, semanticView_.frameId, publicationId_);
            // Reached only with an available semantic view, so a camera is never published without
            // one.
            const auto& camera = view.CurrentPerspective();
            if (camera && camera->cameraValid) {
                camera_ = *camera;
                // The camera record carries the view's generation, where the stream record carries
                // the frame id.
                records_[2] =
                    BuildPicaSceneCapabilityPublication(PicaSceneCapability::PerspectiveCamera, &*camera_,
                                                        kPerspectiveCameraVersion, view.Generation(), publicationId_);
            }
        } else {
            semanticView_ = {};
        }
    }
    // The table is checked as a whole; if it fails, the stream is withdrawn along with the
    // optional records.
    if (!View().Valid()) {
        Reset();
        return false;
    }
    return true;
}

// Each Publish starts here, even one that then fails, so pointers from the Resolve methods must
// not be kept across it.
void PicaScenePublicationAdapter::Reset() {
    publicationId_ = 0;
    drawStream_ = {};
    semanticView_ = {};
    camera_.reset();
    records_ = {};
}

Renderer::ExtensionScenePublicationTableView PicaScenePublicationAdapter::View() const {
    return {publicationId_, records_};
}

const void* PicaScenePublicationAdapter::Resolve(PicaSceneCapability capability, std::uint32_t version) const {
    const Renderer::ExtensionSceneCapabilityPublication* record = View().Find(PicaSceneCapabilityIdentity(capability));
    // The version must be equal: a newer record is not handed out for an older request, since the
    // caller casts the data to a fixed type.
    return record != nullptr && record->version == version ? record->data : nullptr;
}

const RendererDuomar::PicaResolvedDrawStreamView* PicaScenePublicationAdapter::ResolveDrawStream() const {
    return static_cast<const RendererDuomar::PicaResolvedDrawStreamView*>(
        Resolve(PicaSceneCapability::ResolvedDrawStream, kDrawStreamVersion));
}

const PicaSemanticSceneView* PicaScenePublicationAdapter::ResolveSemanticView() const {
    return static_cast<const PicaSemanticSceneView*>(
        Resolve(PicaSceneCapability::SemanticSceneView, kSemanticViewVersion));
}

const PicaPerspectiveCameraState* PicaScenePublicationAdapter::ResolvePerspectiveCamera() const {
    return static_cast<const PicaPerspectiveCameraState*>(
        Resolve(PicaSceneCapability::PerspectiveCamera, kPerspectiveCameraVersion));
}

}  // namespace Frelk::Wexor
