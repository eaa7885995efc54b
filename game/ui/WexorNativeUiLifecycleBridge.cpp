#include "game/ui/WexorNativeUiLifecycleBridge.h"

namespace WexorNativeGame {

WexorNativeUiLifecycleBridge::WexorNativeUiLifecycleBridge(NativeA32Memory& memory) : memory_(memory) {}

bool WexorNativeUiLifecycleBridge::NativeGameplayPresentationActive() const {
    return false;
}

bool WexorNativeUiLifecycleBridge::NativeFrontendPresentationActive() const {
    return false;
}

bool WexorNativeUiLifecycleBridge::NativeTouchPresentationActive() const {
    return false;
}

bool WexorNativeUiLifecycleBridge::NativeVersionChoiceAwaitingReveal() const {
    return false;
}

bool WexorNativeUiLifecycleBridge::NativeVersionChoicePrompting() const {
    return false;
}

}  // namespace WexorNativeGame
