/*
 * Owns the ImGui context and runs each GUI frame, from input flags through menus and windows to
 * rendering. The constructor collects the named windows, and Init then creates the context, loads
 * fonts and starts the platform and renderer sides, so it must come before any frame. A frame is
 * StartDraw followed by EndDraw; the first begins the ImGui frame and draws the menus and windows,
 * the second draws the game, renders and writes console variables if a save was requested. Menu
 * visibility, console variables and the frontend state together decide whether ImGui navigation is
 * on.
 */
#include "vuri/window/gui/Gui.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "vuri/Context.h"
#include "vuri/controller/physicaldevice/SDLAddRemoveDeviceEventHandler.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/resource/EngineLink.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/factory/GuiResourceFactories.h"
#include "vuri/window/MouseStateManager.h"
#include "vuri/window/Window.h"
#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/ConsoleWindow.h"
#include "vuri/window/gui/GameOverlay.h"
#include "vuri/window/gui/GuiWindow.h"
#include "vuri/window/gui/IconFont.h"
#include "vuri/window/gui/ImGuiCompat.h"
#include "vuri/window/gui/SolvaneFrontend.h"
#include "vuri/window/gui/StatsWindow.h"

namespace Vuri {

namespace {

// Glyphs are rasterised at this many pixels per window pixel and drawn scaled to kInterfaceTextSize.
constexpr float kFontRasterSize = 64.0f;
// At a pixel ratio of 1 the global scale becomes 20 / 64 = 0.3125.
constexpr float kInterfaceTextSize = 20.0f;

// A variable that is not set counts as off, and so does a missing variable store.
bool ConsoleVariableOn(const char* name) {
    const auto cvars = ContextConsoleVariables();
    return cvars != nullptr && cvars->GetInteger(name, 0) != 0;
}

// The font data is constant program data, so the atlas must not try to free it.
ImFontConfig InterfaceFontConfig() {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    config.OversampleV = 2;
    return config;
}

// ImGui's font loader takes a mutable pointer; with FontDataOwnedByAtlas false it only reads the data.
void* FontData(const unsigned char* data) {
    return const_cast<unsigned char*>(data);
}

}  // namespace

Gui::Gui() : Gui(std::vector<std::shared_ptr<GuiWindow>>{}) {}

// Windows passed in take precedence: a built-in one is created only if its name is still free.
// AddGuiWindow also initialises each window here, before Gui::Init has created the ImGui context,
// so their InitElement cannot count on that context.
Gui::Gui(std::vector<std::shared_ptr<GuiWindow>> guiWindows) : mGameOverlay(std::make_shared<GameOverlay>()) {
    for (auto& window : guiWindows) {
        AddGuiWindow(window);
    }
    if (GetGuiWindow("Stats") == nullptr) {
        AddGuiWindow(std::make_shared<StatsWindow>(".Stats", "Stats"));
    }
    if (GetGuiWindow("SDLAddRemoveDeviceEventHandler") == nullptr) {
        AddGuiWindow(std::make_shared<SDLAddRemoveDeviceEventHandler>("gOpenWindows.SDLAddRemoveDeviceEventHandler",
                                                                      "SDLAddRemoveDeviceEventHandler"));
    }
    if (GetGuiWindow("Console") == nullptr) {
        AddGuiWindow(std::make_shared<ConsoleWindow>(".Console", "Console", ImVec2(520, 600),
                                                     ImGuiWindowFlags_NoFocusOnAppearing));
    }
}

Gui::~Gui() {
    spdlog::trace("destruct gui");
}

// The order of the three fonts matters. The first becomes ImGui's default and the overlay's
// fallback, the icons merge into the font added just before them, and the bold face stays
// separate.
void Gui::LoadFonts() {
    const float rasterSize = kFontRasterSize * SolvaneFrontend::InterfacePixelRatio;
    ImFontAtlas* atlas = mImGuiIo->Fonts;
    ImFontConfig config = InterfaceFontConfig();
    atlas->AddFontFromMemoryTTF(FontData(SolvaneFrontend::InterfaceFont), SolvaneFrontend::kInterfaceFontBytes,
                                rasterSize, &config);
    // Undoes the large raster size when drawing, so text keeps its intended size but has spare
    // detail when it is scaled up.
    mImGuiIo->FontGlobalScale = kInterfaceTextSize / rasterSize;

    // The list is made of first and last pairs ended by 0. It is static because the atlas keeps
    // only the pointer and reads it when the font texture is built.
    static const ImWchar sIconRanges[] = {kIconGlyphFirst, kIconGlyphLast, 0};
    ImFontConfig icons;
    icons.FontDataOwnedByAtlas = false;
    icons.MergeMode = true;
    icons.PixelSnapH = true;
    // Icons are rasterised at two thirds of the text size, and this minimum advance equals that
    // size, about 42.7 for a raster size of 64, so narrow icons still take a full cell.
    icons.GlyphMinAdvanceX = rasterSize * 2.0f / 3.0f;
    atlas->AddFontFromMemoryTTF(FontData(IconFont), static_cast<int>(IconFontSize), rasterSize * 2.0f / 3.0f, &icons,
                                sIconRanges);

    ImFontConfig bold = InterfaceFontConfig();
    SolvaneFrontend::InterfaceBoldFont = atlas->AddFontFromMemoryTTF(
        FontData(SolvaneFrontend::InterfaceBold), SolvaneFrontend::kInterfaceBoldBytes, rasterSize, &bold);
}

void Gui::Init() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    // LoadFonts and the navigation methods go through this pointer, so it has to be set before
    // them.
    mImGuiIo = &ImGui::GetIO();
    mImGuiIo->ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange | ImGuiConfigFlags_DockingEnable;
    LoadFonts();

    mImGuiIniPath = Context::GetPathRelativeToAppDirectory("imgui.ini");
    mImGuiLogPath = Context::GetPathRelativeToAppDirectory("imgui_log.txt");
    // ImGui stores only the pointers, so the paths live in members that must stay unchanged while
    // the context exists.
    mImGuiIo->IniFilename = mImGuiIniPath.c_str();
    mImGuiIo->LogFilename = mImGuiLogPath.c_str();

    const auto cvars = ContextConsoleVariables();
    // Separate viewports are on by default; only a stored 0 or a platform without support keeps
    // them off.
    if (SupportsViewports() && (cvars == nullptr || cvars->GetInteger(".EnableMultiViewports", 1) != 0)) {
        mImGuiIo->ConfigFlags |= ImGuiConfigFlags_ViewportsEnable;
    }
    ApplyGamepadNavigation();

    // The constructor makes sure both windows exist, and they must not be removed before this
    // point because the lookup result is used unchecked. Both were initialised when added, so
    // GuiElement::Init returns at once.
    GetGuiWindow("Stats")->Init();
    GetGuiWindow("Console")->Init();
    mGameOverlay->Init();

    if (const auto loader = ContextResourceLoader()) {
        loader->RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryGuiTextureV0>(),
                                        static_cast<uint32_t>(ResourceFormat::Binary), "GuiTexture",
                                        ResourceTypeCode("GTEX"), 0);
    }
    // These come last so that they find the current context, the fonts and the final config flags
    // in place.
    ImGuiWMInit();
    ImGuiBackendInit();
}

// Gamepad navigation needs both the console variable and a visible menu or menu bar, so this has
// to run again whenever either visibility changes.
void Gui::ApplyGamepadNavigation() {
    if (ConsoleVariableOn(".ControlNav") && GetMenuOrMenubarVisible()) {
        mImGuiIo->ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    } else {
        mImGuiIo->ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    }
}

void Gui::StartDraw() {
    StartFrame();
    DrawMenu();
    CalculateGameViewport();
}

void Gui::EndDraw() {
    DrawGame();
    ImGui::Render();
    // ImGui::Render has already ended the frame, so the EndFrame call that follows finds nothing
    // left to do.
    ImGuiRenderDrawData(ImGui::GetDrawData());
    ImGui::EndFrame();
    DrawFloatingWindows();
    // Runs last, so changes made while the windows were drawn are saved in the same frame.
    CheckSaveCvars();
}

void Gui::StartFrame() {
    // Must run before ImGui::NewFrame, which decides from these window flags what the mouse is
    // hovering.
    HandleMouseCapture();
    ImGuiBackendNewFrame();
    ImGuiWMNewFrame();
    // Comes after the back ends' frame start and before ImGui::NewFrame, which reads the
    // navigation flags.
    ApplyFrontendNavigation();
    ImGui::NewFrame();
}

// With the native frontend enabled this sets the flags anew each frame and so overrides
// ApplyGamepadNavigation. Otherwise it leaves them as they are.
void Gui::ApplyFrontendNavigation() {
    if (!SolvaneFrontend::NativeFrontendEnabled.load()) {
        return;
    }
    constexpr ImGuiConfigFlags kNavigation = ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    if (GetAnyGuiWindowVisible() || SolvaneFrontend::StartupVisible) {
        mImGuiIo->ConfigFlags |= kNavigation;
    } else {
        mImGuiIo->ConfigFlags &= ~kNavigation;
        // A window switch (Ctrl+Tab or the gamepad's menu button) in progress would keep its highlight.
        ImGuiContext& g = *ImGui::GetCurrentContext();
        g.NavWindowingTarget = nullptr;
        g.NavWindowingTargetAnim = nullptr;
        g.NavWindowingTimer = 0.0f;
        g.NavWindowingHighlightAlpha = 0.0f;
        g.NavWindowingToggleLayer = false;
    }
}

// Finishes a frame without drawing the game, the floating windows or saving console variables.
void Gui::EndFrame() {
    ImGui::Render();
    ImGuiRenderDrawData(ImGui::GetDrawData());
    ImGui::EndFrame();
}

// While the game holds the mouse, the other ImGui windows stop reacting to it. The game window and
// the overlay keep their own flags; an ID of 0, for a window not created yet, simply matches none.
void Gui::HandleMouseCapture() {
    const auto window = ContextWindow();
    const bool captured = window != nullptr && window->IsMouseCaptured();
    const ImGuiID mainGame = GetMainGameWindowID();
    const ImGuiID overlay = mGameOverlay->GetID();
    for (ImGuiWindow* imguiWindow : ImGui::GetCurrentContext()->Windows) {
        if (imguiWindow->ID == mainGame || imguiWindow->ID == overlay) {
            continue;
        }
        if (captured) {
            imguiWindow->Flags |= ImGuiWindowFlags_NoMouseInputs;
        } else {
            imguiWindow->Flags &= ~ImGuiWindowFlags_NoMouseInputs;
        }
    }
}

void Gui::DrawMenu() {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus |
                             ImGuiWindowFlags_NoDocking;
    // ImGui reserves room for a menu bar only if the window is opened with this flag.
    if (mMenuBar != nullptr && mMenuBar->IsVisible()) {
        flags |= ImGuiWindowFlags_MenuBar;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const auto window = ContextWindow();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(
        window == nullptr ? viewport->Size
                          : ImVec2(static_cast<float>(window->GetWidth()), static_cast<float>(window->GetHeight())));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::Begin("Main - Deck", nullptr, flags);
    // The zero padding and borders are meant for the deck alone; popping them right after Begin
    // keeps them out of the windows drawn inside.
    ImGui::PopStyleVar(3);
    const ImVec2 position = ImGui::GetWindowPos();
    mMainDeckPosX = position.x;
    mMainDeckPosY = position.y;
    // No dock space: this build's ImGui has no docking, so "Main Game" is a plain window of its own.

    HandleGlobalKeys();
    if (mMenuBar != nullptr) {
        mMenuBar->Update();
        mMenuBar->Draw();
    }
    if (mMenu != nullptr) {
        mMenu->Update();
        mMenu->Draw();
    }
    // A window must not remove itself from mGuiWindows in Update or Draw, because this loop still
    // holds its iterator.
    for (const auto& [name, guiWindow] : mGuiWindows) {
        guiWindow->Update();
        guiWindow->Draw();
    }
    ImGui::End();
}

void Gui::HandleGlobalKeys() {
    using ImGuiCompat::Key;
    const bool f1 = ImGuiCompat::IsKeyPressed(Key::F1, false);
    const bool escape = ImGuiCompat::IsKeyPressed(Key::Escape, false);
    // The gamepad button counts only when gamepad control is switched on.
    const bool back = ImGuiCompat::IsKeyPressed(Key::GamepadBack, false) && ConsoleVariableOn(".ControlNav");
    if (f1 || escape || back) {
        // Escape acts on the menu and F1 on the menu bar. The gamepad button prefers the menu and
        // takes the menu bar if there is no menu. If Escape and F1 arrive together, only the menu
        // toggles.
        if ((escape || back) && mMenu != nullptr) {
            mMenu->ToggleVisibility();
        } else if ((f1 || back) && mMenuBar != nullptr) {
            mMenuBar->ToggleVisibility();
        }
        const auto window = ContextWindow();
        if (const auto mouse = window == nullptr ? nullptr : window->GetMouseStateManager()) {
            // Mouse capture and gamepad navigation both depend on what is visible, so both are
            // worked out again after the toggle.
            mouse->UpdateMouseCapture();
        }
        ApplyGamepadNavigation();
    }
    const bool control = ImGuiCompat::IsKeyDown(Key::LeftCtrl) || ImGuiCompat::IsKeyDown(Key::RightCtrl);
    if (control && ImGuiCompat::IsKeyPressed(Key::R, false)) {
        // The cast gives null if the name is free and also if another kind of window was
        // registered under it; the shortcut then does nothing.
        if (const auto console = std::dynamic_pointer_cast<ConsoleWindow>(GetGuiWindow("Console"))) {
            console->Dispatch("reset");
        }
    }
}

void Gui::ShutDownImGui(Window* /*window*/) {
    // Nothing to tear down for a GUI that never started or was shut down already; the engine window
    // asks on every destruction.
    if (mImGuiIo == nullptr) {
        return;
    }
    // The platform and renderer sides go first, while the context they are attached to still
    // exists.
    ImGuiWMShutdown();
    ImGuiBackendShutdown();
    ImGui::DestroyContext();
    // Marks the GUI as stopped, so that a second call returns early.
    mImGuiIo = nullptr;
}

// Names are unique: a second window with the same name is logged and dropped, and the first stays.
// Init runs after the insertion, so the window can already be found by name while it sets itself
// up.
void Gui::AddGuiWindow(std::shared_ptr<GuiWindow> guiWindow) {
    if (mGuiWindows.contains(guiWindow->GetName())) {
        SPDLOG_ERROR("ImGui::AddGuiWindow: Attempting to add duplicate window name {}", guiWindow->GetName());
        return;
    }
    mGuiWindows[guiWindow->GetName()] = guiWindow;
    guiWindow->Init();
}

std::shared_ptr<GuiWindow> Gui::GetGuiWindow(const std::string& name) {
    const auto found = mGuiWindows.find(name);
    return found == mGuiWindows.end() ? nullptr : found->second;
}

void Gui::RemoveGuiWindow(std::shared_ptr<GuiWindow> guiWindow) {
    RemoveGuiWindow(guiWindow->GetName());
}

// An unknown name is ignored. The window itself lives on as long as someone else holds a pointer
// to it.
void Gui::RemoveGuiWindow(const std::string& name) {
    mGuiWindows.erase(name);
}

void Gui::RemoveAllGuiWindows() {
    mGuiWindows.clear();
}

void Gui::SetMenuBar(std::shared_ptr<GuiMenuBar> menuBar) {
    mMenuBar = std::move(menuBar);
    if (mMenuBar != nullptr) {
        mMenuBar->Init();
    }
}

// Passing null takes the menu away. Setting the same menu again is harmless, since
// GuiElement::Init acts only once.
void Gui::SetMenu(std::shared_ptr<GuiWindow> menu) {
    mMenu = std::move(menu);
    if (mMenu != nullptr) {
        mMenu->Init();
    }
}

std::shared_ptr<GuiMenuBar> Gui::GetMenuBar() {
    return mMenuBar;
}

std::shared_ptr<GuiWindow> Gui::GetMenu() {
    return mMenu;
}

std::shared_ptr<GameOverlay> Gui::GetGameOverlay() {
    return mGameOverlay;
}

bool Gui::GetMenuOrMenubarVisible() {
    return (mMenuBar != nullptr && mMenuBar->IsVisible()) || (mMenu != nullptr && mMenu->IsVisible());
}

// Looks only at the named windows; the menu and menu bar are covered by GetMenuOrMenubarVisible.
bool Gui::GetAnyGuiWindowVisible() {
    for (const auto& [name, guiWindow] : mGuiWindows) {
        if (guiWindow->IsVisible()) {
            return true;
        }
    }
    return false;
}

bool Gui::GamepadNavigationEnabled() {
    return (mImGuiIo->ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0;
}

void Gui::BlockGamepadNavigation() {
    mImGuiIo->ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
}

// Turns navigation back on only under the conditions of ApplyGamepadNavigation, and leaves the
// flag alone otherwise.
void Gui::UnblockGamepadNavigation() {
    if (ConsoleVariableOn(".ControlNav") && GetMenuOrMenubarVisible()) {
        mImGuiIo->ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    }
}

// Returns 0 until the game window exists, then keeps the ID it found.
unsigned int Gui::GetMainGameWindowID() {
    static ImGuiID sId = 0;
    if (sId == 0) {
        ImGuiWindow* window = ImGui::FindWindowByName("Main Game");
        sId = window == nullptr ? 0 : window->ID;
    }
    return sId;
}

bool Gui::IsMouseOverAnyGuiItem() {
    return ImGui::IsAnyItemHovered();
}

bool Gui::IsMouseOverActivePopup() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // A popup that was opened but not yet drawn has no window, which is why the last entry is
    // checked too.
    if (g.OpenPopupStack.empty() || g.HoveredWindow == nullptr || g.OpenPopupStack.back().Window == nullptr) {
        return false;
    }
    // Only the topmost popup counts, not one lying beneath it.
    return g.HoveredWindow->ID == g.OpenPopupStack.back().Window->ID;
}

void Gui::SaveConsoleVariablesNextFrame() {
    mNeedsConsoleVariableSave = true;
}

// However many saves were requested during the frame, the store is written once.
void Gui::CheckSaveCvars() {
    if (!mNeedsConsoleVariableSave) {
        return;
    }
    if (const auto cvars = ContextConsoleVariables()) {
        cvars->Save();
    }
    mNeedsConsoleVariableSave = false;
}

}  // namespace Vuri
