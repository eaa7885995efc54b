#pragma once
// The renderer host's GUI: the engine GUI host with every rendering-dependent hook filled. It connects
// Dear ImGui to the window (SDL2 platform backend with the OpenGL 3 renderer backend, or the Vulkan
// backend's own overlay operations), filters the Vulkan window's events (F1, the back key and
// Ctrl/Super+comma toggle "WEXOR Graphics"; F1 and F2 never reach ImGui), lets the window session route
// ImGui's renderer work onto its render stream, sizes the frame host's render target from "Main Game"
// and the resolution console variables, draws the game image, and keeps a table of named GUI textures.
// On Vulkan it also installs the graphics settings windows and their persistence port.
//
// It reaches the frame host through the interpreter instance slot (GfxGetInstance), taken when the
// ImGui backend starts; every hook that needs the Vulkan or Metal backend does nothing without it. On Metal
// the hooks call the backend's MetalInit (with the SDL renderer), NewFrame and RenderDrawData. Main thread
// only; routed closures run wherever the routes run them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "frelk/interfaces/WindowGui.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {
class GuiTexture;
}

namespace Frelk {

class GfxRenderingAPI;
class GfxRenderingAPIMetal;
class GfxRenderingAPIVulkan;
class Interpreter;
class Texture;

// A deep copy of one frame's draw data that stays valid after ImGui starts its next frame; null for
// null input.
std::shared_ptr<ImDrawData> CloneImGuiDrawData(const ImDrawData* data);

class RastelGui : public Vuri::Gui, public WindowGui {
public:
    // Each route takes a closure and decides where and when it runs.
    using Route = std::function<void(std::function<void()>)>;
    struct RendererRouting {
        Route newFrame;
        Route draw;
    };

    struct GuiTextureInfo {
        std::uint32_t rendererTextureId = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    RastelGui();
    explicit RastelGui(std::vector<std::shared_ptr<Vuri::GuiWindow>> guiWindows);
    ~RastelGui() override;

    using Vuri::Gui::Init;
    // Copies the init data; on Vulkan sets the interface pixel ratio and installs the graphics settings
    // persistence port and windows; then the engine GUI's Init with the hooks below.
    void Init(GuiWindowInitData data) override;
    void HandleWindowEvents(WindowEvent event) override;
    // Replaces both routes; empty routes switch routing off.
    void SetRendererRouting(RendererRouting routing);
    // Whether either route is set: whoever routes the GUI's work must switch routing off before it goes.
    bool RendererRoutingInstalled() const { return mRouting.newFrame || mRouting.draw; }
    // Vulkan only: shows or hides "WEXOR Graphics".
    void ToggleWexorGraphicsWindow();
    // Vulkan only: the SDL mouse position to ImGui while the window has mouse or keyboard focus.
    void SyncWexorVulkanMousePosition();

    // GUI textures by name. Loading under a known name replaces its entry; unknown names give a null
    // texture id and a (0, 0) size.
    void LoadTextureFromRawImage(const std::string& name, const std::string& path);
    void LoadTextureFromResource(const std::string& name, std::shared_ptr<Vuri::GuiTexture> texture);
    // Unsupported encodings are logged and register nothing.
    void LoadGuiTexture(const std::string& name, const Texture& texture, const ImVec4& tint);
    void LoadGuiTexture(const std::string& name, const std::string& path, const ImVec4& tint);
    void UnloadTexture(const std::string& name);
    bool HasTextureByName(const std::string& name) const;
    ImTextureID GetTextureByName(const std::string& name);
    ImVec2 GetTextureSize(const std::string& name) const;
    ImTextureID GetTextureById(int id);
    const std::unordered_map<std::string, GuiTextureInfo>& Textures() const { return mGuiTextures; }

    std::int32_t BackendId() const { return mInitData.backendId; }

protected:
    bool SupportsViewports() override;
    void DrawFloatingWindows() override;
    void DrawMenu() override;
    void DrawGame() override;
    void CalculateGameViewport() override;
    void ImGuiBackendNewFrame() override;
    void ImGuiWMNewFrame() override;
    void ImGuiWMInit() override;
    void ImGuiWMShutdown() override;
    void ImGuiBackendInit() override;
    void ImGuiBackendShutdown() override;
    void ImGuiRenderDrawData(ImDrawData* data) override;

private:
    bool IsBackend(GuiBackendId id) const { return mInitData.backendId == static_cast<std::int32_t>(id); }
    GfxRenderingAPI* RenderingApi();
    // The frame host's Vulkan backend on the Vulkan backend id, else null.
    GfxRenderingAPIVulkan* VulkanBackend();
    // The frame host's Metal backend on the Metal backend id, else null.
    GfxRenderingAPIMetal* MetalBackend();
    bool HasImGuiBackend() const;
    void HandleVulkanEvent(const union SDL_Event& event);
    // Creates, configures and fills a renderer texture and records it under the name; its id, or
    // nothing without a rendering API.
    std::optional<std::uint32_t> UploadGuiTexture(const std::string& name, const std::uint8_t* rgba, std::int32_t width,
                                                  std::int32_t height);
    bool BeginMainGame();
    void UpdateGuiActive();

    std::weak_ptr<Interpreter> mInterpreter;
    GuiWindowInitData mInitData;
    RendererRouting mRouting;
    bool mGuiActive = false;
    std::unordered_map<std::string, GuiTextureInfo> mGuiTextures;
};

}  // namespace Frelk
