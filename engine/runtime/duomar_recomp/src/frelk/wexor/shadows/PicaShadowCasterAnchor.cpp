// Pruning of the shadow caster records no draw looked up for 600 frames.
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"

#include <iterator>

namespace Frelk::RendererDuomar {

bool PruneShadowCasterAnchors(PicaShadowCasterAnchors& anchors, std::uint64_t frameIndex,
                              std::uint64_t& nextPruneFrame) {
    if (frameIndex < nextPruneFrame) {
        return false;
    }
    nextPruneFrame = frameIndex + kShadowCasterAnchorPruneInterval;
    for (auto it = anchors.begin(); it != anchors.end();) {
        // Written as a difference so a record from the far past cannot overflow the sum.
        const bool stale =
            it->second.lastFrame < frameIndex && frameIndex - it->second.lastFrame > kShadowCasterAnchorPruneInterval;
        it = stale ? anchors.erase(it) : std::next(it);
    }
    return true;
}

}  // namespace Frelk::RendererDuomar
