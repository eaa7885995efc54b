/*
 * Hands interactor lists from a publisher to readers under one mutex. PublishFrame keeps the lists
 * of at most two frames, SelectSample copies the one matching the sample into mLatest, and
 * LatestActors returns a copy of that. A frame must be published before it is selected.
 */
#include "frelk/wexor/grass/GrassInteractionBridge.h"

namespace Frelk::Wexor {

GrassInteractionBridge& GrassInteractionBridge::Instance() {
    static GrassInteractionBridge bridge;
    return bridge;
}

void GrassInteractionBridge::PublishFrame(std::uint64_t frameSequence, std::span<const GrassInteractor> interactors) {
    std::lock_guard lock(mMutex);
    for (PublishedFrame& frame : mPublished) {
        if (frame.sequence == frameSequence) {
            frame.interactors.assign(interactors.begin(), interactors.end());
            return;
        }
    }
    // The frame first published is dropped, whatever its number: after 7 and 8, publishing 9
    // leaves 8 and 9.
    if (mPublished.size() == 2) {
        mPublished.erase(mPublished.begin());
    }
    mPublished.push_back({frameSequence, {interactors.begin(), interactors.end()}});
}

void GrassInteractionBridge::SelectSample(const Frelk::RendererDuomar::PicaFrameTemporalSample& sample) {
    std::lock_guard lock(mMutex);
    // Clearing first means that a sample whose source is not held yields no actors instead of the
    // previous ones.
    mLatest.clear();
    for (const PublishedFrame& frame : mPublished) {
        if (frame.sequence == sample.currentSource) {
            mLatest = frame.interactors;
        }
    }
}

void GrassInteractionBridge::Reset() {
    std::lock_guard lock(mMutex);
    mPublished.clear();
    mLatest.clear();
}

std::vector<GrassInteractor> GrassInteractionBridge::LatestActors() const {
    std::lock_guard lock(mMutex);
    return mLatest;
}

}  // namespace Frelk::Wexor
