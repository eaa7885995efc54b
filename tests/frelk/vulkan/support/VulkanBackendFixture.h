#pragma once
// The Vulkan backend in a real SDL window: a Vulkan window of the SDL2 window backend on the X display
// (Xvfb under scripts/test; without a display the fixture fails saying so), lavapipe as the driver, the
// validation guard around everything the backend creates, and the backend itself, which the test
// initialises and shuts down. TearDown destroys the backend (its destructor shuts it down) before the
// window and checks the validation log last.
#include <memory>
#include <optional>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "tests/frelk/backends/gfx_sdl2/SdlWindowFixture.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"

namespace wexor::test::vulkan {

class VulkanBackendTest : public SdlWindowTest {
protected:
    // The shader preparation mode the test runs with; nullopt leaves the variable unset.
    virtual std::optional<std::string> ShaderPreparation() const { return "sync"; }

    void SetUp() override {
        SdlWindowTest::SetUp();
        lavapipe_.emplace(ShaderPreparation());
        guard_.emplace();
    }

    void TearDown() override {
        vulkan_.reset();
        SdlWindowTest::TearDown();
        guard_.reset();
        lavapipe_.reset();
    }

    // A backend over a fresh Vulkan window, not yet initialised.
    Frelk::GfxRenderingAPIVulkan& MakeVulkanBackend() {
        vulkan_.reset();
        if (backend_ == nullptr) {
            OpenVulkan();
        }
        vulkan_ = std::make_unique<Frelk::GfxRenderingAPIVulkan>(backend_.get());
        return *vulkan_;
    }

    ScopedEnvironment& Environment() { return lavapipe_->Environment(); }

    std::optional<LavapipeEnvironment> lavapipe_;
    std::optional<ValidationGuard> guard_;
    std::unique_ptr<Frelk::GfxRenderingAPIVulkan> vulkan_;
};

}  // namespace wexor::test::vulkan
