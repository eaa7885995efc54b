#include "frelk/wexor/grass/GrassSceneBridge.h"

#include <utility>

namespace Frelk::Wexor {

GrassSceneBridge& GrassSceneBridge::Instance() {
    static GrassSceneBridge bridge;
    return bridge;
}

std::vector<GrassOverlayFootprint> GrassSceneBridge::ObservedMasks() const {
    std::lock_guard lock(mMutex);
    return mFootprints;
}

void GrassSceneBridge::HighlightMask(std::optional<GrassTextureSelector> selector) {
    const Clock::time_point expiry = Clock::now() + kHighlightLifetime;
    std::lock_guard lock(mMutex);
    mHighlight = std::move(selector);
    mHighlightExpiry = expiry;
}

std::optional<GrassTextureSelector> GrassSceneBridge::ActiveHighlight(Clock::time_point now) const {
    std::lock_guard lock(mMutex);
    if (now >= mHighlightExpiry) {
        return std::nullopt;
    }
    return mHighlight;
}

std::vector<WorldDebugLine> GrassSceneBridge::MaskHighlight(const GrassMaskHighlightScope&) const {
    return {};
}

void GrassSceneBridge::PublishObservedMasks(std::vector<GrassOverlayFootprint> footprints) {
    std::lock_guard lock(mMutex);
    mFootprints = std::move(footprints);
}

void GrassSceneBridge::PruneBeforeFrame(std::uint64_t) {}

void GrassSceneBridge::Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mHighlight.reset();
    mHighlightExpiry = {};
    mFootprints.clear();
}

std::size_t GrassSceneBridge::Size() const {
    return 0;
}

std::vector<GrassTextureSelector> GrassSceneBridge::AvailableTextures() const {
    return {};
}

}  // namespace Frelk::Wexor
