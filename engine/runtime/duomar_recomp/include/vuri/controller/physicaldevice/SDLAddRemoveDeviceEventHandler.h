#pragma once
// A GUI window that is never drawn: each frame it takes the pending controller hot-plug events from
// SDL's queue (every added event, then every removed one) and hands them to the connected-device
// manager of the engine context's control deck, which refreshes its open gamepads.
#include "vuri/window/gui/GuiWindow.h"

namespace Vuri {

class SDLAddRemoveDeviceEventHandler : public GuiWindow {
public:
    using GuiWindow::GuiWindow;

protected:
    void InitElement() override {}
    void DrawElement() override {}
    void UpdateElement() override;
};

}  // namespace Vuri
