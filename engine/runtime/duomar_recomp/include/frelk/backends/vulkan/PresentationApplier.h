#pragma once
// Puts a requested display value (window mode, output size, VSync) into effect on the window and the
// swapchain, and returns to the previous value by itself when that fails. It remembers the value in
// force once known; the first request after start-up adopts what the window already shows without
// touching it.
//
// Apply refuses, before changing anything, a window mode above 2, and sizes below 320 x 240, with "invalid or unsafe
// WEXOR presentation-settings transaction". A failed change is undone and reported as false with its message followed
// by "; previous presentation settings restored"; when undoing fails too, Apply throws std::runtime_error naming both
// failures. Every outcome goes to the diagnostics. Render thread only.
#include <cstdint>
#include <string>
#include <utility>

#include "frelk/interfaces/TitlePresentationSettingsView.h"
#include "frelk/wexor/settings/records/PresentationSettingsValue.h"

namespace Frelk {

class PresentationWindow;
class WexorVulkanDiagnostics;

// The swapchain operations a display change needs.
class PresentationSwapchain {
public:
    virtual ~PresentationSwapchain() = default;
    // Not marked for recreation and holding at least two images.
    virtual bool Usable() const = 0;
    virtual bool Vsync() const = 0;
    virtual std::pair<std::uint32_t, std::uint32_t> Extent() const = 0;
    // Waits for every queued present and for the device to be idle.
    virtual void Quiesce() = 0;
    // Stores the VSync choice, marks the swapchain for recreation and recreates it.
    virtual void Recreate(bool vsync) = 0;
};

class PresentationApplier {
public:
    bool Apply(const Wexor::TitlePresentationSettingsView& view, PresentationWindow& window,
               PresentationSwapchain& swapchain, WexorVulkanDiagnostics& diagnostics, std::string* error);
    // The refusal of a request the backend cannot take now (not initialised, inside a frame): false.
    static bool Refuse(const Wexor::TitlePresentationSettingsView& view, WexorVulkanDiagnostics& diagnostics,
                       std::string* error);

    bool Known() const { return known_; }
    const Wexor::PresentationSettingsValue& Applied() const { return applied_; }
    // Forgets the value in force (shutdown): the next apply adopts or applies afresh.
    void Forget() { known_ = false; }

private:
    bool known_ = false;
    Wexor::PresentationSettingsValue applied_;
};

}  // namespace Frelk
