// The renderer GUI's per-frame drawing: the front end's start-up screen and hints around the engine
// menu, the cursor while a GUI is active, the game viewport the frame host renders at, and the game
// image in "Main Game".

#include <cmath>

#include <imgui.h>

#include "frelk/gui/GameViewport.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/gui/StartupScreen.h"
#include "frelk/interpreter/Interpreter.h"
#include "vuri/Context.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/MouseStateManager.h"
#include "vuri/window/Window.h"
#include "vuri/window/gui/FrontendTheme.h"
#include "vuri/window/gui/GameOverlay.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk {

namespace {

// Holds the console variables for one pass of reads. The shared pointer keeps the store alive
// while the struct exists, and a null one makes both readers answer the caller's fallback, so
// callers need no check for a missing engine context.
struct Cvars {
    std::shared_ptr<Vuri::ConsoleVariable> values;
    std::int32_t Integer(const char* name, std::int32_t fallback) const {
        return values != nullptr ? values->GetInteger(name, fallback) : fallback;
    }
    float Float(const char* name, float fallback) const {
        return values != nullptr ? values->GetFloat(name, fallback) : fallback;
    }
};

Cvars ReadCvars() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return {context != nullptr ? context->GetConsoleVariables() : nullptr};
}

std::shared_ptr<Vuri::Window> EngineWindow() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context != nullptr ? context->GetWindow() : nullptr;
}

// The fallbacks apply when a variable or the engine context is absent: 16 by 9, 480 lines and the
// vertical override off. The toggle is an integer variable, and any non-zero value turns it on.
AdvancedResolution ReadAdvancedResolution(const Cvars& cvars) {
    return {cvars.Float(".AdvancedResolution.AspectRatioX", 16.0f),
            cvars.Float(".AdvancedResolution.AspectRatioY", 9.0f),
            cvars.Integer(".AdvancedResolution.VerticalPixelCount", 480),
            cvars.Integer(".AdvancedResolution.VerticalResolutionToggle", 0) != 0};
}

IntegerScale ReadIntegerScale(const Cvars& cvars) {
    return {cvars.Integer(".AdvancedResolution.IntegerScale.FitAutomatically", 0) != 0,
            cvars.Integer(".AdvancedResolution.IntegerScale.Factor", 1),
            cvars.Integer(".AdvancedResolution.IntegerScale.NeverExceedBounds", 1) != 0,
            cvars.Integer(".AdvancedResolution.IntegerScale.ExceedBoundsBy", 0)};
}

// The order of the tests is the priority. Low-resolution mode wins only at exactly 1; another
// value falls through to the advanced settings. With those disabled the image fills the window and
// the pixel-perfect and aspect switches are not read. With them enabled, pixel-perfect beats
// ignoring the aspect, and with neither set the aspect is kept.
GameImageFit ChooseImageFit(const Cvars& cvars) {
    if (cvars.Integer(".LowResMode", 0) == 1) {
        return GameImageFit::LowRes320;
    }
    if (cvars.Integer(".AdvancedResolution.Enabled", 0) == 0) {
        return GameImageFit::Fill;
    }
    if (cvars.Integer(".AdvancedResolution.PixelPerfectMode", 0) != 0) {
        return GameImageFit::PixelPerfect;
    }
    if (cvars.Integer(".AdvancedResolution.IgnoreAspectCorrection", 0) != 0) {
        return GameImageFit::Fill;
    }
    return GameImageFit::KeepAspect;
}

}  // namespace

// Runs after the base class has drawn its menu. The window state is sampled once, before
// navigation is applied, so the start-up screen and the tab hints agree on it within a frame.
// UpdateGuiActive asks again at the end and so sees what navigation or a start-up button has just
// changed.
void RastelGui::DrawMenu() {
    Vuri::Gui::DrawMenu();
    const bool anyWindow = GetAnyGuiWindowVisible();
    if (SolvaneFrontend::NativeFrontendEnabled.load()) {
        ApplyFrontendNavigation();
        SolvaneFrontend::DrawStartup(*this, anyWindow);
    }
    if (!anyWindow) {
        SolvaneFrontend::DrawTabHints();
    }
    if (IsBackend(GuiBackendId::Vulkan)) {
        UpdateGuiActive();
    }
}

// Acts only when the active state flips; repeating the mouse calls every frame would override what
// the mouse manager does in between. The start-up screen counts as active even with no GUI window
// open, because it needs a cursor too.
void RastelGui::UpdateGuiActive() {
    const bool active =
        GetAnyGuiWindowVisible() || (SolvaneFrontend::NativeFrontendEnabled.load() && SolvaneFrontend::StartupVisible);
    if (active == mGuiActive) {
        return;
    }
    mGuiActive = active;
    const auto window = EngineWindow();
    const auto mouse = window != nullptr ? window->GetMouseStateManager() : nullptr;
    if (mouse == nullptr) {
        return;
    }
    mouse->SetForceCursorVisibility(active);
    if (active) {
        // Capture is released before the cursor is shown, and the timer restart gives the cursor a
        // full visibility period from this moment.
        window->SetMouseCapture(false);
        window->SetCursorVisibility(true);
        mouse->ResetCursorVisibilityTimer();
    } else {
        // The forced visibility is already off here, so the mouse manager decides by its own rules
        // whether to capture the mouse again.
        mouse->UpdateMouseCapture();
    }
}

// Opens the "Main Game" window for both the viewport calculation and the drawing, so both measure
// the same borderless area. The caller must call ImGui::End whatever this returns, as ImGui
// requires for Begin.
bool RastelGui::BeginMainGame() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground;
    if (SolvaneFrontend::NativeFrontendEnabled.load()) {
        // Keeps the game window from taking focus, coming to the front or receiving navigation
        // input, which would pull the controller away from the front end's own windows.
        flags |= ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
                 ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    }
    const bool open = ImGui::Begin("Main Game", nullptr, flags);
    // The overrides are needed only while Begin reads them. Popping them here, one colour and
    // three variables to match the pushes above, keeps them off the overlay and whatever else is
    // drawn inside the window.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return open;
}

// Measures the game window and writes two results into the interpreter: the size to render at and
// the viewport on the window. DrawGame reads both back when it places the image. With the
// interpreter gone, the window is still opened and closed but nothing is written.
void RastelGui::CalculateGameViewport() {
    BeginMainGame();
    const auto interpreter = mInterpreter.lock();
    if (interpreter != nullptr) {
        const ImVec2 pos = ImGui::GetWindowPos();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        FrameDimensions& dimensions = interpreter->CurrentDimensions();
        // The render size is the content area times the internal multiplier, rounded down: 1280 by
        // 720 at a multiplier of 1.5 gives 1920 by 1080.
        dimensions.width = static_cast<std::uint32_t>(std::floor(avail.x * dimensions.internal_mul));
        dimensions.height = static_cast<std::uint32_t>(std::floor(avail.y * dimensions.internal_mul));
        XYWidthHeight& viewport = interpreter->GameWindowViewport();
        // ImGui reports the window position in its own coordinates; subtracting the main deck's
        // position makes the viewport relative to the deck.
        viewport.x = static_cast<std::int16_t>(pos.x - GetMainDeckPosX());
        viewport.y = static_cast<std::int16_t>(pos.y - GetMainDeckPosY());
        // The viewport keeps the unmultiplied content size, since it describes the area on the
        // window and not the rendered image.
        viewport.width = static_cast<std::uint32_t>(avail.x);
        viewport.height = static_cast<std::uint32_t>(avail.y);
        const Cvars cvars = ReadCvars();
        FrameSize size{dimensions.width, dimensions.height};
        if (cvars.Integer(".AdvancedResolution.Enabled", 0) != 0) {
            size = ApplyResolutionChanges(ReadAdvancedResolution(cvars), size, avail.x, avail.y);
        }
        // Low-resolution mode is applied last and gets the size the advanced settings produced, so
        // it has the final say over the render size.
        size = LowResDimensions(cvars.Integer(".LowResMode", 0), size, avail.x, avail.y);
        dimensions.width = size.width;
        dimensions.height = size.height;
    }
    ImGui::End();
}

// Draws the overlay and then the last rendered game image. While the native start-up screen is
// showing it returns before opening the window, so neither of them appears behind that screen.
void RastelGui::DrawGame() {
    if (SolvaneFrontend::NativeFrontendEnabled.load() && SolvaneFrontend::StartupVisible) {
        return;
    }
    BeginMainGame();
    if (const auto overlay = GetGameOverlay()) {
        overlay->Draw();
    }
    const auto interpreter = mInterpreter.lock();
    void* framebuffer = interpreter != nullptr ? interpreter->GameFramebufferTexture() : nullptr;
    if (framebuffer != nullptr) {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const Cvars cvars = ReadCvars();
        const GameImageFit fit = ChooseImageFit(cvars);
        const FrameDimensions& current = interpreter->CurrentDimensions();
        const FrameSize dimensions{current.width, current.height};
        // Only the pixel-perfect fit computes an integer scale, from the render size and the
        // viewport; the other fits go to PlaceGameImage with a factor of 1.
        std::int16_t factor = 1;
        if (fit == GameImageFit::PixelPerfect) {
            const XYWidthHeight& viewport = interpreter->GameWindowViewport();
            factor = GetIntegerScaleFactor(ReadIntegerScale(cvars), dimensions, viewport.width, viewport.height);
        }
        const GameImageRect rect = PlaceGameImage(fit, dimensions, factor, avail.x, avail.y);
        ImGui::SetCursorPos(ImVec2(rect.x, rect.y));
        ImGui::Image(framebuffer, ImVec2(rect.width, rect.height), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
    }
    ImGui::End();
}

}  // namespace Frelk
