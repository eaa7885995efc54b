#pragma once
// The frame statistics window: the platform and ImGui's frame time and rate.
#include "vuri/window/gui/GuiWindow.h"

namespace Vuri {

class StatsWindow : public GuiWindow {
public:
    using GuiWindow::GuiWindow;
    ~StatsWindow() override;

protected:
    void InitElement() override {}
    void DrawElement() override;
    void UpdateElement() override {}
};

}  // namespace Vuri
