#include "vuri/window/gui/StatsWindow.h"

#include <SDL_platform.h>
#include <spdlog/spdlog.h>

namespace Vuri {

StatsWindow::~StatsWindow() {
    spdlog::trace("destruct stats window");
}

void StatsWindow::DrawElement() {
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    // The platform this build runs on, as SDL names it.
    ImGui::Text("Platform: %s", SDL_GetPlatform());
    ImGui::Text("Status: %0.3f ms/frame (%0.1f FPS)", 1000.0f / ImGui::GetIO().Framerate, ImGui::GetIO().Framerate);
    ImGui::PopStyleColor();
}

}  // namespace Vuri
