/*
 * Applies window mode, size and vsync as one transaction. Apply validates the request, skips it if
 * it is already in force, and otherwise quiesces the swapchain and lets ChangeWindow do the work.
 * If that throws, the same function takes the window back to the former settings, and Apply
 * returns false. applied_ holds the settings last reached and known_ says whether it is valid yet.
 * Each outcome except a failed rollback is reported to the diagnostics.
 */
#include "frelk/backends/vulkan/PresentationApplier.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "frelk/backends/vulkan/PresentationWindow.h"
#include "frelk/backends/vulkan/RendererComponents.h"

namespace Frelk {

namespace {

using Wexor::PresentationSettingsValue;
using Wexor::WindowMode;

constexpr std::uint32_t kMinimumWidth = 320;
constexpr std::uint32_t kMinimumHeight = 240;

// 0 windowed, 1 desktop full screen, 2 exclusive full screen.
std::uint8_t CurrentWindowMode(PresentationWindow& window) {
    if (!window.IsFullscreen()) {
        return 0;
    }
    return window.IsWindowedFullscreen() ? 1 : 2;
}

// Reads the live window in the form of a request, so that it can be compared with one or used as a
// rollback target. The position is dropped because the settings have no field for it.
PresentationSettingsValue CurrentWindowValue(PresentationWindow& window, bool vsync) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    window.GetDimensions(&width, &height, &x, &y);
    return {static_cast<WindowMode>(CurrentWindowMode(window)), width, height, vsync};
}

bool InjectedFailureRequested() {
    const char* value = std::getenv("WEXOR_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY");
    return value != nullptr && std::string_view(value) == "1";
}

// Moves the window into the mode and size of `value` and rebuilds the swapchain for it; throws when the
// window or the swapchain does not end up there.
void ChangeWindow(PresentationWindow& window, PresentationSwapchain& swapchain, const PresentationSettingsValue& value,
                  bool allowInjectedFailure) {
    const auto mode = static_cast<std::uint8_t>(value.mode);
    const bool fullscreen = window.IsFullscreen();
    const bool windowedFullscreen = window.IsWindowedFullscreen();
    // Has meaning only while the window is full screen; the uses below check that first.
    const std::uint8_t fullscreenKind = windowedFullscreen ? 1 : 2;
    // SDL only takes a new full-screen flavour or exclusive mode on the way into full screen.
    const bool leave =
        (fullscreen && !windowedFullscreen && mode == 2) || (fullscreen && mode != 0 && fullscreenKind != mode);
    // Going from exclusive to exclusive also leaves first, because the display size may differ.
    // Desktop full screen to desktop full screen stays put.
    if (leave || (fullscreen && mode == 0)) {
        window.SetFullscreen(false);
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Read after any exit from full screen, so the position passed on below is the one the window
    // has now.
    window.GetDimensions(&width, &height, &x, &y);
    // The flavour has to be set before full screen is entered below.
    window.SetWindowedFullscreen(mode == 1);
    // Desktop full screen ignores the requested size.
    if (mode != 1) {
        window.SetDimensions(value.width, value.height, x, y);
    }
    if (mode == 2 && !window.SetExclusiveFullscreenDisplayMode(value.width, value.height)) {
        throw std::runtime_error("SDL rejected the requested exclusive display mode");
    }
    const bool fullscreenNow = window.IsFullscreen();
    // After a forced exit the window must go back in; otherwise it is switched only if its state
    // differs from the request.
    if (leave || (mode != 0) != fullscreenNow) {
        window.SetFullscreen(mode != 0 ? true : !fullscreenNow);
    }
    // SetFullscreen returns nothing, so the window is asked again whether the change took effect.
    if ((mode != 0) != window.IsFullscreen()) {
        throw std::runtime_error("SDL rejected the requested fullscreen mode");
    }
    if (mode != 0 && (mode == 1) != window.IsWindowedFullscreen()) {
        throw std::runtime_error("SDL rejected the requested fullscreen flavor");
    }
    // Runs even when only vsync differs, as the swapchain takes that setting on recreation.
    swapchain.Recreate(value.vsync);
    if (!swapchain.Usable()) {
        throw std::runtime_error("swapchain recreation did not produce usable images");
    }
    // Comes last, so a forced failure makes the rollback start from a fully changed window.
    if (allowInjectedFailure && InjectedFailureRequested()) {
        throw std::runtime_error("injected presentation transaction failure");
    }
}

// Sends the settings' size next to the swapchain's real extent, as the two can differ.
void SendState(WexorVulkanDiagnostics& diagnostics, const PresentationSettingsValue& value,
               const PresentationSwapchain& swapchain) {
    const auto [swapchainWidth, swapchainHeight] = swapchain.Extent();
    diagnostics.SetPresentationState({true, static_cast<std::uint8_t>(value.mode), value.width, value.height,
                                      swapchainWidth, swapchainHeight, value.vsync});
}

}  // namespace

// Nothing has been touched at this point, so no rollback is needed. The transaction is recorded
// with the same flags as one that was rolled back.
bool PresentationApplier::Refuse(const Wexor::TitlePresentationSettingsView& view, WexorVulkanDiagnostics& diagnostics,
                                 std::string* error) {
    if (error != nullptr) {
        *error = "invalid or unsafe WEXOR presentation-settings transaction";
    }
    diagnostics.RecordPresentationTransaction(view.kind, false, true);
    return false;
}

bool PresentationApplier::Apply(const Wexor::TitlePresentationSettingsView& view, PresentationWindow& window,
                                PresentationSwapchain& swapchain, WexorVulkanDiagnostics& diagnostics,
                                std::string* error) {
    // The minimum size holds for desktop full screen too, although that mode does not use it.
    if (view.windowMode > 2 || view.width < kMinimumWidth || view.height < kMinimumHeight) {
        return Refuse(view, diagnostics, error);
    }
    const PresentationSettingsValue request{static_cast<WindowMode>(view.windowMode), view.width, view.height,
                                            view.vsync};
    // Forced failures are allowed only once an earlier call has established the settings, so a
    // first change cannot be made to fail this way.
    const bool knownBefore = known_;
    PresentationSettingsValue rollback = applied_;
    // On the first call applied_ means nothing yet, so the rollback target is read from the window
    // itself.
    if (!known_) {
        rollback = CurrentWindowValue(window, swapchain.Vsync());
        // What the window already shows is adopted as it is: no window change, no recreation.
        if (swapchain.Usable() && rollback == request) {
            applied_ = request;
            known_ = true;
        }
    }
    if (!known_ || request != applied_) {
        // Must come before the window or the swapchain is changed.
        swapchain.Quiesce();
        try {
            ChangeWindow(window, swapchain, request, knownBefore);
            applied_ = request;
            known_ = true;
        } catch (const std::exception& failure) {
            const std::string message = failure.what();
            try {
                // Passes false so that a forced failure cannot hit the rollback as well.
                ChangeWindow(window, swapchain, rollback, false);
            } catch (const std::exception& rollbackFailure) {
                // Neither setting could be reached, so this leaves Apply as an exception carrying
                // both messages instead of a false return.
                throw std::runtime_error("WEXOR presentation apply failed: " + message +
                                         "; rollback failed: " + rollbackFailure.what());
            }
            // The window has just been brought to this state, so it counts as known even if the
            // first request failed.
            applied_ = rollback;
            known_ = true;
            SendState(diagnostics, applied_, swapchain);
            diagnostics.RecordPresentationTransaction(view.kind, false, true);
            if (error != nullptr) {
                *error = message + "; previous presentation settings restored";
            }
            return false;
        }
    }
    // Also reached when nothing had to change, so a repeated request is still recorded as a
    // success.
    SendState(diagnostics, applied_, swapchain);
    diagnostics.RecordPresentationTransaction(view.kind, true, false);
    return true;
}

}  // namespace Frelk
