#pragma once
// The renderer GUI's three windows around the graphics settings: "WEXOR Graphics" hosts the settings
// panel full-screen in the front end's theme, "Display confirmation" shows the keep-or-revert dialog
// exactly while a display change awaits confirmation, and "Host notice" shows the current notice while
// it lasts. Each draws its own ImGui window (the GuiWindow frame is not used).
//
// The settings window never opens at start-up, whatever its console variable says; it opens on the
// unified-settings request, toggles on the toggle request, and closes with "Back"/"Resume" or the
// navigation's go-back. While it is hidden, or when no item is in use, pending settings are saved.
// Main thread only.
#include <memory>

#include "vuri/window/gui/GuiWindow.h"

namespace Frelk {

namespace Wexor {
class GraphicsSettingsPanel;
}

inline constexpr const char* kWexorGraphicsWindowName = "WEXOR Graphics";

class WexorGraphicsSettingsWindow final : public Vuri::GuiWindow {
public:
    WexorGraphicsSettingsWindow();
    ~WexorGraphicsSettingsWindow() override;
    void Draw() override;

protected:
    void InitElement() override;
    void DrawElement() override;
    void UpdateElement() override {}

private:
    void DrawContents();

    std::unique_ptr<Wexor::GraphicsSettingsPanel> mPanel;
};

class WexorDisplayConfirmationWindow final : public Vuri::GuiWindow {
public:
    WexorDisplayConfirmationWindow();
    void Draw() override;

protected:
    void InitElement() override {}
    void DrawElement() override {}
    void UpdateElement() override {}
};

class WexorHostNoticeWindow final : public Vuri::GuiWindow {
public:
    WexorHostNoticeWindow();
    void Draw() override;

protected:
    void InitElement() override {}
    void DrawElement() override {}
    void UpdateElement() override {}
};

}  // namespace Frelk
