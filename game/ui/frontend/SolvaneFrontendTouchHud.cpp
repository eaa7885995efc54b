#include "game/ui/frontend/SolvaneFrontendTouchHud.h"

#include <cmath>

namespace SolvaneFrontend {

TouchHudBridge NativeTouchHud;
TouchHudAnchors TouchHudLayout;
std::mutex TouchHudMutex;
std::atomic<bool> TouchHudActive{false};
std::atomic<bool> TouchHudLive{false};

bool ValidTouchHudAnchors(const TouchHudAnchors& anchors) {
    const auto unit = [](float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; };
    for (std::size_t k = 0; k < 8; ++k) {
        if (!anchors[k].present || !unit(anchors[k].x) || !unit(anchors[k].y)) {
            return false;
        }
    }
    return true;
}

bool TouchHudBridge::Gameplay(WexorNativeGame::NativeA32Memory&) const {
    return false;
}

void TouchHudBridge::PlaceItems(WexorNativeGame::NativeA32Memory&) {}

void TouchHudBridge::PlaceAction(WexorNativeGame::NativeA32Memory&) {}

bool TouchHudBridge::Bound() const {
    const Configuration& c = configuration;
    return c.itemsHookPc != 0 && c.actionHookPc != 0 && c.itemLayout != 0 && c.flagA != 0 && c.flagB != 0 &&
           c.actionPointer != 0 && c.uvTable != 0;
}

void TouchHudBridge::Reset() {
    *this = TouchHudBridge{};
}

std::vector<wexor::ui::UiPrimitive> TouchHudBridge::Overlay(WexorNativeGame::NativeA32Memory& memory,
                                                            const wexor::ui::UiTextureIdentity& icons,
                                                            const wexor::ui::UiTextureIdentity* action) const {
    (void)memory;
    (void)icons;
    (void)action;
    return {};
}

void InitializeTouch() {}

}  // namespace SolvaneFrontend
