// The backend's side of display changes: the swapchain operations the presentation applier needs and
// the title-side entry that runs an apply at a frame start.
#include <stdexcept>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {

// Lets the presentation applier inspect, idle and rebuild the backend's swapchain, and runs an
// apply between frames. ApplyPresentationSettings builds this adapter on its stack and hands it to
// the applier together with the window port. The adapter owns nothing: it reads and writes the
// backend's own frame state by reference, so a vsync change made through it is at once the
// backend's setting.
class GfxRenderingAPIVulkan::SwapchainPresentation final : public PresentationSwapchain {
public:
    explicit SwapchainPresentation(GfxRenderingAPIVulkan& backend) : backend_(backend) {}

    bool Usable() const override {
        return !backend_.frameState_.swapchainDirty && backend_.swapchain_.ImageCount() >= 2;
    }
    bool Vsync() const override { return backend_.frameState_.vsync; }
    std::pair<std::uint32_t, std::uint32_t> Extent() const override {
        return {backend_.swapchain_.Extent().width, backend_.swapchain_.Extent().height};
    }
    // Queued presents are waited out first, because the device wait alone does not cover the
    // present worker.
    void Quiesce() override {
        backend_.WaitForAllPresents();
        CheckVk(vkDeviceWaitIdle(backend_.device_), "vkDeviceWaitIdle(WEXOR presentation settings)");
    }
    void Recreate(bool vsync) override {
        backend_.frameState_.vsync = vsync;
        backend_.frameState_.swapchainDirty = true;
        backend_.RecreateSwapchain();
    }

private:
    GfxRenderingAPIVulkan& backend_;
};

PresentationWindow& GfxRenderingAPIVulkan::PresentationWindowPort() {
    // Made on first use and kept, so later applies reach the same port.
    if (presentationWindow_ == nullptr) {
        if (window_ == nullptr) {
            throw std::runtime_error("WEXOR presentation settings need a window");
        }
        presentationWindow_ = MakeSdlPresentationWindow(*window_);
    }
    return *presentationWindow_;
}

bool GfxRenderingAPIVulkan::ApplyPresentationSettings(const Wexor::TitlePresentationSettingsView& settings,
                                                      std::string* error) {
    // A change inside an active frame could replace the swapchain that frame renders to, so it is
    // refused.
    if (!frameState_.initialized || frameState_.frameActive) {
        return PresentationApplier::Refuse(settings, diagnostics_, error);
    }
    SwapchainPresentation swapchain(*this);
    const bool applied = presentation_.Apply(settings, PresentationWindowPort(), swapchain, diagnostics_, error);
    // Updated after a failed apply too, since the applier's knowledge may have changed either way.
    frameState_.presentationKnown = presentation_.Known();
    return applied;
}

}  // namespace Frelk
