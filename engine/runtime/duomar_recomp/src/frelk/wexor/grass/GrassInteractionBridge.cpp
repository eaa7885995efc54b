#include "frelk/wexor/grass/GrassInteractionBridge.h"

namespace Frelk::Wexor {

GrassInteractionBridge& GrassInteractionBridge::Instance() {
    static GrassInteractionBridge bridge;
    return bridge;
}

std::vector<GrassInteractor> GrassInteractionBridge::LatestActors() const {
    std::lock_guard lock(mMutex);
    return mLatest;
}

}  // namespace Frelk::Wexor
