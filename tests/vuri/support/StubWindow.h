/*
 * Gives each window operation a fixed, stateless answer, so a derived test class overrides just
 * the calls it cares about. Setters and event calls discard their arguments, and queries return
 * constants, so nothing set through this class can be read back through it. The constants describe
 * one consistent scene: a running, windowed 640 by 480 view at the origin of a larger monitor,
 * with the mouse at rest.
 */
#pragma once
// An engine window with idle answers for every slot, for tests that need a window in the context but
// exercise only a few of its operations: they derive from it and override those.
#include <cstdint>
#include <memory>
#include <string>

#include "vuri/window/Window.h"

namespace vuri_test {

class StubWindow : public Vuri::Window {
public:
    using Vuri::Window::Window;

    void Init() override {}
    void Close() override {}
    void RunGuiOnly() override {}
    void StartFrame() override {}
    void EndFrame() override {}
    bool IsFrameReady() override { return true; }
    void HandleEvents() override {}
    void SetCursorVisibility(bool) override {}
    uint32_t GetWidth() override { return 640; }
    uint32_t GetHeight() override { return 480; }
    // Must stay in step with the width and height above. The float literals matter: integer
    // division would give 1 instead of about 1.333.
    float GetAspectRatio() override { return 640.0f / 480.0f; }
    int32_t GetPosX() override { return 0; }
    int32_t GetPosY() override { return 0; }
    void SetMousePos(Vuri::Coords) override {}
    Vuri::Coords GetMousePos() override { return {}; }
    Vuri::Coords GetMouseDelta() override { return {}; }
    Vuri::CoordsF GetMouseWheel() override { return {}; }
    bool GetMouseState(Vuri::MouseBtn) override { return false; }
    void SetMouseCapture(bool) override {}
    bool IsMouseCaptured() override { return false; }
    uint32_t GetCurrentRefreshRate() override { return 60; }
    bool SupportsWindowedFullscreen() override { return false; }
    bool CanDisableVerticalSync() override { return true; }
    void SetResolutionMultiplier(float) override {}
    void SetMsaaLevel(uint32_t) override {}
    void SetFullscreen(bool) override {}
    bool IsFullscreen() override { return false; }
    // Stays true even after Close, so a test that loops on it must override it or leave the loop
    // another way.
    bool IsRunning() override { return true; }
    const char* GetKeyName(int32_t) override { return ""; }
    uintptr_t GetGfxFrameBuffer() override { return 0; }
    void SetCurrentDimensions(uint32_t, uint32_t) override {}
    void SetCurrentDimensions(uint32_t, uint32_t, int32_t, int32_t) override {}
    void SetCurrentDimensions(bool, uint32_t, uint32_t) override {}
    void SetCurrentDimensions(bool, uint32_t, uint32_t, int32_t, int32_t) override {}
    Vuri::Rect GetPrimaryMonitorRect() override { return {0, 0, 1920, 1080}; }
};

}  // namespace vuri_test
