/*
 * Forwards the PresentationWindow calls one to one to an SDL2 window backend, so code such as
 * PresentationApplier can work against the interface alone.
 */
#include "frelk/backends/vulkan/PresentationWindow.h"

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"

namespace Frelk {

namespace {

// Caches nothing: each query reads the backend afresh, so changes made to the window elsewhere are
// seen too.
class SdlPresentationWindow final : public PresentationWindow {
public:
    explicit SdlPresentationWindow(GfxWindowBackendSDL2& window) : window_(window) {}

    bool IsFullscreen() override { return window_.IsFullscreen(); }
    bool IsWindowedFullscreen() override { return window_.IsWindowedFullscreen(); }
    void SetFullscreen(bool enable) override { window_.SetFullscreen(enable); }
    void SetWindowedFullscreen(bool enable) override { window_.SetWindowedFullscreen(enable); }
    void GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* x, std::int32_t* y) override {
        window_.GetDimensions(width, height, x, y);
    }
    void SetDimensions(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) override {
        window_.SetDimensions(width, height, x, y);
    }
    bool SetExclusiveFullscreenDisplayMode(std::uint32_t width, std::uint32_t height) override {
        return window_.SetExclusiveFullscreenDisplayMode(width, height);
    }

private:
    // Held by reference and not owned, so the backend must outlive this adapter.
    GfxWindowBackendSDL2& window_;
};

}  // namespace

// The caller owns the adapter; destroying it leaves the window as it is.
std::unique_ptr<PresentationWindow> MakeSdlPresentationWindow(GfxWindowBackendSDL2& window) {
    return std::make_unique<SdlPresentationWindow>(window);
}

}  // namespace Frelk
