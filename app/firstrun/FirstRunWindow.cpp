/*
 * Shows the setup in an SDL window with ImGui over OpenGL and passes what the user does back to
 * it. The constructor brings up SDL, the window, the GL context and ImGui in that order, and the
 * destructor takes them down in reverse. Draw handles the waiting events, polls the setup and then
 * builds the frame from its state, so an event or a kit message shows in the same frame. The
 * finished picture becomes visible only when Present swaps the buffers. No setup state is decided
 * here; the widgets ask the setup what is enabled.
 */
#include "app/firstrun/FirstRunWindow.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image.h>

#include <cstring>
#include <stdexcept>

#include "app/firstrun/FileChooser.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace WexorNativeGame {

namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 600;
constexpr float kRegularFontSize = 22.0f;
constexpr float kBoldFontSize = 40.0f;
constexpr float kArtworkSize = 140.0f;

// The few OpenGL calls the window makes itself, through SDL's loader (the ImGui backend loads its own).
struct GlCalls {
    using Viewport = void (*)(int, int, int, int);
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    using GenTextures = void (*)(int, uint32_t*);
    using DeleteTextures = void (*)(int, const uint32_t*);
    using BindTexture = void (*)(unsigned, uint32_t);
    using TexParameteri = void (*)(unsigned, unsigned, int);
    using TexImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);

    template <typename Call>
    static Call Load(const char* name) {
        // Looked up by name at each use; the calls are made only after the constructor has made
        // the GL context current.
        return reinterpret_cast<Call>(SDL_GL_GetProcAddress(name));
    }
};

// OpenGL's own enum values, written out because no GL header is included here.
constexpr unsigned kGlTexture2D = 0x0DE1;
constexpr unsigned kGlTextureMagFilter = 0x2800;
constexpr unsigned kGlTextureMinFilter = 0x2801;
constexpr int kGlLinear = 0x2601;
constexpr unsigned kGlRgba = 0x1908;
constexpr unsigned kGlUnsignedByte = 0x1401;
constexpr unsigned kGlColorBufferBit = 0x4000;

[[noreturn]] void ThrowSdlError() {
    throw std::runtime_error(SDL_GetError());
}

// ImGui's font loader takes a mutable pointer; with FontDataOwnedByAtlas false it only reads the data.
ImFont* AddEmbeddedFont(const unsigned char* data, std::size_t size, float pixels) {
    ImFontConfig config;
    // The font bytes are embedded in the program, so the atlas must not try to free them.
    config.FontDataOwnedByAtlas = false;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels,
                                                      &config);
}

void ApplyStyle() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FramePadding = ImVec2(18.0f, 14.0f);
    style.FrameRounding = 10.0f;
    style.Colors[ImGuiCol_Text] = ImVec4(0.95f, 0.96f, 1.0f, 1.0f);
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.0f, 0.0f, 0.0f, 1.0f);
    style.Colors[ImGuiCol_Button] = ImVec4(0.08f, 0.17f, 0.30f, 1.0f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.12f, 0.28f, 0.48f, 1.0f);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.16f, 0.35f, 0.58f, 1.0f);
}

SDL_GameController* OpenFirstGameController() {
    // Takes the lowest-numbered device that SDL knows as a game controller and can open; one that
    // fails to open is passed over. It runs once, from the constructor.
    for (int index = 0; index < SDL_NumJoysticks(); index++) {
        if (SDL_IsGameController(index)) {
            if (SDL_GameController* controller = SDL_GameControllerOpen(index)) {
                return controller;
            }
        }
    }
    return nullptr;
}

}  // namespace

// The chooser is looked up once, so a program installed while the window is open is not noticed.
FirstRunWindow::FirstRunWindow(FirstRunSetup& setup) : setup_(setup), chooser_(FindFileChooser()) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        ThrowSdlError();
    }
    // The attributes apply to contexts created later and so have to be set before the window and
    // context are made. Version 3.2 core goes with the "#version 150" shaders requested from ImGui
    // below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    window_ = SDL_CreateWindow("Velloru SolVane - Setup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                               kWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        // The text is copied before the cleanup calls, which could replace or clear SDL's error. A
        // throwing constructor gets no destructor call, so each failure here undoes the earlier
        // steps itself.
        const std::string error = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error(error);
    }
    SDL_SetWindowMinimumSize(window_, 760, 540);
    glContext_ = SDL_GL_CreateContext(window_);
    if (glContext_ == nullptr) {
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_Quit();
        throw std::runtime_error(error);
    }
    SDL_GL_MakeCurrent(window_, glContext_);
    SDL_GL_SetSwapInterval(1);

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // Keeps ImGui from reading or writing its imgui.ini file.
    io.IniFilename = nullptr;
    int windowWidth = 0;
    int drawableWidth = 0;
    int ignored = 0;
    SDL_GetWindowSize(window_, &windowWidth, &ignored);
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &ignored);
    // Drawable pixels per window unit: 1920 pixels across a 960-unit window give 2. The fonts are
    // then rasterised at 44 and 80 pixels and drawn at half that, which keeps their sizes of 22
    // and 40 units but sharp. A width of 0 falls back to 1.
    const float scale = windowWidth > 0 && drawableWidth > 0 ? static_cast<float>(drawableWidth) / windowWidth : 1.0f;
    // The first font added is ImGui's default, so the regular one has to come before the bold one.
    AddEmbeddedFont(SolvaneFrontend::InterfaceFont, SolvaneFrontend::kInterfaceFontBytes, kRegularFontSize * scale);
    boldFont_ =
        AddEmbeddedFont(SolvaneFrontend::InterfaceBold, SolvaneFrontend::kInterfaceBoldBytes, kBoldFontSize * scale);
    io.FontGlobalScale = 1.0f / scale;
    imguiSdl_ = ImGui_ImplSDL2_InitForOpenGL(window_, glContext_);
    imguiGl_ = ImGui_ImplOpenGL3_Init("#version 150");
    ApplyStyle();
    LoadArtwork();
    controller_ = OpenFirstGameController();
}

FirstRunWindow::~FirstRunWindow() {
    // The order matters: the texture and ImGui's GL objects need a live context, the backends need
    // the ImGui context, and SDL_Quit comes after everything that SDL handed out.
    if (controller_ != nullptr) {
        SDL_GameControllerClose(controller_);
    }
    if (artwork_ != 0) {
        GlCalls::Load<GlCalls::DeleteTextures>("glDeleteTextures")(1, &artwork_);
    }
    if (imguiGl_) {
        ImGui_ImplOpenGL3_Shutdown();
    }
    if (imguiSdl_) {
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(glContext_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

void FirstRunWindow::LoadArtwork() {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The 4 asks for RGBA whatever the image holds, which matches the upload format below and
    // makes each row a multiple of four bytes, as GL's default alignment expects.
    stbi_uc* pixels =
        stbi_load_from_memory(SolvaneFrontend::VelloruArtwork, static_cast<int>(SolvaneFrontend::VelloruArtworkSize),
                              &width, &height, &channels, 4);
    // An image that cannot be decoded is no error: without a texture, DrawWidgets leaves the
    // picture out.
    if (pixels == nullptr) {
        return;
    }
    GlCalls::Load<GlCalls::GenTextures>("glGenTextures")(1, &artwork_);
    GlCalls::Load<GlCalls::BindTexture>("glBindTexture")(kGlTexture2D, artwork_);
    const auto parameter = GlCalls::Load<GlCalls::TexParameteri>("glTexParameteri");
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and without this
    // setting the texture would be incomplete.
    parameter(kGlTexture2D, kGlTextureMinFilter, kGlLinear);
    parameter(kGlTexture2D, kGlTextureMagFilter, kGlLinear);
    GlCalls::Load<GlCalls::TexImage2D>("glTexImage2D")(kGlTexture2D, 0, static_cast<int>(kGlRgba), width, height, 0,
                                                       kGlRgba, kGlUnsignedByte, pixels);
    stbi_image_free(pixels);
}

bool FirstRunWindow::HandleEvents() {
    SDL_Event event;
    const int wait = pacing_.NextWaitMilliseconds(setup_.State() == FirstRunState::Running);
    // Only the first event may be waited for; the loop then drains the queue without waiting. An
    // idle window whose settling frames are used up sleeps here for up to 250 ms, and any event
    // wakes it sooner.
    bool any = wait > 0 ? SDL_WaitEventTimeout(&event, wait) != 0 : SDL_PollEvent(&event) != 0;
    const bool hadInput = any;
    for (; any; any = SDL_PollEvent(&event) != 0) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_QUIT) {
            setup_.QuitRequested();
        } else if (event.type == SDL_DROPFILE) {
            setup_.Drop(event.drop.file);
            // SDL hands the dropped path over to the receiver, which has to free it even when the
            // setup ignores the drop.
            SDL_free(event.drop.file);
        }
    }
    return hadInput;
}

void FirstRunWindow::Draw() {
    // HandleEvents uses the pacing left by the frame before, and its answer then sets the next.
    // After input the counter is 3, so three more frames follow without a wait, taking it to 2, 1
    // and 0.
    pacing_.FrameDrawn(HandleEvents());
    setup_.Poll();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawWidgets();
    ImGui::Render();
    int width = 0;
    int height = 0;
    // Asked for in every frame because the window can be resized, and in pixels, which may
    // outnumber window units on a dense display.
    SDL_GL_GetDrawableSize(window_, &width, &height);
    GlCalls::Load<GlCalls::Viewport>("glViewport")(0, 0, width, height);
    GlCalls::Load<GlCalls::ClearColor>("glClearColor")(0.0f, 0.0f, 0.0f, 1.0f);
    GlCalls::Load<GlCalls::Clear>("glClear")(kGlColorBufferBit);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void FirstRunWindow::Present() {
    SDL_GL_SwapWindow(window_);
}

void FirstRunWindow::DrawWidgets() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    // The one ImGui window covers the whole display area, so it follows a resize of the system
    // window.
    ImGui::SetNextWindowSize(display);
    ImGui::Begin("Setup", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorPos(ImVec2(40.0f, 50.0f));
    ImGui::PushFont(boldFont_);
    ImGui::TextUnformatted("Velloru SolVane");
    ImGui::PopFont();
    if (artwork_ != 0) {
        // 180 from the right edge less the picture's 140 leaves 40, the same margin as on the
        // left.
        ImGui::SetCursorPos(ImVec2(display.x - 180.0f, 35.0f));
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(artwork_)),
                     ImVec2(kArtworkSize, kArtworkSize));
    }
    ImGui::SetCursorPos(ImVec2(40.0f, 120.0f));
    ImGui::TextUnformatted(setup_.Mode() == FirstRunMode::Update ? "Update game preparation" : "First-time setup");
    ImGui::Spacing();
    ImGui::SetCursorPosX(40.0f);
    ImGui::PushTextWrapPos(display.x - 40.0f);
    ImGui::TextUnformatted(setup_.Status().c_str());
    ImGui::PopTextWrapPos();
    DrawControls(display.x);

    // Measured from the bottom edge, so the notes and buttons stay there at any height: y is 485
    // in a window 600 high.
    ImGui::SetCursorPos(ImVec2(40.0f, display.y - 115.0f));
    ImGui::PushTextWrapPos(display.x - 40.0f);
    ImGui::TextDisabled("Preparation stays on your computer. Saves and controller settings are preserved.");
    ImGui::SetCursorPosX(40.0f);
    ImGui::TextDisabled("The first build can take several minutes and requires local C++ build tools.");
    ImGui::PopTextWrapPos();
    DrawActions();
    ImGui::End();
}

void FirstRunWindow::DrawControls(float width) {
    ImGui::SetCursorPos(ImVec2(40.0f, 240.0f));
    // Disabled blocks nest: while this outer one is disabled, both buttons inside are too,
    // whatever their own condition says.
    ImGui::BeginDisabled(!setup_.GameImageEnabled());
    // The setup owns the text, and the buffer is refilled from it in each frame, so a dropped or
    // chosen path appears in the field. strncpy pads with zeros, so nothing of a longer earlier
    // path remains.
    std::strncpy(field_.data(), setup_.GameImage().c_str(), field_.size() - 1);
    ImGui::SetNextItemWidth(width - 80.0f);
    if (ImGui::InputTextWithHint("##rom", "ROM file - choose or drag it here", field_.data(), field_.size())) {
        setup_.SetGameImage(field_.data());
    }
    ImGui::SetCursorPosX(40.0f);
    ImGui::BeginDisabled(!chooser_.has_value());
    if (ImGui::Button("Choose ROM...")) {
        // The frame waits for the chooser, as a modal dialog would.
        if (std::optional<std::string> chosen = RunFileChooser(*chooser_)) {
            setup_.SetGameImage(*chosen);
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!setup_.PrepareEnabled());
    if (ImGui::Button("Prepare game")) {
        setup_.Prepare();
    }
    // Both blocks are closed whatever the clicks changed, since ImGui needs every BeginDisabled
    // matched within the frame.
    ImGui::EndDisabled();
    ImGui::EndDisabled();
}

void FirstRunWindow::DrawActions() {
    ImGui::SetCursorPosX(40.0f);
    // While the kit runs, the early return leaves cancelling as the only action on offer.
    if (setup_.Running()) {
        if (ImGui::Button("Cancel setup")) {
            setup_.Cancel();
        }
        return;
    }
    if (setup_.Mode() == FirstRunMode::Update) {
        if (ImGui::Button("Continue with existing game")) {
            setup_.ContinueWithExisting();
        }
        // Puts "Close" beside the button above; in first-time mode it stands alone.
        ImGui::SameLine();
    }
    if (ImGui::Button("Close")) {
        setup_.Close();
    }
}

}  // namespace WexorNativeGame
