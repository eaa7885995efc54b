#include "game/ui/render/TopScreenTextureOverrideRuntime.h"

namespace WexorNativeGame {

void TopScreenTextureOverrideRuntime::Observe(const WexorNativeUiLifecycleBridge&) {
    ++mStats.observe_calls;
}

void TopScreenTextureOverrideRuntime::Transform(const WexorPicaTextureState&, std::span<std::uint8_t>) {
    // Only a texture at a place Observe bound is checked against the pack, and none is bound.
}

}  // namespace WexorNativeGame
