#include "game/ui/frontend/SolvaneFrontendTouchHud.h"

namespace SolvaneFrontend {

TouchHudBridge NativeTouchHud;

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
