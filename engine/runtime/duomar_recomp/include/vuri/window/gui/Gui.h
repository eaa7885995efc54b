#pragma once
// The engine's host for every overlay drawn with Dear ImGui. It owns the ImGui context (fonts, ini and log
// files, navigation), the registry of GUI windows by name (drawn in name order), the game overlay, an
// optional menu bar and menu, and brackets each frame: StartDraw (mouse capture, backend frames, the
// full-window "Main - Deck" host with the global keys and every window) and EndDraw (the game image,
// rendering, floating windows, then the batched saving of console variables).
//
// The constructor guarantees the windows "Stats", "SDLAddRemoveDeviceEventHandler" and "Console"; callers
// must not remove them. Everything that depends on the rendering API is reached through the virtual hooks,
// empty in this base. Docking and multi-viewports do not exist in this build's ImGui: there is no dock
// space, and ".EnableMultiViewports" asks for nothing. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ImGuiIO;
struct ImDrawData;

namespace Vuri {

class GameOverlay;
class GuiElement;
class GuiMenuBar;
class GuiWindow;

class Gui {
public:
    Gui();
    explicit Gui(std::vector<std::shared_ptr<GuiWindow>> guiWindows);
    virtual ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // Creates the ImGui context with the fonts, files and navigation, initialises the built-in windows and
    // the overlay, registers the GUI texture factory, then the window-manager and backend hooks.
    void Init();
    void StartDraw();
    void EndDraw();
    void StartFrame();
    void EndFrame();
    // ImGuiWMShutdown, ImGuiBackendShutdown, then the context is destroyed; nothing before Init or twice.
    void ShutDownImGui(class Window* window);

    // A window whose name is registered already is logged and ignored.
    void AddGuiWindow(std::shared_ptr<GuiWindow> guiWindow);
    std::shared_ptr<GuiWindow> GetGuiWindow(const std::string& name);
    void RemoveGuiWindow(std::shared_ptr<GuiWindow> guiWindow);
    void RemoveGuiWindow(const std::string& name);
    void RemoveAllGuiWindows();

    void SetMenuBar(std::shared_ptr<GuiMenuBar> menuBar);
    void SetMenu(std::shared_ptr<GuiWindow> menu);
    std::shared_ptr<GuiMenuBar> GetMenuBar();
    std::shared_ptr<GuiWindow> GetMenu();
    std::shared_ptr<GameOverlay> GetGameOverlay();
    bool GetMenuOrMenubarVisible();
    bool GetAnyGuiWindowVisible();

    bool GamepadNavigationEnabled();
    void BlockGamepadNavigation();
    // Sets gamepad navigation only when ".ControlNav" is on and a menu bar or menu is visible.
    void UnblockGamepadNavigation();
    // The ImGui id of "Main Game" once it exists (cached for the process), else 0.
    unsigned int GetMainGameWindowID();
    bool IsMouseOverAnyGuiItem();
    bool IsMouseOverActivePopup();

    void SaveConsoleVariablesNextFrame();
    // Saves the console variables when asked since the last check.
    void CheckSaveCvars();

    // Where "Main - Deck" was last drawn: the origin of the game viewport.
    float GetMainDeckPosX() const { return mMainDeckPosX; }
    float GetMainDeckPosY() const { return mMainDeckPosY; }

protected:
    virtual bool SupportsViewports() { return false; }
    virtual void DrawFloatingWindows() {}
    // The full-window "Main - Deck" host: global keys, the menu bar, the menu and every window.
    virtual void DrawMenu();
    virtual void DrawGame() {}
    virtual void CalculateGameViewport() {}
    virtual void ImGuiBackendNewFrame() {}
    virtual void ImGuiWMNewFrame() {}
    virtual void ImGuiWMInit() {}
    virtual void ImGuiWMShutdown() {}
    virtual void ImGuiBackendInit() {}
    virtual void ImGuiBackendShutdown() {}
    virtual void ImGuiRenderDrawData(ImDrawData* data) { (void)data; }

    ImGuiIO* GetImGuiIO() { return mImGuiIo; }
    // While the native front end is enabled: keyboard and gamepad navigation on while any GUI window or
    // the start-up screen shows, else off with any window switch in progress cancelled.
    void ApplyFrontendNavigation();

private:
    void HandleMouseCapture();
    void ApplyGamepadNavigation();
    void HandleGlobalKeys();
    void LoadFonts();

    float mMainDeckPosX = 0.0f;
    float mMainDeckPosY = 0.0f;
    ImGuiIO* mImGuiIo = nullptr;
    std::map<std::string, std::shared_ptr<GuiWindow>> mGuiWindows;
    bool mNeedsConsoleVariableSave = false;
    std::string mImGuiIniPath;
    std::string mImGuiLogPath;
    std::shared_ptr<GameOverlay> mGameOverlay;
    std::shared_ptr<GuiMenuBar> mMenuBar;
    std::shared_ptr<GuiWindow> mMenu;
};

}  // namespace Vuri
