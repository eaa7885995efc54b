/*
 * Holds the current and previous camera and view family that belong to one borrowed scene frame.
 * Both public publish calls end in PublishResolved, which shifts current to previous and raises
 * the generation when something changed. A refused publish goes through Fail and drops the history
 * too. Readers go through Active first, so once the frame ends or takes another id they give empty
 * results without anything being reset.
 */
#include "frelk/backends/vulkan/NativeSceneView.h"

namespace Frelk::Wexor {
namespace {

bool SameCamera(const NativeSceneView::Camera& a, const NativeSceneView::Camera& b) {
    // Two empty cameras are equal. The equal has_value results mean that an engaged a implies an
    // engaged b, so both can be dereferenced.
    return a.has_value() == b.has_value() && (!a || SamePerspectiveState(*a, *b));
}

bool SameFamily(const NativeSceneView::Family& a, const NativeSceneView::Family& b) {
    return a.has_value() == b.has_value() && (!a || SamePicaViewFamily(*a, *b));
}

bool CameraKnown(const NativeSceneView::Camera& camera) {
    return camera && camera->cameraValid;
}

bool FamilyUsable(const NativeSceneView::Family& family) {
    return family && PicaViewFamilyValid(*family);
}

// The accessors return references, so the inactive case needs empty objects that outlive the call.
const NativeSceneView::Camera kNoCamera;
const NativeSceneView::Family kNoFamily;

}  // namespace

// Wraps a lone camera in a one-view family. The identities stay 1 on every call, so families from
// successive calls match in ViewFamilyHistoryAvailable. Without a camera the family stays empty.
bool NativeSceneView::Publish(std::uint64_t frameId, const PicaSceneFrame& frame, const Camera& camera) {
    Family family;
    if (camera) {
        PicaViewFamily single;
        single.valid = 1;
        single.identity = 1;
        single.viewCount = 1;
        single.views[0].kind = 1;
        single.views[0].identity = 1;
        single.views[0].words = {camera->sequence, camera->sequence};
        single.views[0].eyeIndex = 0;
        single.views[0].camera = *camera;
        family = single;
    }
    return PublishResolved(frameId, frame, camera, family);
}

bool NativeSceneView::PublishResolved(std::uint64_t frameId, const PicaSceneFrame& frame, const Camera& camera,
                                      const Family& family) {
    if (frameId == 0 || !frame.Active() || frame.FrameId() != frameId || (family && !PicaViewFamilyValid(*family))) {
        return Fail();
    }
    // Publishing the same state twice must not shift, or the current view would become its own
    // history. After A in frame 1 and B in frame 2, publishing B again for frame 2 leaves A as
    // previous. A different camera for frame 2 does shift.
    if (frame_ == &frame && frameId_ == frameId && SameCamera(currentCamera_, camera) &&
        SameFamily(currentFamily_, family)) {
        return true;
    }
    previousCamera_ = std::move(currentCamera_);
    previousFamily_ = std::move(currentFamily_);
    currentCamera_ = camera;
    currentFamily_ = family;
    ++generation_;
    frame_ = &frame;
    frameId_ = frameId;
    return true;
}

bool NativeSceneView::PublishViewFamily(std::uint64_t frameId, const PicaSceneFrame& frame,
                                        const PicaViewFamily& family) {
    // Checked before views[0] is read, since its camera becomes the current perspective.
    if (!PicaViewFamilyValid(family)) {
        return Fail();
    }
    return PublishResolved(frameId, frame, family.views[0].camera, family);
}

bool NativeSceneView::Fail() {
    // Taken before the resets, so that failing again with nothing held leaves the generation
    // unchanged.
    const bool anything = frame_ != nullptr || currentCamera_ || previousCamera_ || currentFamily_ || previousFamily_;
    frame_ = nullptr;
    frameId_ = 0;
    currentCamera_.reset();
    previousCamera_.reset();
    currentFamily_.reset();
    previousFamily_.reset();
    if (anything) {
        ++generation_;
    }
    return false;
}

void NativeSceneView::Reset() {
    Fail();
}

// Dereferences the borrowed frame, which must therefore stay alive until another publish replaces
// it or Reset drops it.
bool NativeSceneView::Active() const {
    return frame_ != nullptr && frameId_ != 0 && frame_->Active() && frame_->FrameId() == frameId_;
}

std::uint64_t NativeSceneView::FrameId() const {
    return Active() ? frameId_ : 0;
}

const PicaSceneFrame* NativeSceneView::PicaFrame() const {
    return Active() ? frame_ : nullptr;
}

const RendererDuomar::PicaFrameTemporalSample& NativeSceneView::TemporalSample() const {
    static const RendererDuomar::PicaFrameTemporalSample kEmpty{};
    return Active() ? frame_->TemporalSample() : kEmpty;
}

const NativeSceneView::Camera& NativeSceneView::CurrentPerspective() const {
    return Active() ? currentCamera_ : kNoCamera;
}

const NativeSceneView::Camera& NativeSceneView::PreviousPerspective() const {
    return Active() ? previousCamera_ : kNoCamera;
}

const NativeSceneView::Family& NativeSceneView::CurrentViewFamily() const {
    return Active() ? currentFamily_ : kNoFamily;
}

const NativeSceneView::Family& NativeSceneView::PreviousViewFamily() const {
    return Active() ? previousFamily_ : kNoFamily;
}

bool NativeSceneView::CameraHistoryAvailable() const {
    return Active() && CameraKnown(currentCamera_) && CameraKnown(previousCamera_);
}

bool NativeSceneView::ViewFamilyHistoryAvailable() const {
    if (!Active() || !FamilyUsable(currentFamily_) || !FamilyUsable(previousFamily_)) {
        return false;
    }
    const PicaViewFamily& current = *currentFamily_;
    const PicaViewFamily& previous = *previousFamily_;
    // Views are matched by position: identities 1, 2 against 2, 1 count as no history, even though
    // both families hold the same views.
    if (current.identity != previous.identity || current.viewCount != previous.viewCount) {
        return false;
    }
    for (std::uint8_t i = 0; i < current.viewCount; ++i) {
        if (current.views[i].identity != previous.views[i].identity) {
            return false;
        }
    }
    return true;
}

std::span<const RendererDuomar::PicaResolvedDrawRecord> NativeSceneView::Draws() const {
    return Active() ? frame_->Draws() : std::span<const RendererDuomar::PicaResolvedDrawRecord>{};
}

PicaSemanticSceneView NativeSceneView::SharedSemanticView() const {
    if (!Active()) {
        return {};
    }
    PicaSemanticSceneView view;
    view.version = 1;
    view.frame = frame_;
    view.frameId = frameId_;
    view.stream = frame_->ResolvedDrawStream();
    // The view points into this object and the frame, so a later publish or Reset can change or
    // empty what it refers to.
    const RendererDuomar::PicaFrameTemporalSample& sample = frame_->TemporalSample();
    view.temporalSample = sample.Available() ? &sample : nullptr;
    view.currentViewFamily = FamilyUsable(currentFamily_) ? &*currentFamily_ : nullptr;
    view.historyViewFamily = FamilyUsable(previousFamily_) ? &*previousFamily_ : nullptr;
    return view;
}

std::optional<PicaSemanticDrawDescription> NativeSceneView::DescribeDraw(std::size_t index) const {
    return SharedSemanticView().DescribeDraw(index);
}

}  // namespace Frelk::Wexor
