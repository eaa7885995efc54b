// The renderer GUI's bring-up, its ImGui backend hooks per engine backend, the Vulkan window's event
// filter and the routing of ImGui's renderer work.

#include "frelk/gui/RastelGui.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/gui/GameViewport.h"
#include "frelk/gui/WexorGraphicsSettingsPersistence.h"
#include "frelk/gui/WexorGraphicsSettingsWindows.h"
#include "frelk/gui/StartupScreen.h"
#include "frelk/interpreter/Interpreter.h"
#include "vuri/Context.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/gui/GuiWindow.h"
#include "vuri/window/gui/ImGuiCompat.h"
#include "vuri/window/gui/FrontendTouch.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk {

namespace {

// The application-control "back" key some keyboards and remotes send.
constexpr SDL_Scancode kBackKey = static_cast<SDL_Scancode>(270);

// Yields the fallback while the context or its console variables do not exist, so it can be called
// before they are set up.
std::int32_t CvarInteger(const char* name, std::int32_t fallback) {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    const auto cvars = context != nullptr ? context->GetConsoleVariables() : nullptr;
    return cvars != nullptr ? cvars->GetInteger(name, fallback) : fallback;
}

bool TogglesGraphicsWindow(const SDL_KeyboardEvent& key) {
    // Auto-repeat is ignored, otherwise holding the key would keep flipping the window open and
    // shut.
    if (key.repeat != 0) {
        return false;
    }
    const SDL_Scancode code = key.keysym.scancode;
    const bool commandHeld = (key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    // F1 and the back key work with or without modifiers, while the comma needs Ctrl or the GUI
    // key so that typing one does not toggle the window.
    return code == SDL_SCANCODE_F1 || code == kBackKey || (code == SDL_SCANCODE_COMMA && commandHeld);
}

// SDL buttons 1 to 5 (left, middle, right, X1, X2) as ImGui buttons; -1 for the others.
int ImGuiMouseButton(Uint8 sdlButton) {
    // SDL counts middle before right and ImGui right before middle, so SDL button 2 maps to 2 and
    // button 3 to 1.
    constexpr int kButtons[] = {0, 2, 1, 3, 4};
    return sdlButton >= 1 && sdlButton <= 5 ? kButtons[sdlButton - 1] : -1;
}

void PushMousePosition(ImGuiIO& io) {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    ImGuiCompat::AddMousePosEvent(io, static_cast<float>(x), static_cast<float>(y));
}

void InstallGraphicsSettingsWindows(RastelGui& gui) {
    InstallWexorGraphicsSettingsPersistence();
    gui.AddGuiWindow(std::make_shared<WexorGraphicsSettingsWindow>());
    gui.AddGuiWindow(std::make_shared<WexorDisplayConfirmationWindow>());
    gui.AddGuiWindow(std::make_shared<WexorHostNoticeWindow>());
}

}  // namespace

// Makes a deep copy that stays valid after ImGui starts its next frame and reuses its own draw
// lists. ImGuiRenderDrawData needs this when drawing is routed. Null input gives a null pointer.
std::shared_ptr<ImDrawData> CloneImGuiDrawData(const ImDrawData* data) {
    if (data == nullptr) {
        return nullptr;
    }
    auto* copy = new ImDrawData();
    copy->Valid = data->Valid;
    copy->CmdListsCount = data->CmdListsCount;
    copy->TotalVtxCount = data->TotalVtxCount;
    copy->TotalIdxCount = data->TotalIdxCount;
    copy->DisplayPos = data->DisplayPos;
    copy->DisplaySize = data->DisplaySize;
    copy->FramebufferScale = data->FramebufferScale;
    // 1.86's draw data has no owner viewport (there are no viewports).
    const int capacity = std::max(8, data->CmdListsCount);
    // At least eight slots are allocated, so a frame without lists still gets an array. With 3
    // lists the other 5 slots stay uninitialised, and readers must stop at CmdListsCount.
    copy->CmdLists = static_cast<ImDrawList**>(IM_ALLOC(sizeof(ImDrawList*) * capacity));
    for (int index = 0; index < data->CmdListsCount; ++index) {
        copy->CmdLists[index] = data->CmdLists[index]->CloneOutput();
    }
    // The deleter undoes the allocations from the inside out: the cloned lists, their array, then
    // the struct. Lists and array come from ImGui's allocator and must go back through IM_DELETE
    // and IM_FREE, while the struct came from plain new.
    return std::shared_ptr<ImDrawData>(copy, [](ImDrawData* owned) {
        for (int index = 0; index < owned->CmdListsCount; ++index) {
            IM_DELETE(owned->CmdLists[index]);
        }
        IM_FREE(owned->CmdLists);
        owned->CmdLists = nullptr;
        delete owned;
    });
}

RastelGui::RastelGui() = default;

RastelGui::RastelGui(std::vector<std::shared_ptr<Vuri::GuiWindow>> guiWindows) : Vuri::Gui(std::move(guiWindows)) {}

// Releases the textures, the routing callbacks and the interpreter reference before the base class
// destructor runs.
RastelGui::~RastelGui() {
    mGuiTextures.clear();
    mRouting = {};
    mInterpreter.reset();
}

// The init data is stored first because the later backend hooks read the window and graphics
// context from it. The base initialisation runs last, once the pixel ratio is set and the settings
// windows are added.
void RastelGui::Init(GuiWindowInitData data) {
    mInitData = data;
    if (IsBackend(GuiBackendId::Vulkan)) {
        int windowWidth = 0;
        int windowHeight = 0;
        int drawableWidth = 0;
        int drawableHeight = 0;
        if (mInitData.window != nullptr) {
            SDL_GetWindowSize(mInitData.window, &windowWidth, &windowHeight);
            SDL_Vulkan_GetDrawableSize(mInitData.window, &drawableWidth, &drawableHeight);
        }
        // Without a window all four sizes are still 0, and the ratio comes out as 1.
        SolvaneFrontend::InterfacePixelRatio = InterfacePixelRatioFor(windowWidth, drawableWidth);
        InstallGraphicsSettingsWindows(*this);
    }
    Vuri::Gui::Init();
}

// The two callbacks are tested separately where they are used, and an empty one means the Vulkan
// backend is called directly for that step.
void RastelGui::SetRendererRouting(RendererRouting routing) {
    mRouting = std::move(routing);
}

void RastelGui::ToggleWexorGraphicsWindow() {
    if (!IsBackend(GuiBackendId::Vulkan)) {
        return;
    }
    if (const auto window = GetGuiWindow(kWexorGraphicsWindowName)) {
        window->ToggleVisibility();
    }
}

// Runs in each Vulkan frame as well as being callable from outside, so the pointer stays current
// even when no motion event arrives.
void RastelGui::SyncWexorVulkanMousePosition() {
    if (!IsBackend(GuiBackendId::Vulkan) || mInitData.window == nullptr || GetImGuiIO() == nullptr) {
        return;
    }
    // Either kind of focus is enough. Without both, ImGui is not given a new position.
    if ((SDL_GetWindowFlags(mInitData.window) & (SDL_WINDOW_MOUSE_FOCUS | SDL_WINDOW_INPUT_FOCUS)) != 0) {
        PushMousePosition(*GetImGuiIO());
    }
}

// The interpreter is held weakly, so this gives null before ImGuiBackendInit has run and after the
// interpreter is gone. The lock ends with the call, so the returned pointer does not keep the
// interpreter alive.
GfxRenderingAPI* RastelGui::RenderingApi() {
    const auto interpreter = mInterpreter.lock();
    return interpreter != nullptr ? interpreter->GetCurrentRenderingAPI() : nullptr;
}

// Null unless the window uses Vulkan and the current rendering API really is the Vulkan class, so
// callers need just one null check.
GfxRenderingAPIVulkan* RastelGui::VulkanBackend() {
    return IsBackend(GuiBackendId::Vulkan) ? dynamic_cast<GfxRenderingAPIVulkan*>(RenderingApi()) : nullptr;
}

GfxRenderingAPIMetal* RastelGui::MetalBackend() {
    return IsBackend(GuiBackendId::Metal) ? dynamic_cast<GfxRenderingAPIMetal*>(RenderingApi()) : nullptr;
}

bool RastelGui::HasImGuiBackend() const {
    return IsBackend(GuiBackendId::OpenGl) || IsBackend(GuiBackendId::Metal) || IsBackend(GuiBackendId::Vulkan);
}

bool RastelGui::SupportsViewports() {
    return !IsBackend(GuiBackendId::Vulkan);
}

void RastelGui::ImGuiWMInit() {
    if (IsBackend(GuiBackendId::Vulkan)) {
        ImGui_ImplSDL2_InitForVulkan(mInitData.window);
        if (SolvaneFrontend::NativeFrontendEnabled.load()) {
            // Automatic use of all gamepads is chosen only when the native frontend is enabled;
            // otherwise the mode is left alone.
            ImGuiCompat::SetGamepadMode(ImGuiCompat::GamepadMode::AutoAll);
        }
        return;
    }
    if (!IsBackend(GuiBackendId::OpenGl) && !IsBackend(GuiBackendId::Metal)) {
        return;
    }
    // Makes SDL produce mouse events from touches. The Vulkan branch has already returned, so
    // these hints apply to OpenGL and Metal.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    // The default is 1, so background joystick input is allowed unless the variable is set to 0.
    if (CvarInteger("gAllowBackgroundInputs", 1) != 0) {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
    if (IsBackend(GuiBackendId::OpenGl)) {
        // The graphics context field depends on the backend: it is passed on as the GL context
        // here, and ImGuiBackendInit casts it to an SDL_Renderer for Metal.
        ImGui_ImplSDL2_InitForOpenGL(mInitData.window, mInitData.graphicsContext);
    } else {
        ImGui_ImplSDL2_InitForMetal(mInitData.window);
    }
}

void RastelGui::ImGuiBackendInit() {
    // Has to come first, because VulkanBackend and MetalBackend below reach the rendering API
    // through this reference and would return null without it.
    mInterpreter = GfxGetInstance();
    if (IsBackend(GuiBackendId::OpenGl)) {
        ImGui_ImplOpenGL3_Init("#version 410 core");
    } else if (GfxRenderingAPIVulkan* vulkan = VulkanBackend()) {
        vulkan->InitImGuiBackend();
    } else if (GfxRenderingAPIMetal* metal = MetalBackend()) {
        if (!metal->MetalInit(static_cast<SDL_Renderer*>(mInitData.graphicsContext))) {
            spdlog::error("RastelGui: the Metal GUI backend failed to start");
        }
    } else if (IsBackend(GuiBackendId::Metal)) {
        spdlog::warn("RastelGui: the Metal window has no Metal rendering backend; the GUI is not drawn");
    }
}

void RastelGui::ImGuiBackendNewFrame() {
    if (IsBackend(GuiBackendId::OpenGl)) {
        ImGui_ImplOpenGL3_NewFrame();
        return;
    }
    if (GfxRenderingAPIMetal* metal = MetalBackend()) {
        metal->NewFrame();
        return;
    }
    GfxRenderingAPIVulkan* vulkan = VulkanBackend();
    if (vulkan == nullptr) {
        return;
    }
    // Without routing the backend starts a new frame directly each time. With routing it is called
    // only while the backend is not initialised, so later frames route nothing here.
    if (!mRouting.newFrame) {
        vulkan->NewImGuiFrame();
        return;
    }
    // The backend's own state, not a flag of ours: a swapchain re-creation shuts the backend down, and the
    // next routed new frame must bring it up again.
    if (!vulkan->ImGuiBackendInitialized()) {
        // The closure holds a plain pointer, so the backend must still exist when the routing runs
        // it.
        mRouting.newFrame([vulkan] { vulkan->NewImGuiFrame(); });
    }
}

void RastelGui::ImGuiWMNewFrame() {
    if (!HasImGuiBackend()) {
        return;
    }
    if (SolvaneFrontend::NativeFrontendEnabled.load()) {
        // Keyboard and gamepad navigation are switched on again in each frame with the native
        // frontend, so clearing the flags elsewhere does not last.
        GetImGuiIO()->ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
        SolvaneFrontend::UpdateMenuGamepads();
    }
    ImGui_ImplSDL2_NewFrame();
    ImGuiCompat::FeedGamepads();
    if (IsBackend(GuiBackendId::Vulkan)) {
        GetImGuiIO()->ConfigFlags &= ~ImGuiConfigFlags_ViewportsEnable;
        // Follows ImGui_ImplSDL2_NewFrame because that call does its own mouse update, and the
        // position read here should be the one ImGui uses.
        SyncWexorVulkanMousePosition();
    }
}

void RastelGui::ImGuiRenderDrawData(ImDrawData* data) {
    if (IsBackend(GuiBackendId::OpenGl)) {
        ImGui_ImplOpenGL3_RenderDrawData(data);
        return;
    }
    if (GfxRenderingAPIMetal* metal = MetalBackend()) {
        metal->RenderDrawData(data);
        return;
    }
    GfxRenderingAPIVulkan* vulkan = VulkanBackend();
    if (vulkan == nullptr) {
        return;
    }
    // Null draw data has nothing to copy and takes the direct path, even with routing installed.
    if (!mRouting.draw || data == nullptr) {
        vulkan->RenderImGuiDrawData(data);
        return;
    }
    // ImGui owns the data passed in and may rebuild it before the routed draw runs, so the closure
    // gets its own copy. Capturing the shared pointer by value keeps that copy alive until the
    // closure is destroyed.
    std::shared_ptr<ImDrawData> copy = CloneImGuiDrawData(data);
    mRouting.draw([vulkan, copy] { vulkan->RenderImGuiDrawData(copy.get()); });
}

void RastelGui::DrawFloatingWindows() {
    // Multi-viewports do not exist in this build's ImGui, so there are never platform windows to draw, and
    // the Metal backend's SetupFloatingFrame has no caller here.
}

// The Vulkan backend is found through the interpreter, so this must run while the interpreter
// exists for its shutdown to be called.
void RastelGui::ImGuiBackendShutdown() {
    if (IsBackend(GuiBackendId::OpenGl)) {
        ImGui_ImplOpenGL3_Shutdown();
    } else if (GfxRenderingAPIVulkan* vulkan = VulkanBackend()) {
        vulkan->ShutdownImGuiBackend();
    }
}

void RastelGui::ImGuiWMShutdown() {
    // Covers the same three backends for which ImGuiWMInit starts the SDL platform layer, so a
    // shutdown without an init is avoided for other backends.
    if (HasImGuiBackend()) {
        ImGui_ImplSDL2_Shutdown();
    }
}

void RastelGui::HandleWindowEvents(WindowEvent event) {
    // ImGui's IO exists only with a context, so events that arrive earlier are dropped.
    if (event.event == nullptr || GetImGuiIO() == nullptr) {
        return;
    }
    if (IsBackend(GuiBackendId::Vulkan)) {
        HandleVulkanEvent(*event.event);
    } else if (IsBackend(GuiBackendId::OpenGl) || IsBackend(GuiBackendId::Metal)) {
        ImGui_ImplSDL2_ProcessEvent(event.event);
    }
}

// Feeds pointer motion, buttons and wheel to ImGui itself and leaves most other events to the SDL
// platform layer. Passing the pointer events to both would report them twice.
void RastelGui::HandleVulkanEvent(const SDL_Event& event) {
    ImGuiIO& io = *GetImGuiIO();
    io.ConfigFlags &= ~ImGuiConfigFlags_ViewportsEnable;
    // 1.86's main viewport has no platform handle to point at the SDL window; there is only one window.
    switch (event.type) {
        case SDL_KEYDOWN:
            if (TogglesGraphicsWindow(event.key)) {
                ToggleWexorGraphicsWindow();
            }
            [[fallthrough]];
        case SDL_KEYUP:
            // F1 and F2 are withheld on press and release alike, so ImGui does not see half a
            // keystroke. The back key and Ctrl+comma toggle the window and are still forwarded.
            if (event.key.keysym.scancode != SDL_SCANCODE_F1 && event.key.keysym.scancode != SDL_SCANCODE_F2) {
                ImGui_ImplSDL2_ProcessEvent(&event);
            }
            break;
        case SDL_MOUSEMOTION:
            // The position is read from SDL's current mouse state rather than from the event, as
            // in the per-frame sync.
            PushMousePosition(io);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Button events that SDL derives from a touch are skipped while SampleTouch reports an
            // active one. Events from a real mouse fail the first test, so touch is not sampled
            // for them.
            if (event.button.which == SDL_TOUCH_MOUSEID && SolvaneFrontend::SampleTouch(false).active) {
                break;
            }
            const int button = ImGuiMouseButton(event.button.button);
            if (button < 0) {
                break;
            }
            // The position goes in before the button so that ImGui applies the click at the
            // pointer's current place, even if no motion event came first.
            PushMousePosition(io);
            ImGuiCompat::AddMouseButtonEvent(io, button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL:
            // The horizontal sign is flipped because SDL counts right as positive while a positive
            // value scrolls left in ImGui: 1.0 is passed as -1.0. The precise fields keep the
            // fractions of smooth scrolling.
            ImGuiCompat::AddMouseWheelEvent(io, -event.wheel.preciseX, event.wheel.preciseY);
            break;
        default:
            ImGui_ImplSDL2_ProcessEvent(&event);
            break;
    }
}

}  // namespace Frelk
