#pragma once
// The setup window of the first run: an SDL2 window with an OpenGL 3.2 core context and Dear ImGui, drawing
// a FirstRunSetup and forwarding the user's actions to it. Opening throws std::runtime_error with SDL's text
// when the window system fails; destruction releases everything it opened, SDL included.
//
// Main thread only. SDL, ImGui and OpenGL types stay in the source file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/firstrun/FirstRunFramePacing.h"
#include "app/firstrun/FirstRunSetup.h"

struct SDL_Window;
struct _SDL_GameController;
struct ImFont;

namespace WexorNativeGame {

class FirstRunWindow {
public:
    explicit FirstRunWindow(FirstRunSetup& setup);
    ~FirstRunWindow();
    FirstRunWindow(const FirstRunWindow&) = delete;
    FirstRunWindow& operator=(const FirstRunWindow&) = delete;

    bool Open() const { return setup_.State() != FirstRunState::Closed; }
    // One frame up to the finished image in the back buffer: events (waiting for them while nothing
    // changes, see FirstRunFramePacing), the kit's progress, the widgets.
    void Draw();
    // Shows the drawn frame.
    void Present();

private:
    // Waits for input as the pacing allows, then hands every pending event on; true when there was any.
    bool HandleEvents();
    void DrawWidgets();
    void DrawControls(float width);
    void DrawActions();
    void LoadArtwork();

    FirstRunSetup& setup_;
    SDL_Window* window_ = nullptr;
    void* glContext_ = nullptr;
    _SDL_GameController* controller_ = nullptr;
    ImFont* boldFont_ = nullptr;
    uint32_t artwork_ = 0;
    bool imguiSdl_ = false;
    bool imguiGl_ = false;
    // The chooser's argument vector; none disables "Choose ROM...".
    std::optional<std::vector<std::string>> chooser_;
    std::array<char, kGameImageFieldBytes> field_{};
    FirstRunFramePacing pacing_;
};

}  // namespace WexorNativeGame
