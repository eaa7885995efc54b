#pragma once
// The window operations a display change needs, as a narrow seam over the SDL2 window backend so the
// change can be driven against a window that refuses modes. The SDL form forwards every call.
#include <cstdint>
#include <memory>

namespace Frelk {

class GfxWindowBackendSDL2;

class PresentationWindow {
public:
    virtual ~PresentationWindow() = default;
    virtual bool IsFullscreen() = 0;
    virtual bool IsWindowedFullscreen() = 0;
    virtual void SetFullscreen(bool enable) = 0;
    virtual void SetWindowedFullscreen(bool enable) = 0;
    virtual void GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* x, std::int32_t* y) = 0;
    virtual void SetDimensions(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) = 0;
    // False when the display has or takes no mode of that size.
    virtual bool SetExclusiveFullscreenDisplayMode(std::uint32_t width, std::uint32_t height) = 0;
};

std::unique_ptr<PresentationWindow> MakeSdlPresentationWindow(GfxWindowBackendSDL2& window);

}  // namespace Frelk
